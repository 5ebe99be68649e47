/*
 * Reads and writes little-endian fields of BIFF record bodies. The Get functions check bounds and
 * raise EWorkbookError through Broken when a record is too short. The Set functions overwrite
 * bytes already in a body, with the same checks. The Put functions append to the end. Wider values
 * are built from 16-bit halves, low half first.
 */
#pragma once
// Little-endian fields of BIFF records, read with bounds checks and written by appending.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "workbook/Workbook.h"

namespace xls {

// Raises the error every reader of a damaged workbook reports.
[[noreturn]] inline void Broken(const std::string& what) {
  // Every damaged-file message starts with the same prefix, whichever reader raises it.
  throw EWorkbookError("The .xls workbook is damaged: " + what);
}

inline uint16_t Get16(std::string_view data, std::size_t pos) {
  // Both bytes must lie inside: with a 5-byte body, pos 4 throws rather than reading one byte past
  // the end.
  if (pos + 2 > data.size()) Broken("a record is shorter than its fields");
  return static_cast<uint16_t>(static_cast<uint8_t>(data[pos]) |
                               static_cast<uint8_t>(data[pos + 1]) << 8);
}

inline uint32_t Get32(std::string_view data, std::size_t pos) {
  // Two checked halves, low first: bytes 01 00 02 00 give 0x00020001.
  return static_cast<uint32_t>(Get16(data, pos)) |
         static_cast<uint32_t>(Get16(data, pos + 2)) << 16;
}

inline uint8_t Get8(std::string_view data, std::size_t pos) {
  if (pos >= data.size()) Broken("a record is shorter than its fields");
  return static_cast<uint8_t>(data[pos]);
}

inline double GetDouble(std::string_view data, std::size_t pos) {
  uint64_t bits = static_cast<uint64_t>(Get32(data, pos)) |
                  static_cast<uint64_t>(Get32(data, pos + 4)) << 32;
  double value;
  // memcpy turns the eight bytes into a double without breaking aliasing rules.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline void Set16(std::string& data, std::size_t pos, uint16_t value) {
  // Set16 never grows the string: a position past its end throws instead of appending.
  if (pos + 2 > data.size()) Broken("a record is shorter than its fields");
  data[pos] = static_cast<char>(value & 0xFF);
  data[pos + 1] = static_cast<char>(value >> 8);
}

inline void Set32(std::string& data, std::size_t pos, uint32_t value) {
  Set16(data, pos, static_cast<uint16_t>(value & 0xFFFF));
  Set16(data, pos + 2, static_cast<uint16_t>(value >> 16));
}

inline void Put8(std::string& out, uint8_t value) { out.push_back(static_cast<char>(value)); }

inline void Put16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

inline void Put32(std::string& out, uint32_t value) {
  Put16(out, static_cast<uint16_t>(value & 0xFFFF));
  Put16(out, static_cast<uint16_t>(value >> 16));
}

}  // namespace xls

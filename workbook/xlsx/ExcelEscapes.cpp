/*
 * Converts between stored text that holds _xHHHH_ escapes and plain UTF-8. Decoding reads each
 * escape through EscapeAt as a UTF-16 code unit and joins a high and low surrogate pair into one
 * code point. Encoding uses the same EscapeAt test, so a "_" that would read back as an escape is
 * itself escaped.
 */
#include "workbook/xlsx/ExcelEscapes.h"

#include <cstdio>

#include "platform/Text.h"
#include "workbook/Workbook.h"

namespace xlsx {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of an escape starting at `pos`, or -1.
long EscapeAt(std::string_view text, std::size_t pos) {
  // An escape is exactly seven characters: "_x", four hex digits and "_". For example "_x0041_"
  // gives 0x41.
  if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') {
    return -1;
  }
  long unit = 0;
  for (std::size_t k = pos + 2; k < pos + 6; ++k) {
    const int digit = HexValue(text[k]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool IsHighSurrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string DecodeExcelEscapes(std::string_view text) {
  // Text without "_x" cannot hold an escape, so it is returned without scanning.
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const long unit = EscapeAt(text, i);
    if (unit < 0) {
      out += text[i++];
      continue;
    }
    i += 7;
    if (IsHighSurrogate(unit)) {
      const long low = EscapeAt(text, i);
      if (IsLowSurrogate(low)) {
        // For example, the pair D83D and DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendUtf8(out, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        i += 7;
        continue;
      }
    }
    // A lone surrogate has no UTF-8 form, so it becomes U+FFFD.
    AppendUtf8(out, IsHighSurrogate(unit) || IsLowSurrogate(unit) ? U'\uFFFD'
                                                                 : static_cast<char32_t>(unit));
  }
  return out;
}

std::string EncodeExcelEscapes(std::string_view text) {
  if (!IsValidUtf8(text)) throw EWorkbookError("The text to write is not valid UTF-8");
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = DecodeUtf8(text, i);
    const bool disallowed = (c < 0x20 && c != U'\t' && c != U'\n') || c == 0xFFFE || c == 0xFFFF;
    // The escape holds the code point in hex, so a carriage return is stored as _x000D_.
    if (disallowed || (c == U'_' && EscapeAt(text, start) >= 0)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "_x%04X_", static_cast<unsigned>(c));
      out += escape;
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace xlsx

/*
 * Turns the stored content of a .xls cell into the text the cell shows, or hands it over as its
 * stored bytes. Numbers are shown with the number format their XF names. Shared strings come from
 * the SharedStrings table. A formula shows its cached result, and when that result is text, the
 * text is read from the STRING and CONTINUE records kept with the cell. StoredCellOf passes
 * numbers and shared strings through as bytes and falls back to CellValueText for every other
 * cell.
 */
#include "workbook/xls/CellValueText.h"

#include <algorithm>
#include <cstring>

#include "platform/Text.h"
#include "workbook/CellText.h"
#include "workbook/xls/ByteIo.h"

namespace xls {
namespace {

std::string ErrorText(uint8_t code) { return std::string(ErrorValueText(code).value_or("#N/A")); }

std::string BoolOrErrorText(uint8_t value, bool isError) {
  if (isError) return ErrorText(value);
  return value ? "TRUE" : "FALSE";
}

std::string NumberText(double value, uint16_t xf, const NumberFormats& formats) {
  // An XF past the table falls back to format 0, and a format id with no FORMAT record is passed
  // with an empty code.
  const uint16_t formatId = xf < formats.xfFormat.size() ? formats.xfFormat[xf] : 0;
  auto code = formats.codes.find(formatId);
  return NumberCellText(value, formatId, code == formats.codes.end() ? "" : code->second,
                        formats.date1904);
}

// The cached result of a formula: its text follows in a STRING record.
std::string FormulaText(const CellContent& cell, const NumberFormats& formats) {
  const std::string_view value = cell.value;
  // The result fills the first 8 bytes. Unless bytes 6 and 7 are 0xFFFF, those 8 bytes are a
  // double; otherwise byte 0 gives the kind of result and byte 2 holds its boolean or error code.
  if (Get16(value, 6) != 0xFFFF) return NumberText(GetDouble(value, 0), cell.xf, formats);
  switch (Get8(value, 0)) {
    case 0: {
      const std::vector<RecordView>& records = cell.formulaRecords;
      for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].type != rt::kString) continue;
        // Only the first STRING record counts, with the CONTINUE records directly after it; a text
        // result that has no STRING record shows as empty.
        std::vector<std::string_view> fragments{records[i].data};
        for (std::size_t j = i + 1; j < records.size() && records[j].type == rt::kContinue; ++j)
          fragments.push_back(records[j].data);
        ContinuedReader reader(fragments);
        return Utf16ToUtf8(ReadUnicodeString(reader));
      }
      return "";
    }
    case 1: return BoolOrErrorText(Get8(value, 2), false);
    case 2: return BoolOrErrorText(Get8(value, 2), true);
    default: return "";
  }
}

}  // namespace

std::optional<std::string_view> ErrorValueText(uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    case 0x2B: return "#GETTING_DATA";
    default: return std::nullopt;
  }
}

double RkValue(uint32_t rk) {
  double value;
  // Worked example: 0x0000000F has bit 1 set, so it is the integer 15 >> 2 = 3, and bit 0 then
  // divides it by 100, giving 0.03. Without bit 1, the upper 30 bits become the high half of a
  // double whose low 34 bits are zero.
  if (rk & 0x02) {
    value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 0x01) ? value / 100 : value;
}

std::string CellValueText(const CellContent& cell, const SharedStrings& strings,
                          const NumberFormats& formats) {
  const std::string_view value = cell.value;
  switch (cell.type) {
    case rt::kLabelSst: {
      const uint32_t index = Get32(value, 0);
      return index < strings.Size() ? strings.Utf8Text(index) : std::string();
    }
    case rt::kLabel:
    case rt::kRString: return Utf16ToUtf8(ReadUnicodeString(value, 0));
    case rt::kNumber: return NumberText(GetDouble(value, 0), cell.xf, formats);
    case rt::kRk: return NumberText(RkValue(Get32(value, 0)), cell.xf, formats);
    case rt::kBoolErr: return BoolOrErrorText(Get8(value, 0), Get8(value, 1) != 0);
    case rt::kFormula: return FormulaText(cell, formats);
    default: return "";
  }
}

StoredCell StoredCellOf(const CellContent& cell, int col, const SharedStrings& strings, const NumberFormats& formats) {
  const std::string_view value = cell.value;
  const auto number = [&](char kind, std::size_t size) {
    const uint16_t formatId = cell.xf < formats.xfFormat.size() ? formats.xfFormat[cell.xf] : 0;
    const auto code = formats.codes.find(formatId);
    // The number keeps its first `size` bytes unchanged: 8 for a NUMBER's double and 4 for an RK.
    // Its format id and code are looked up as NumberText does.
    return StoredCell{col, kind, value.substr(0, size), formatId,
                      code == formats.codes.end() ? std::string_view() : std::string_view(code->second),
                      formats.date1904, {}};
  };
  switch (cell.type) {
    case rt::kLabelSst: {
      const uint32_t index = Get32(value, 0);
      if (index >= strings.Size()) break;
      const std::optional<std::string_view> stored = strings.StoredBytes(index);
      if (!stored) break;
      // A string of 8-bit characters, all ASCII, without formatting runs or phonetic data,
      // is its own text.
      const std::string_view chars = stored->substr(3);
      // The stored bytes begin with a 16-bit character count and a flags byte. Flags of 0, and a
      // count equal to the bytes after the header, mean nothing but 8-bit characters follow.
      if (Get8(*stored, 2) == 0 && Get16(*stored, 0) == chars.size() &&
          std::all_of(chars.begin(), chars.end(), [](char c) { return (c & 0x80) == 0; })) {
        return {col, 't', chars, 0, {}, false, {}};
      }
      return {col, 'b', *stored, 0, {}, false, {}};
    }
    case rt::kNumber: return number('n', 8);
    case rt::kRk: return number('r', 4);
    default: break;
  }
  // A shared string whose index is past the table, or whose stored bytes are unavailable, falls
  // through to here as well.
  return {col, 't', {}, 0, {}, false, CellValueText(cell, strings, formats)};
}

}  // namespace xls

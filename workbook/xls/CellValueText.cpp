#include "workbook/xls/CellValueText.h"

#include <cstring>

#include "platform/Text.h"
#include "workbook/CellText.h"
#include "workbook/xls/ByteIo.h"

namespace xls {
namespace {

std::string ErrorText(uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    case 0x2B: return "#GETTING_DATA";
    default: return "#N/A";
  }
}

std::string BoolOrErrorText(uint8_t value, bool isError) {
  if (isError) return ErrorText(value);
  return value ? "TRUE" : "FALSE";
}

std::string NumberText(double value, uint16_t xf, const NumberFormats& formats) {
  const uint16_t formatId = xf < formats.xfFormat.size() ? formats.xfFormat[xf] : 0;
  auto code = formats.codes.find(formatId);
  return NumberCellText(value, formatId, code == formats.codes.end() ? "" : code->second,
                        formats.date1904);
}

// The cached result of a formula: its text follows in a STRING record.
std::string FormulaText(const Cell& cell, const NumberFormats& formats) {
  const std::string& data = cell.record.data;
  if (Get16(data, 12) != 0xFFFF) return NumberText(GetDouble(data, 6), cell.Xf(), formats);
  switch (Get8(data, 6)) {
    case 0: {
      for (std::size_t i = 0; i < cell.extra.size(); ++i) {
        if (cell.extra[i].type != rt::kString) continue;
        std::vector<std::string_view> fragments{cell.extra[i].data};
        for (std::size_t j = i + 1; j < cell.extra.size() && cell.extra[j].type == rt::kContinue; ++j)
          fragments.push_back(cell.extra[j].data);
        ContinuedReader reader(std::move(fragments));
        return Utf16ToUtf8(ReadUnicodeString(reader));
      }
      return "";
    }
    case 1: return BoolOrErrorText(Get8(data, 8), false);
    case 2: return BoolOrErrorText(Get8(data, 8), true);
    default: return "";
  }
}

}  // namespace

double RkValue(uint32_t rk) {
  double value;
  if (rk & 0x02) {
    value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 0x01) ? value / 100 : value;
}

std::string CellValueText(const Cell& cell, const SharedStrings& strings,
                          const NumberFormats& formats) {
  const std::string& data = cell.record.data;
  switch (cell.record.type) {
    case rt::kLabelSst: {
      const uint32_t index = Get32(data, 6);
      return index < strings.Size() ? strings.Utf8Text(index) : std::string();
    }
    case rt::kLabel:
    case rt::kRString: return Utf16ToUtf8(ReadUnicodeString(data, 6));
    case rt::kNumber: return NumberText(GetDouble(data, 6), cell.Xf(), formats);
    case rt::kRk: return NumberText(RkValue(Get32(data, 6)), cell.Xf(), formats);
    case rt::kBoolErr: return BoolOrErrorText(Get8(data, 6), Get8(data, 7) != 0);
    case rt::kFormula: return FormulaText(cell, formats);
    default: return "";
  }
}

}  // namespace xls

/*
 * Locates the formula token arrays inside BIFF record bodies, and the cells that use them, raising
 * through Broken when a span or range list would run past its record. FormulaSpans gives each
 * formula's offset and size, FormulaKindOf says how a record's references are read, and
 * FormulaUsers gives the cell ranges using them. In a DV record the range list follows the second
 * formula, so ValidationRangesAt finds it by computing the spans first.
 */
#include "workbook/xls/FormulaSpans.h"

#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/ByteIo.h"

namespace xls {
namespace {

TokenSpan SpanAfterSize(std::string_view body, std::size_t sizeAt, std::size_t at) {
  const std::size_t size = Get16(body, sizeAt);
  // Checking at first keeps body.size() - at from wrapping below zero.
  if (at > body.size() || size > body.size() - at) Broken("a formula runs past its record");
  return {at, size};
}

// DV: flags, four strings, then each formula as its size, two unused bytes and its tokens.
std::size_t ValidationFormulasAt(std::string_view body) {
  std::size_t pos = 4;
  for (int i = 0; i < 4; ++i) {
    const std::size_t count = Get16(body, pos);
    // Each string is a 2-byte character count, then a flags byte whose bit 0 means 2-byte
    // characters, then the characters. For example, 3 compressed characters take 6 bytes.
    pos += 3 + count * ((Get8(body, pos + 2) & 0x01) ? 2 : 1);
  }
  return pos;
}

}  // namespace

FormulaKind FormulaKindOf(uint16_t type) {
  switch (type) {
    case rt::kFormula: case rt::kArray: case rt::kBrai: return FormulaKind::kAbsolute;
    case rt::kCf: case rt::kDv: case rt::kShrFmla: return FormulaKind::kUsed;
    case rt::kName: return FormulaKind::kFloating;
    default: return FormulaKind::kNone;
  }
}

std::vector<TokenSpan> FormulaSpans(uint16_t type, std::string_view body) {
  switch (type) {
    case rt::kFormula: return {SpanAfterSize(body, 20, 22)};
    case rt::kArray: return {SpanAfterSize(body, 12, 14)};
    case rt::kShrFmla: return {SpanAfterSize(body, 8, 10)};
    case rt::kBrai: return {SpanAfterSize(body, 6, 8)};
    case rt::kName: {
      // Flags, shortcut key, name length, formula size, 8 more bytes, the name, the formula.
      const std::size_t nameChars = Get8(body, 3);
      // The name's flags byte sits at 14. A 5-character name puts its formula at 20 when
      // compressed and at 25 when stored in 2-byte characters.
      const std::size_t at = 15 + nameChars * ((Get8(body, 14) & 0x01) ? 2 : 1);
      return {SpanAfterSize(body, 4, at)};
    }
    case rt::kCf: {
      // The two formulas end the record, after the format they apply.
      const std::size_t first = Get16(body, 2), second = Get16(body, 4);
      if (first + second > body.size() - 6) Broken("a formula runs past its record");
      // For example, a 100-byte body with sizes 10 and 5 gives spans (85, 10) and (95, 5).
      const std::size_t at = body.size() - first - second;
      return {{at, first}, {at + first, second}};
    }
    case rt::kDv: {
      // Each DV formula's size is followed by two unused bytes, so its tokens start 4 bytes after
      // the size field. The second size field follows the first formula's tokens.
      const TokenSpan first = SpanAfterSize(body, ValidationFormulasAt(body), ValidationFormulasAt(body) + 4);
      const std::size_t next = first.at + first.size;
      return {first, SpanAfterSize(body, next, next + 4)};
    }
    default: return {};
  }
}

std::vector<CellRange> FormulaUsers(uint16_t type, std::string_view body, const std::vector<CellRange>& condRanges) {
  switch (type) {
    // FORMULA gives its own cell. ARRAY and SHRFMLA hold the first and last row as 16 bits each,
    // then the first and last column as single bytes.
    case rt::kFormula: return {{Get16(body, 0), Get16(body, 0), Get16(body, 2), Get16(body, 2)}};
    case rt::kArray: case rt::kShrFmla: return {{Get16(body, 0), Get16(body, 2), Get8(body, 4), Get8(body, 5)}};
    // CF's ranges are held outside this body, so the caller passes them in.
    case rt::kCf: return condRanges;
    case rt::kDv: return ReadRangeList(body, ValidationRangesAt(body));
    default: return {};
  }
}

std::vector<CellRange> ReadRangeList(std::string_view body, std::size_t countAt) {
  const std::size_t count = Get16(body, countAt);
  // Each range takes 8 bytes: first row, last row, first column, last column. The whole list is
  // bounds-checked before any range is read.
  if (countAt + 2 + 8 * count > body.size()) Broken("a range list runs past its record");
  std::vector<CellRange> ranges;
  for (std::size_t at = countAt + 2; ranges.size() < count; at += 8)
    ranges.push_back({Get16(body, at), Get16(body, at + 2), Get16(body, at + 4), Get16(body, at + 6)});
  return ranges;
}

std::size_t ValidationRangesAt(std::string_view body) {
  const std::vector<TokenSpan> formulas = FormulaSpans(rt::kDv, body);
  return formulas.back().at + formulas.back().size;
}

}  // namespace xls

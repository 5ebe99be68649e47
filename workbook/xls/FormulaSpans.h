#pragma once
// Where the parsed formulas of a record lie, and which cells use them.

#include <cstdint>
#include <string_view>
#include <vector>

#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/FormulaRefs.h"

namespace xls {

namespace rt {
constexpr uint16_t kCf = 0x01B1, kBrai = 0x1051;
}  // namespace rt

struct TokenSpan {
  std::size_t at = 0;
  std::size_t size = 0;
};

enum class FormulaKind {
  kNone,      // a record without formulas
  kAbsolute,  // a cell's or array formula, a chart series: positions as they are
  kUsed,      // conditional format, validation, shared formula: offsets from the using cell
  kFloating,  // a defined name: offsets from wherever it is used
};

FormulaKind FormulaKindOf(uint16_t type);

// The formulas of a record's body. Raises EWorkbookError for a body too short for the
// sizes it declares.
std::vector<TokenSpan> FormulaSpans(uint16_t type, std::string_view body);

// The cells that use the formulas of a record: a cell's formula its cell, an array formula's
// or shared formula's its range, a validation's its ranges, a conditional format rule's
// `condRanges` (those of the CONDFMT before it); none for any other record.
std::vector<CellRange> FormulaUsers(uint16_t type, std::string_view body, const std::vector<CellRange>& condRanges);

// A list of Ref8 ranges (16-bit rows and columns) with its 16-bit count at `countAt`.
std::vector<CellRange> ReadRangeList(std::string_view body, std::size_t countAt);

// Where a DV record's range list starts (its 16-bit count).
std::size_t ValidationRangesAt(std::string_view body);

// Calls visit(type, body, users) for every record of a substream that holds formulas, those
// of embedded charts included, with the cells that use its formulas (FormulaUsers).
template <class Visit>
void ForEachFormulaRecord(std::string_view substream, Visit&& visit) {
  std::vector<CellRange> condRanges;  // of the last conditional format, for its CF records
  ForEachRecord(substream, [&](uint16_t type, std::string_view body) {
    if (type == rt::kCondFmt) condRanges = ReadRangeList(body, 12);
    if (FormulaKindOf(type) != FormulaKind::kNone) visit(type, body, FormulaUsers(type, body, condRanges));
  });
}

}  // namespace xls

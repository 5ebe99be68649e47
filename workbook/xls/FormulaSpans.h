#pragma once
// Where the parsed formulas of a record lie, and which cells use them.

#include <cstdint>
#include <string_view>
#include <vector>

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

// A list of Ref8 ranges (16-bit rows and columns) with its 16-bit count at `countAt`.
std::vector<CellRange> ReadRangeList(std::string_view body, std::size_t countAt);

// Where a DV record's range list starts (its 16-bit count).
std::size_t ValidationRangesAt(std::string_view body);

}  // namespace xls

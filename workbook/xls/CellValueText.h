#pragma once
// The text a cell of a .xls sheet shows: strings, numbers in their number format, TRUE and
// FALSE, error values and the cached results of formulas.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/Workbook.h"
#include "workbook/xls/BiffStrings.h"
#include "workbook/xls/CellRecords.h"

namespace xls {

struct NumberFormats {
  std::vector<uint16_t> xfFormat;            // number format id of each XF, in XF order
  std::map<uint16_t, std::string> codes;     // FORMAT records: id -> format code (UTF-8)
  bool date1904 = false;
};

// The value of an RK number (a packed integer or truncated double, maybe divided by 100).
double RkValue(uint32_t rk);

// The text of an error value by its code ("#DIV/0!"); nullopt for a code that names none.
std::optional<std::string_view> ErrorValueText(uint8_t code);

std::string CellValueText(const CellContent& cell, const SharedStrings& strings,
                          const NumberFormats& formats);

// The cell at column `col` (1-based) as stored (see StoredCell): a number as its bytes with
// its format, a shared string as its stored characters; any other cell as its CellValueText.
StoredCell StoredCellOf(const CellContent& cell, int col, const SharedStrings& strings, const NumberFormats& formats);

}  // namespace xls

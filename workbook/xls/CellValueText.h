#pragma once
// The text a cell of a .xls sheet shows: strings, numbers in their number format, TRUE and
// FALSE, error values and the cached results of formulas.

#include <cstdint>
#include <map>
#include <string>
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

std::string CellValueText(const CellContent& cell, const SharedStrings& strings,
                          const NumberFormats& formats);

// The cell at column `col` (1-based) as stored (see StoredCell): a number as its bytes with
// its format, a shared string as its stored characters; any other cell as its CellValueText.
StoredCell StoredCellOf(const CellContent& cell, int col, const SharedStrings& strings, const NumberFormats& formats);

}  // namespace xls

#pragma once
// The rule of an insertion of `count` empty cells at column `col` in rows firstRow to
// lastRow, cells right of it moving right: which cells move, and how a rectangle that
// something refers to (a formula's reference, a merged range, a hyperlink, a conditional
// format's range) follows them.
//
// A rectangle whose rows all lie in the band moves when it starts at or right of `col` and
// widens when it spans `col`; anything else stays. When the band reaches the sheet's last
// used row, it is taken to reach the last row of the sheet: no cell lies below, and a
// formula over a whole column (or down to row 1000) then follows the cells it sums.

#include <string>

#include "workbook/xlsx/CellRef.h"
#include "workbook/xlsx/FormulaRefs.h"

namespace xlsx {

class CellShift {
 public:
  CellShift(int firstRow, int lastRow, int col, int count, int lastUsedRow);

  bool MovesCell(int row, int col) const;
  int Count() const { return FCount; }

  // Keep when unchanged; Invalid when the rectangle would move off the sheet.
  RefEdit ShiftArea(CellArea& area) const;
  RefEdit ShiftRef(FormulaRef& ref) const;
  // A space-separated list of ranges ("A1:B2 D4"); true when it changed. A range that
  // would leave the sheet, or that does not parse, stays as it is.
  bool ShiftAreaList(std::string& list) const;

 private:
  int FFirstRow;
  int FBandEnd;
  int FCol;
  int FCount;
};

}  // namespace xlsx

#pragma once
// The rule of an insertion of `count` empty cells at column `col` in rows firstRow to
// lastRow, cells right of it moving right: which cells move, and how a rectangle that
// something refers to (a formula's reference, a merged range, a hyperlink, a conditional
// format's range) follows them.
//
// Only the cells of the requested rows move, and the ranges kept beside them (merges,
// links, format and validation ranges, notes) follow those rows alone: a range that lies
// partly in them is split where it is a list of ranges, else it cannot follow. A rectangle
// in the band moves when it starts at or right of `col` and widens when it spans `col`.
//
// A formula's reference (and a table, which formulas name) looks further: when the band
// reaches the sheet's last used row, it is taken to reach the last row of the sheet, since
// no value lies below; a formula over a whole column (or down to row 1000) then follows
// the cells it sums.

#include <string>

#include "workbook/xlsx/CellRef.h"
#include "workbook/xlsx/FormulaRefs.h"

namespace xlsx {

class CellShift {
 public:
  CellShift(int firstRow, int lastRow, int col, int count, int lastUsedRow);

  bool MovesCell(int row, int col) const;
  int Count() const { return FCount; }
  int Col() const { return FCol; }
  int FirstRow() const { return FFirstRow; }
  int LastRow() const { return FLastRow; }
  // The last row of the wider band that formulas' references follow.
  int ReferencedLastRow() const { return FRefEnd; }

  // A range kept beside the cells, in the requested rows. Keep when unchanged; Invalid when
  // its end would pass the last column (a range over every column stays as it is). A range
  // that Straddles() is kept.
  RefEdit ShiftRange(CellArea& area) const;
  // True when the range lies partly in the requested rows and partly outside, at or right of
  // the inserted cells: moving its cells would cut it.
  bool Straddles(const CellArea& area) const;
  // True when some cells of the range move and others stay: it straddles the band, or the
  // inserted cells fall inside it.
  bool Cuts(const CellArea& area) const;
  // A space-separated list of ranges ("A1:B2 D4 F:F 2:11"). A range that straddles the band
  // is split into its parts above, in and below it. Invalid, and the list left as it was,
  // when a range would pass the last column; a range that does not parse stays as it is.
  RefEdit ShiftRangeList(std::string& list) const;

  // What formulas refer to, over the wider band.
  RefEdit ShiftReferencedArea(CellArea& area) const;
  bool StraddlesReferenced(const CellArea& area) const;
  RefEdit ShiftRef(FormulaRef& ref) const;

 private:
  // `clamp`: an end pushed past the last column stops there (as a formula's reference does)
  // instead of making the range Invalid.
  RefEdit ShiftIn(CellArea& area, int bandEnd, bool clamp) const;
  bool StraddlesBand(const CellArea& area, int bandEnd) const;

  int FFirstRow;
  int FLastRow;
  int FRefEnd;
  int FCol;
  int FCount;
};

}  // namespace xlsx

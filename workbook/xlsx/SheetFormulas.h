#pragma once
// The formulas of a worksheet: rewriting their references, and splitting a shared formula
// into one formula per cell when its cells no longer follow one pattern.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/xlsx/CellRef.h"

#include "workbook/xlsx/LookupPositions.h"

namespace xlsx {

class CellShift;
class WorksheetCells;

// Moves (by `move`) every formula of the sheet (`sheetName` is the sheet that
// unqualified references point into). `moving`, when given, is the shift the sheet's own
// cells are about to make: array formula ranges follow it, and a shared formula some of
// whose cells move is split. Returns whether anything changed.
bool RewriteWorksheetFormulas(WorksheetCells& sheet, std::string_view sheetName,
                              const FormulaMove& move, const CellShift* moving);

// Calls fn(row, col, text) for every cell formula of the sheet, with its text as it reads in
// that cell: a shared formula's other cells read its first cell's text moved to them.
void ForEachCellFormula(const WorksheetCells& sheet, const std::function<void(int row, int col, const std::string& text)>& fn);

// The ranges of the sheet's formulas that fill several cells as one (array formulas and
// data tables).
struct MultiCellFormula {
  CellArea range;
  const char* kind;  // "array formula" or "data table"
};
std::vector<MultiCellFormula> MultiCellFormulas(const WorksheetCells& sheet);

// Raises EWorkbookError naming the range when the shift would move some cells of an array
// formula or a data table and not the others: its results would stand in the wrong cells.
void CheckMultiCellFormulasFollow(const WorksheetCells& sheet, const CellShift& shift);

// Gives every cell of the shared formula that the cell at (row, col) heads a formula of
// its own, so that the cell can take another value without breaking the others.
void SplitSharedFormulaAt(WorksheetCells& sheet, int row, int col);

}  // namespace xlsx

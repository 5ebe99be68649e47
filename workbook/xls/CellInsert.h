#pragma once
// Inserting empty cells into a band of rows of a worksheet, moving the cells right of them
// and everything on the sheet that refers to those cells.

#include <optional>
#include <string>

#include "workbook/xls/ColumnInsert.h"
#include "workbook/xls/SheetCells.h"

namespace xls {

// Applies the insert to the sheet: cells, formulas (shared formulas are turned into single
// ones first), array formula and data table ranges, merged ranges, hyperlinks, notes,
// conditional formats and data validations with their formulas, the series of embedded
// charts and the declared used area. A conditional format's or validation's range that
// reaches into the moved rows and beyond them is split there. Empty cells without a value
// that would be pushed past the last column are dropped. Raises EWorkbookError when other
// cells, a note or a range of the sheet (but one over whole rows) would be pushed past the
// last column, an array formula or data table would be cut in two, a merged range or
// hyperlink lies partly in the moved rows, or a formula cannot be read or moved; the sheet
// is then left part-way, so callers work on a copy. `sheetName` names the sheet in refusals.
void InsertCells(SheetCells& sheet, const RefMove& move, const std::string& sheetName);

// Turns every shared formula of the sheet into single-cell formulas. Returns false when
// some could not be (tokens this reader does not know, or a result too long for a record);
// those stay shared, with their SHRFMLA records.
bool UnshareFormulas(SheetCells& sheet);

// The shared formula whose first cell `first` is, on the sheet `sheetName`, as a refusal
// names it (FormulaPhrase); nullopt for a cell that heads none.
std::optional<std::string> SharedFormulaPhrase(const Cell& first, const FormulaNames& names,
                                               const std::string& sheetName);

// The range of an array formula or data table, and which of the two it is.
struct MultiCellRange {
  CellRange range;
  const char* kind;  // "array formula" or "data table"
};

// The array formula or data table that the cell is part of, when it is part of one.
std::optional<MultiCellRange> ArrayRangeOf(const SheetCells& sheet, const Cell& cell);

// A pivot table of the sheet: the cells of its body and its name.
struct PivotTablePlace {
  CellRange range;
  std::string name;
};

// The pivot table whose body holds the cell (row, col), 0-based, when one does.
std::optional<PivotTablePlace> PivotTableAt(const SheetCells& sheet, int row, int col);

}  // namespace xls

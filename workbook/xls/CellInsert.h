#pragma once
// Inserting empty cells into a band of rows of a worksheet, moving the cells right of them
// and everything that refers to those cells.

#include <cstdint>
#include <functional>

#include "workbook/xls/FormulaRefs.h"
#include "workbook/xls/SheetCells.h"

namespace xls {

// `count` empty cells at column `col` in rows `firstRow` to `lastRow` (all 0-based).
struct ColumnInsert {
  int firstRow = 0, lastRow = 0, col = 0, count = 0;

  // Moves an area (or a cell) whose rows lie in the band: wholly right of the insert it
  // moves, across it it widens; pushed past the last column it becomes invalid.
  RefChange Apply(int firstRow, int lastRow, int& firstCol, int& lastCol) const;
  RefChange Apply(FormulaRef& ref) const;
};

// Whether a 3D reference's EXTERNSHEET entry names the sheet being changed.
using SheetTest = std::function<bool(uint16_t ixti)>;

// Applies the insert to the sheet: cells, formulas (shared formulas are turned into single
// ones first), array formula and data table ranges, merged ranges, hyperlinks, notes,
// conditional formats, data validations and the declared used area. Raises EWorkbookError
// when cells, a conditional format or a validation would be pushed past the last column,
// an array formula or data table would be cut in two, or a formula cannot be read; the
// sheet is then left part-way, so callers work on a copy.
void InsertCells(SheetCells& sheet, const ColumnInsert& insert, const SheetTest& isThisSheet);

// Turns every shared formula of the sheet into single-cell formulas. Returns false when
// some could not be (tokens this reader does not know, or a result too long for a record);
// those stay shared, with their SHRFMLA records.
bool UnshareFormulas(SheetCells& sheet);

}  // namespace xls

#pragma once
// The column properties of a worksheet (its COLINFO records: width, hidden, outline level
// and format of runs of columns) moved with an insert of whole columns.

#include "workbook/xls/ColumnInsert.h"
#include "workbook/xls/SheetCells.h"

namespace xls {

// Moves and splits the sheet's COLINFO records as ShiftColumnRun says for `count` columns
// inserted at column `col` (0-based) of the insert; the inserted columns take the record of
// the column left of them, shown and not collapsed. Records that stay keep their bytes.
void MoveColumnInfo(SheetCells& sheet, const ColumnInsert& insert);

}  // namespace xls

#pragma once
// Why an insert of cells, or a write into one cell, is refused: the same words whatever the
// workbook's format. Cells and ranges are given by their A1-style names ("B2", "D1:E6").

#include <string>
#include <string_view>

// A reference over a run of sheets sees the moved cells: they move on one sheet only.
inline constexpr std::string_view kSeveralSheetsRefusal =
    "Cannot insert cells: a formula refers to the moved cells on several sheets at once.";

// The insert would move some cells of an array formula or data table (`kind`) and not the
// others.
std::string MultiCellFormulaCutRefusal(std::string_view kind, std::string_view range);

// One cell of an array formula or data table (`kind`) was to be written alone.
std::string MultiCellFormulaWriteRefusal(std::string_view cell, std::string_view kind,
                                         std::string_view range);

// A range the sheet keeps as one (`what`: "merged range", "hyperlink", ...) lies partly in
// the rows that move.
std::string RangeCutRefusal(std::string_view what, std::string_view range);

// The insert would move some cells of the pivot table `name` and not the others.
std::string PivotTableCutRefusal(std::string_view name, std::string_view range);

// A formula's reference `text` names a different sheet at each end ("Ans!D2:Other!D11"):
// which cells it means cannot be read, and they may be among the moved ones.
std::string UnreadableReferenceRefusal(std::string_view text);

// The defined name `name` counts its cells from each cell that uses it, and those uses would
// need different texts of it to reach the cells they reach now.
std::string RelativeNameRefusal(std::string_view name);

// The defined name `name` counts its cells from each cell that uses it, and after the insert
// some use would reach cells left of or above itself where it did not before. The stored
// offsets can say so only by wrapping round the sheet's edge, which Excel reads and other
// spreadsheet programs do not (and cannot write).
std::string RelativeNameReachBackRefusal(std::string_view name);

// The insert would widen `what` ("the range A2:D12"), which a pivot table reads: its fields
// are counted by their position, so a refresh would sum another column.
std::string PivotSourceWidenRefusal(std::string_view what);

// One cell of the pivot table `name` (at `range`) was to be written: a spreadsheet program
// rebuilds the pivot table's cells from its source, and the text would be lost.
std::string PivotTableWriteRefusal(std::string_view cell, std::string_view name, std::string_view range);

#pragma once
// Why an insert of cells, or a write into one cell, is refused: the same words whatever the
// workbook's format. Cells and ranges are given by their A1-style names ("B2", "D1:E6").

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// What holds a formula that a refusal names.
enum class FormulaHolder {
  kCell, kDefinedName, kConditionalFormat, kValidation, kSharedFormula, kChartSeries,
  kOtherOnSheet,  // another part of a sheet (a sparkline's data, say)
};

// Where a formula stands: `where` is the cell ("Summary!C5"), the defined name, the cells a
// conditional format, validation or shared formula covers ("Class!D2:D11"), or the sheet of
// a chart series or another part.
struct FormulaPlace {
  FormulaHolder holder = FormulaHolder::kCell;
  std::string where;
};

// Cells of a sheet as a reference names them: "Summary!C5", "'Class A'!C5".
std::string CellsOnSheet(std::string_view sheet, std::string_view cells);
// A sheet's name, or a run of sheets ("ClassA:ClassB"), as a reference's qualifier writes it:
// quoted when a spreadsheet program would quote it.
std::string SheetQualifier(std::string_view sheets);

// A formula longer than this many characters is shown cut, ending in "...".
inline constexpr std::size_t kShownFormulaLength = 80;

// A formula and where it stands, as refusals name them: "the formula =SUM(A1:A3) in
// Summary!C5", "the defined name \"Rate\" (=Class!$D$2:$D$11)", "the conditional format of
// Class!D2:D11 (=D2>5)". `formula` is its text without the leading "=", or nullopt when it
// cannot be shown, which the phrase then says.
std::string FormulaPhrase(const FormulaPlace& place, const std::optional<std::string>& formula);

// A reference over a run of sheets sees the moved cells: they move on one sheet only.
// `formula` is a FormulaPhrase.
std::string SeveralSheetsRefusal(std::string_view formula);

// The formula (a FormulaPhrase) refers to `range`, of which only some cells with values would
// move.
std::string PartlyMovedRefusal(std::string_view formula, std::string_view range);

// The formula (a FormulaPhrase) holds tokens this program cannot read.
std::string UnreadableFormulaRefusal(std::string_view formula);

// The formula (a FormulaPhrase) counts columns by number in a defined name whose cells depend
// on the cell using it: which columns it counts cannot be told for every use.
std::string LookupThroughRelativeNameRefusal(std::string_view formula);

// The formula (a FormulaPhrase) counts columns by a number whose token cannot hold the number
// it would have to become.
std::string LookupNumberCannotFollowRefusal(std::string_view formula);

// The formula (a FormulaPhrase) counts columns by a number in a range the insert may widen,
// and the range or the number is written in a form whose meaning cannot be followed.
std::string LookupNotFollowedRefusal(std::string_view formula);

// The formula (a FormulaPhrase), used by many cells, would have to change differently for
// different cells that use it.
std::string UsersDisagreeRefusal(std::string_view formula);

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

// A reference `text` of the formula (a FormulaPhrase) names a different sheet at each end
// ("Ans!D2:Other!D11"): which cells it means cannot be read, and they may be among the moved
// ones.
std::string UnreadableReferenceRefusal(std::string_view text, std::string_view formula);

// A defined name (`name`, its FormulaPhrase) counts its cells from each cell that uses it,
// and those uses would need different texts of it to reach the cells they reach now.
std::string RelativeNameRefusal(std::string_view name);

// A defined name (`name`, its FormulaPhrase) counts its cells from each cell that uses it,
// and after the insert some use would reach cells left of or above itself where it did not
// before. The stored offsets can say so only by wrapping round the sheet's edge, which Excel reads and other
// spreadsheet programs do not (and cannot write).
std::string RelativeNameReachBackRefusal(std::string_view name);

// The insert would widen `what` ("the range A2:D12"), which a pivot table reads: its fields
// are counted by their position, so a refresh would sum another column.
std::string PivotSourceWidenRefusal(std::string_view what);

// One cell of the pivot table `name` (at `range`) was to be written: a spreadsheet program
// rebuilds the pivot table's cells from its source, and the text would be lost.
std::string PivotTableWriteRefusal(std::string_view cell, std::string_view name, std::string_view range);

// The formula (a FormulaPhrase) counts columns with OFFSET, whose columns or width are left
// out where the insert would need a number written.
std::string LookupNumberLeftOutRefusal(std::string_view formula);

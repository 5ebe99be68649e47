#pragma once
// The ranges a worksheet keeps beside its cells (merged cells, hyperlinks, conditional
// formats, data validations, the auto filter, protected ranges, ignored errors) and the
// formulas of its conditional formats and validations, moved with the cells they cover.

#include <pugixml.hpp>

#include <functional>
#include <string_view>

#include "workbook/InsertRefusals.h"
#include "workbook/xlsx/FormulaRefs.h"
#include "workbook/xlsx/LookupPositions.h"

namespace xlsx {

class CellShift;
class WorksheetCells;

// Raises EWorkbookError when a range the sheet keeps as one (a merge, a hyperlink, the
// filter) would be cut by the shift or pushed past the last column.
void CheckSheetRangesFollow(const WorksheetCells& sheet, const CellShift& shift);

void ShiftSheetRanges(WorksheetCells& sheet, const CellShift& shift, std::string_view sheetName,
                      const FormulaMove& move);

// Calls fn(element) for each element holding a formula of the sheet's conditional formats
// and validations (the newer kinds kept in extLst too).
void ForEachRangeFormula(const WorksheetCells& sheet, const std::function<void(pugi::xml_node)>& fn);

// Where a formula element that ForEachRangeFormula gives stands: the conditional format or
// validation it belongs to, by the first range it covers on the sheet `sheetName`, else the
// sheet (another extension's formula).
FormulaPlace RangeFormulaPlace(pugi::xml_node formula, std::string_view sheetName);

// Moves (by `move`) the formulas of the sheet's conditional formats and
// validations (the newer kinds kept in extLst too); true when any changed.
bool RewriteRangeFormulas(WorksheetCells& sheet, std::string_view sheetName, const FormulaMove& move);

// Rewrites the targets of the sheet's hyperlinks that lead into the workbook ("Sheet1!C5",
// or "C5" on the sheet itself) as references; true when any changed.
bool RewriteHyperlinkTargets(WorksheetCells& sheet, std::string_view sheetName, const RefVisitor& visit);

}  // namespace xlsx

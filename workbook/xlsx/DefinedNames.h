#pragma once
// The workbook's defined names across an insert of cells. A name's relative parts are
// counted from the cell that uses it (the stored text reads as if that cell were A1, and
// counts past the sheet's edge wrap around: "XFB1" is three columns left), so the text a
// name needs after the insert depends on its uses: every use must still reach the same
// cells, in their moved places.

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/xlsx/CellRef.h"
#include "workbook/xlsx/FormulaRefs.h"
#include "workbook/xlsx/LookupPositions.h"

namespace xlsx {

class CellShift;
class WorksheetCells;

// A worksheet of the workbook with its name, as formulas name it.
struct NamedSheet {
  std::string_view name;
  const WorksheetCells* cells;
};

// The new texts of the defined names under `definedNames` that the shift of the sheet
// `activeName` changes, worked out before anything changes. `tabs` names every sheet by its
// position (what localSheetId counts), `sheets` holds the worksheets whose cells, conditional
// formats and validations may use a name, and `move` moves a name's lookups' positions and
// its references that do not depend on where it is used. Raises EWorkbookError naming a name
// whose uses would need different texts, or whose new text would reach back from a use
// (NameForUse::reachesBack).
std::vector<std::pair<pugi::xml_node, std::string>> ShiftedDefinedNames(
    pugi::xml_node definedNames, const std::vector<std::string>& tabs, std::string_view activeName,
    const std::vector<NamedSheet>& sheets, const CellShift& shift, const FormulaMove& move);

// What a name's formula must become for one of its uses.
struct NameForUse {
  std::string text;
  // A relative part would reach cells left of or above the moved use where, counted from the
  // use before the insert, it did not: the text says so only by wrapping round the sheet's
  // edge ("XFD1" for one column left), which not every spreadsheet program reads.
  bool reachesBack = false;
};

// The name's formula `text` for the use at `base` (row, column) of the sheet `userSheet`,
// whose cell moves to column `movedCol`: relative parts are counted from `base` before and
// from the moved cell after; the cells they reach move by `shift` when they lie on
// `activeName`. Absolute parts move as `visit` moves them.
NameForUse NameTextForUse(std::string_view text, std::string_view userSheet, CellPos base, int movedCol,
                          std::string_view activeName, const CellShift& shift, const RefVisitor& visit);

}  // namespace xlsx

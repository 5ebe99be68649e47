#pragma once
// The tables ("Format as Table") of the workbook's sheets, moved with their cells; cells
// inserted inside a table of the active sheet become new columns of it, as spreadsheet
// programs make them.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/xlsx/FormulaRefs.h"

namespace xlsx {

class CellShift;
class ZipPackage;

// A header cell that a new table column needs, holding its name.
struct TableHeader {
  int row = 0, col = 0;
  std::string name;
};

struct ShiftedTableParts {
  std::map<std::string, std::string> parts;  // rewritten, by part name
  std::vector<TableHeader> headers;          // to be written once the cells have moved
};

// The table parts of the active sheet (`sheetPart`, named `sheetName`) that the shift
// changes, rewritten (`current` holds the parts rewritten before, which are taken instead of
// the stored ones): a table right of the inserted cells moves; a table they fall inside
// grows by as many columns, named "Column1", "Column2", ... where those names are free. The
// formulas of the table's columns follow the cells through `visit`. A table that the
// shift would cut (only some of its rows move), or one bound to a query or an XML map,
// raises EWorkbookError before anything changes.
ShiftedTableParts ShiftedTables(ZipPackage& package, const std::string& sheetPart, std::string_view sheetName,
                                const CellShift& shift, const RefVisitor& visit,
                                const std::map<std::string, std::string>& current);

// The tables of another sheet whose column formulas refer to moved cells, rewritten.
std::map<std::string, std::string> TablesWithRewrittenFormulas(ZipPackage& package, const std::string& sheetPart,
                                                               std::string_view sheetName, const RefVisitor& visit,
                                                               const std::map<std::string, std::string>& current);

}  // namespace xlsx

#pragma once
// The tables ("Format as Table") of the workbook's sheets, moved with their cells; cells
// inserted inside a table of the active sheet become new columns of it, as spreadsheet
// programs make them.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/xlsx/LookupPositions.h"

namespace xlsx {

class CellShift;
class ZipPackage;

// The header cell of a table column, which holds the column's name.
struct TableHeader {
  std::string tablePart;
  std::string table;  // its display name
  unsigned columnId = 0;
  int row = 0, col = 0;
  std::string name;
};

struct ShiftedTableParts {
  std::map<std::string, std::string> parts;  // rewritten, by part name
  std::vector<TableHeader> headers;          // of the new columns, written once the cells have moved
  std::vector<std::string> grown;            // the names of the tables that gain columns
};

// The table parts of the active sheet (`sheetPart`, named `sheetName`) that the shift
// changes, rewritten (`current` holds the parts rewritten before, which are taken instead of
// the stored ones): a table right of the inserted cells moves; a table they fall inside
// grows by as many columns, named "Column1", "Column2", ... where those names are free. The
// formulas of the table's columns follow the cells through `move`. A table that the
// shift would cut (only some of its rows move), or one bound to a query or an XML map,
// raises EWorkbookError before anything changes.
ShiftedTableParts ShiftedTables(ZipPackage& package, const std::string& sheetPart, std::string_view sheetName,
                                const CellShift& shift, const FormulaMove& move,
                                const std::map<std::string, std::string>& current);

// The header cells of the tables of the sheet, with the names their columns have now.
std::vector<TableHeader> TableHeaders(ZipPackage& package, const std::string& sheetPart,
                                      const std::map<std::string, std::string>& current);

// Renames the column `columnId` of the table part `xml` after the text its header cell
// takes, as spreadsheet programs do: a name that another column has gets a number added,
// and an empty text keeps the column's name. `text` is valid UTF-8. Returns the name,
// which the header cell must hold.
std::string RenameTableColumn(std::string& xml, const std::string& partName, unsigned columnId,
                              const std::string& text);

// The tables of another sheet whose column formulas refer to moved cells, rewritten.
std::map<std::string, std::string> TablesWithRewrittenFormulas(ZipPackage& package, const std::string& sheetPart,
                                                               std::string_view sheetName, const FormulaMove& move,
                                                               const std::map<std::string, std::string>& current);

}  // namespace xlsx

#pragma once
// The tables ("Format as Table") of the active sheet, moved with their cells.

#include <map>
#include <string>

namespace xlsx {

class CellShift;
class ZipPackage;

// The table parts of the sheet that the shift moves, rewritten, by part name (`current`
// holds the parts rewritten before, which are taken instead of the stored ones). A table
// that the inserted cells would cut through cannot follow (its columns are named by its
// header cells), so it raises EWorkbookError before anything changes.
std::map<std::string, std::string> ShiftedTables(ZipPackage& package, const std::string& sheetPart,
                                                 const CellShift& shift,
                                                 const std::map<std::string, std::string>& current);

}  // namespace xlsx

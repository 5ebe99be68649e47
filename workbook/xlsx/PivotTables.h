#pragma once
// Pivot tables: each stands in cells of its sheet (its location) and reads a range of a
// sheet through its pivot cache (the cache's worksheet source). Both follow the cells they
// name when those move.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/xlsx/CellRef.h"
#include "workbook/xlsx/PackageRelationships.h"

namespace xlsx {

class CellShift;
class ZipPackage;

// Where a pivot table of the sheet stands.
struct PivotLocation {
  std::string name;
  CellArea area;
};

// The pivot tables of the sheet (`current` as below).
std::vector<PivotLocation> PivotTableLocations(ZipPackage& package, const std::string& sheetPart,
                                               const std::map<std::string, std::string>& current);

// The pivot tables of the sheet that the shift moves, rewritten, by part name (`current`
// holds the parts rewritten before, which are taken instead of the stored ones). A pivot
// table that the shift would cut, moving some of its cells and not the others, raises
// EWorkbookError naming it, before anything changes.
std::map<std::string, std::string> ShiftedPivotTables(ZipPackage& package, const std::string& sheetPart,
                                                      const CellShift& shift,
                                                      const std::map<std::string, std::string>& current);

// The pivot caches of the workbook (its relationships `workbookRels`) that read the moved
// cells of the sheet `sheetName`, rewritten, by part name. A cache whose source the shift
// would widen (a range the inserted cells fall inside, or one of `grownTables`, the tables
// that gain columns) raises EWorkbookError before anything changes.
std::map<std::string, std::string> ShiftedPivotCaches(ZipPackage& package, const std::vector<Relationship>& workbookRels,
                                                      std::string_view sheetName, const CellShift& shift,
                                                      const std::vector<std::string>& grownTables,
                                                      const std::map<std::string, std::string>& current);

}  // namespace xlsx

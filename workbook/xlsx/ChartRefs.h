#pragma once
// The charts of a workbook: their series, categories and titles name cells by formula
// (Sheet1!$B$2:$B$9), and follow the cells they name when those move.

#include <map>
#include <string>
#include <vector>

#include "workbook/xlsx/FormulaRefs.h"

namespace xlsx {

class ZipPackage;

// The chart parts drawn on any of `sheetParts` (through each sheet's drawing) whose
// references the visitor changes, rewritten, by part name. `current` holds the parts
// rewritten before, which are taken instead of the stored ones. Raises EWorkbookError for a
// chart part that is not well-formed, since its references could not follow.
std::map<std::string, std::string> RewrittenCharts(ZipPackage& package, const std::vector<std::string>& sheetParts,
                                                   const RefVisitor& visit,
                                                   const std::map<std::string, std::string>& current);

}  // namespace xlsx

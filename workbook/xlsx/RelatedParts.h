#pragma once
// The parts a worksheet keeps beside it (tables, notes), found through the sheet's
// relationships and read as they stand now, for rewriting when the sheet's cells move.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

class ZipPackage;

struct RelatedPart {
  std::string name;
  std::string xml;
};

// The parts that the relationships of `sourcePart` of that role ("table", "comments", ...)
// lead to. `current` holds the parts rewritten before, which are taken instead of the
// stored ones. A part the package does not hold is left out; a part named twice comes once.
std::vector<RelatedPart> RelatedParts(ZipPackage& package, const std::string& sourcePart,
                                      std::string_view role,
                                      const std::map<std::string, std::string>& current);

}  // namespace xlsx

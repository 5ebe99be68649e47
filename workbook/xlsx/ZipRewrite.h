#pragma once
// Makes a changed copy of a zip archive in memory: the named entries get new contents in
// their place, the removed ones are left out, and every other entry is copied as it is
// stored (compressed bytes, order and names unchanged).

#include <map>
#include <set>
#include <string>

namespace xlsx {

std::string RewriteZip(const std::string& archive,
                       const std::map<std::string, std::string>& replacedEntries,
                       const std::set<std::string>& removedEntries);

}  // namespace xlsx

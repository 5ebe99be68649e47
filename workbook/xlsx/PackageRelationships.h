#pragma once
// The relationships of a package part (its _rels/<name>.rels part): which part plays which
// role, with targets resolved to part names as the zip archive stores them.

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

struct Relationship {
  std::string id;
  std::string type;
  std::string partName;  // resolved target, without a leading "/"; empty for external ones
};

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"; "" -> "_rels/.rels".
std::string RelationshipsPartName(const std::string& partName);

// A target relative to the folder of `sourcePart`, or absolute ("/xl/worksheets/sheet1.xml").
std::string ResolvePartName(const std::string& sourcePart, std::string_view target);

std::vector<Relationship> ReadRelationships(const pugi::xml_document& rels,
                                            const std::string& sourcePart);

// True when the relationship type names that role ("worksheet", "sharedStrings", ...),
// in the transitional or the strict namespace.
bool HasRelationshipType(const Relationship& relationship, std::string_view role);

}  // namespace xlsx

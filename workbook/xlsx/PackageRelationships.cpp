/*
 * Maps a package part to its relationships part and reads those relationships. Each target is
 * resolved to the part name the archive stores, and a type can be matched against a role name.
 * ReadRelationships resolves every internal target through ResolvePartName.
 */
#include "workbook/xlsx/PackageRelationships.h"

#include <algorithm>

#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

std::string RelationshipsPartName(const std::string& partName) {
  const std::size_t slash = partName.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : partName.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? partName : partName.substr(slash + 1);
  return folder + "_rels/" + name + ".rels";
}

std::string ResolvePartName(const std::string& sourcePart, std::string_view target) {
  std::string path;
  // A leading "/" makes the target absolute from the package root; any other target is joined to
  // the source part's folder.
  if (!target.empty() && target[0] == '/') {
    path = std::string(target.substr(1));
  } else {
    const std::size_t slash = sourcePart.rfind('/');
    path = (slash == std::string::npos ? "" : sourcePart.substr(0, slash + 1)) + std::string(target);
  }
  // Drop "." and resolve ".." segments.
  std::vector<std::string> segments;
  std::size_t pos = 0;
  // The loop runs up to size() inclusive so the last segment is read: find gives npos, min clamps
  // it to size(), and pos then moves past the end.
  while (pos <= path.size()) {
    const std::size_t end = std::min(path.find('/', pos), path.size());
    const std::string segment = path.substr(pos, end - pos);
    // Example: "xl/worksheets/sheet1.xml" with "../tables/table1.xml" resolves to
    // "xl/tables/table1.xml". A ".." above the root is dropped, and empty segments from "//" are
    // dropped too.
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    pos = end + 1;
  }
  std::string resolved;
  for (const std::string& segment : segments) resolved += (resolved.empty() ? "" : "/") + segment;
  return resolved;
}

std::vector<Relationship> ReadRelationships(const pugi::xml_document& rels,
                                            const std::string& sourcePart) {
  std::vector<Relationship> result;
  ForEachChild(rels.document_element(), "Relationship", [&](pugi::xml_node node) {
    Relationship relationship{node.attribute("Id").value(), node.attribute("Type").value(), {}};
    // An external target is a link, not a part, so its partName stays empty.
    if (std::string_view(node.attribute("TargetMode").value()) != "External") {
      relationship.partName = ResolvePartName(sourcePart, node.attribute("Target").value());
    }
    result.push_back(std::move(relationship));
  });
  return result;
}

bool HasRelationshipType(const Relationship& relationship, std::string_view role) {
  const std::string_view type = relationship.type;
  // The role must follow a "/". So "sheet" does not match ".../worksheet", while "worksheet"
  // matches under either namespace's prefix.
  return type.size() > role.size() && type.substr(type.size() - role.size()) == role &&
         type[type.size() - role.size() - 1] == '/';
}

}  // namespace xlsx

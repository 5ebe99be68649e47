/*
 * Reads the relationships part of `sourcePart`, keeps the relationships of the asked role, and
 * returns each target part once, its text taken from `current` when it was rewritten before and
 * from the package otherwise.
 */
#include "workbook/xlsx/RelatedParts.h"

#include <set>

#include "workbook/xlsx/PackageRelationships.h"
#include "workbook/xlsx/XmlParts.h"
#include "workbook/xlsx/ZipPackage.h"

namespace xlsx {

std::vector<RelatedPart> RelatedParts(ZipPackage& package, const std::string& sourcePart,
                                      std::string_view role,
                                      const std::map<std::string, std::string>& current) {
  std::vector<RelatedPart> parts;
  const std::string relsPart = RelationshipsPartName(sourcePart);
  const std::optional<std::string> relsXml = package.ReadIfPresent(relsPart);
  // A source part without a relationships part has no related parts, so the list stays empty.
  if (!relsXml) return parts;
  pugi::xml_document rels;
  ParseXmlPart(rels, *relsXml, relsPart);
  std::set<std::string> seenEntries;
  for (const Relationship& relationship : ReadRelationships(rels, sourcePart)) {
    if (!HasRelationshipType(relationship, role)) continue;
    const std::optional<std::string> entry = package.EntryName(relationship.partName);
    // Targets the package has no entry for are dropped, and a target whose entry was already taken
    // is skipped, so each entry comes once.
    if (!entry || !seenEntries.insert(*entry).second) continue;
    // `current` is keyed by the relationship's part name, and a hit there wins over the stored
    // text.
    const auto rewritten = current.find(relationship.partName);
    parts.push_back({relationship.partName, rewritten != current.end()
                                                ? rewritten->second
                                                : package.Read(relationship.partName)});
  }
  return parts;
}

}  // namespace xlsx

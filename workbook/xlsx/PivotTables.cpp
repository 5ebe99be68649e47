/*
 * Finds the pivot tables of a sheet and the pivot caches of the workbook, and rewrites their
 * ranges for a cell shift. The rewritten XML is returned by part name and nothing is written to
 * the package. Each part is read from `current` when it is there, so several edits can be chained.
 * Any refusal throws before the map is returned, so no partial result reaches the caller.
 */
#include "workbook/xlsx/PivotTables.h"

#include <optional>

#include "platform/Text.h"
#include "workbook/InsertRefusals.h"
#include "workbook/Workbook.h"
#include "workbook/xlsx/CellShift.h"
#include "workbook/xlsx/RelatedParts.h"
#include "workbook/xlsx/XmlParts.h"
#include "workbook/xlsx/ZipPackage.h"

namespace xlsx {

namespace {

// Calls fn(part, doc, ref, area, name) for each pivot table of the sheet whose location
// reads as a range: `ref` is the location's attribute in `doc`, which fn may change.
template <typename Fn>
void ForEachPivotTable(ZipPackage& package, const std::string& sheetPart,
                       const std::map<std::string, std::string>& current, Fn&& fn) {
  for (const RelatedPart& part : RelatedParts(package, sheetPart, "pivotTable", current)) {
    pugi::xml_document doc;
    ParseXmlPart(doc, part.xml, part.name);
    const pugi::xml_node root = doc.document_element();
    // Related parts whose root is not a pivot table definition are skipped.
    if (LocalName(root.name()) != "pivotTableDefinition") continue;
    pugi::xml_attribute ref = ChildByLocalName(root, "location").attribute("ref");
    // A location that does not read as an area is passed over, not refused.
    if (const std::optional<CellArea> area = ParseAreaName(ref.value())) {
      fn(part, doc, ref, *area, std::string_view(root.attribute("name").value()));
    }
  }
}

}  // namespace

std::vector<PivotLocation> PivotTableLocations(ZipPackage& package, const std::string& sheetPart,
                                               const std::map<std::string, std::string>& current) {
  std::vector<PivotLocation> locations;
  ForEachPivotTable(package, sheetPart, current,
                    [&](const RelatedPart&, pugi::xml_document&, pugi::xml_attribute, const CellArea& area,
                        std::string_view name) { locations.push_back({std::string(name), area}); });
  return locations;
}

std::map<std::string, std::string> ShiftedPivotTables(ZipPackage& package, const std::string& sheetPart,
                                                      const CellShift& shift,
                                                      const std::map<std::string, std::string>& current) {
  std::map<std::string, std::string> changed;
  ForEachPivotTable(package, sheetPart, current,
                    [&](const RelatedPart& part, pugi::xml_document& doc, pugi::xml_attribute ref, CellArea area,
                        std::string_view name) {
    // The location is written out before the shift, so error messages name where the pivot table
    // stands now.
    const std::string location = AreaName(area);
    // The cut check runs before ShiftRange, so a table the shift would split is refused and never
    // moved.
    if (shift.Cuts(area)) throw EWorkbookError(PivotTableCutRefusal(name, location));
    switch (shift.ShiftRange(area)) {
      case RefEdit::Keep: return;
      case RefEdit::Invalid:
        throw EWorkbookError("Inserting cells would push the pivot table \"" + std::string(name) + "\" (" +
                             location + ") past the last column of the sheet");
      case RefEdit::Changed: break;
    }
    // `ref` is an attribute of `doc`, so setting it changes the document that is serialized on the
    // next line.
    ref.set_value(AreaName(area).c_str());
    changed[part.name] = WriteXmlPart(doc);
  });
  return changed;
}

std::map<std::string, std::string> ShiftedPivotCaches(ZipPackage& package, const std::vector<Relationship>& workbookRels,
                                                      std::string_view sheetName, const CellShift& shift,
                                                      const std::vector<std::string>& grownTables,
                                                      const std::map<std::string, std::string>& current) {
  std::map<std::string, std::string> changed;
  for (const Relationship& relationship : workbookRels) {
    // Caches with an external target have no part to read.
    if (!HasRelationshipType(relationship, "pivotCacheDefinition") || relationship.partName.empty()) continue;
    const auto rewritten = current.find(relationship.partName);
    // A part rewritten earlier wins over the stored one, and a cache part missing from the archive
    // is skipped.
    std::optional<std::string> xml =
        rewritten != current.end() ? rewritten->second : package.ReadIfPresent(relationship.partName);
    if (!xml) continue;
    pugi::xml_document doc;
    ParseXmlPart(doc, *xml, relationship.partName);
    pugi::xml_node source = ChildByLocalName(ChildByLocalName(doc.document_element(), "cacheSource"), "worksheetSource");
    // A source in another workbook names its file by relationship.
    if (!source || PrefixedAttribute(source, "id")) continue;
    // The pivot tables name the source's columns by their position: one more column inside
    // it would make them sum the wrong one once refreshed.
    const auto refuse = [&](const std::string& range) { throw EWorkbookError(PivotSourceWidenRefusal(range)); };
    // A cache built on a table names it in `name`, and that table may be on any sheet, so this
    // check runs before the sheet test.
    const std::string_view name = source.attribute("name").value();
    for (const std::string& table : grownTables) {
      if (!name.empty() && SameText(table, name)) refuse("the table \"" + table + "\"");
    }
    // Sheet names compare with SameText.
    if (!SameText(source.attribute("sheet").value(), sheetName)) continue;
    pugi::xml_attribute ref = source.attribute("ref");
    const std::optional<CellArea> before = ParseAreaName(ref.value());
    CellArea after = before.value_or(CellArea{});
    // Sources the shift leaves in place, or cannot read, are left unchanged.
    if (!before || shift.ShiftReferencedArea(after) != RefEdit::Changed) continue;
    // Example: a source A1:C10 with a column inserted at B becomes A1:D10 and is refused.
    // Inserting before A gives B1:D10, the same width, and is rewritten.
    if (after.col2 - after.col1 != before->col2 - before->col1) refuse("the range " + AreaName(*before));
    ref.set_value(AreaName(after).c_str());
    changed[relationship.partName] = WriteXmlPart(doc);
  }
  return changed;
}

}  // namespace xlsx

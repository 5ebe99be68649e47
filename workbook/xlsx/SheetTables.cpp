#include "workbook/xlsx/SheetTables.h"

#include "workbook/Workbook.h"
#include "workbook/xlsx/CellShift.h"
#include "workbook/xlsx/RelatedParts.h"
#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

std::map<std::string, std::string> ShiftedTables(ZipPackage& package, const std::string& sheetPart,
                                                 const CellShift& shift,
                                                 const std::map<std::string, std::string>& current) {
  std::map<std::string, std::string> changed;
  for (const RelatedPart& part : RelatedParts(package, sheetPart, "table", current)) {
    pugi::xml_document table;
    ParseXmlPart(table, part.xml, part.name);
    pugi::xml_node root = table.document_element();
    const std::optional<CellArea> area = ParseAreaName(root.attribute("ref").value());
    if (!area) continue;
    const std::string name = root.attribute("displayName").value();
    if (shift.StraddlesReferenced(*area)) {
      throw EWorkbookError("Cannot insert cells in part of the rows of the table \"" + name + "\" (" +
                           AreaName(*area) + ")");
    }
    CellArea moved = *area;
    if (shift.ShiftReferencedArea(moved) != RefEdit::Changed) continue;
    if (moved.col1 == area->col1) {
      throw EWorkbookError("Cannot insert cells inside the table \"" + name + "\" (" + AreaName(*area) + ")");
    }
    const auto shiftRef = [&](pugi::xml_node node) {
      pugi::xml_attribute ref = node.attribute("ref");
      std::optional<CellArea> range = ParseAreaName(ref.value());
      if (range && shift.ShiftReferencedArea(*range) == RefEdit::Changed) ref.set_value(AreaName(*range).c_str());
    };
    shiftRef(root);
    for (const char* element : {"autoFilter", "sortState", "sortCondition"}) {
      ForEachDescendant(root, element, shiftRef);
    }
    changed[part.name] = WriteXmlPart(table);
  }
  return changed;
}

}  // namespace xlsx

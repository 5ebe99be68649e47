// Saving a copy: the parts that changed are written anew, every other entry of the source
// archive is copied as it is stored.

#include <set>

#include "platform/Files.h"
#include "platform/Text.h"
#include "workbook/xlsx/XlsxWorkbook.h"
#include "workbook/xlsx/XmlParts.h"
#include "workbook/xlsx/ZipRewrite.h"

namespace xlsx {

namespace {

constexpr const char* kContentTypesPart = "[Content_Types].xml";
constexpr const char* kWorkbookType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
constexpr const char* kMacroWorkbookType = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";

pugi::xml_node FindOverride(const pugi::xml_document& types, const std::string& partName) {
  pugi::xml_node found;
  ForEachChild(types.document_element(), "Override", [&](pugi::xml_node node) {
    if (!found && SameText(node.attribute("PartName").value(), "/" + partName)) found = node;
  });
  return found;
}

}  // namespace

void XlsxWorkbook::SaveCopy(const std::filesystem::path& path) const {
  const std::string extension = LowerAscii(path.extension().string());
  if (extension != ".xlsx" && extension != ".xlsm") {
    throw EWorkbookError("Cannot save " + path.string() +
                         ": an .xlsx or .xlsm workbook can only be saved as .xlsx or .xlsm");
  }
  std::error_code error;
  if (std::filesystem::exists(path, error) || error) {
    throw EWorkbookError("Cannot save " + path.string() + ": the file already exists");
  }

  pugi::xml_document types;
  ParseXmlPart(types, FContentTypesXml, kContentTypesPart);
  bool typesChanged = false;
  pugi::xml_node mainType = FindOverride(types, FWorkbookPart);
  const bool hasMacros =
      std::string_view(mainType.attribute("ContentType").value()).find("macroEnabled") !=
      std::string_view::npos;
  if (extension == ".xlsx" && hasMacros) {
    throw EWorkbookError("Cannot save " + path.string() +
                         ": the workbook holds macros, which an .xlsx file cannot keep; "
                         "save it as .xlsm");
  }
  if (extension == ".xlsm" && std::string_view(mainType.attribute("ContentType").value()) == kWorkbookType) {
    mainType.attribute("ContentType").set_value(kMacroWorkbookType);
    typesChanged = true;
  }

  std::map<std::string, std::string> replaced;
  std::set<std::string> removed;
  if (FChanged) {
    replaced[EntryFor(ActiveSheet().partName)] = FSheet->Xml();
    for (const auto& [partName, sheet] : FChangedSheets) replaced[EntryFor(partName)] = sheet->Xml();
    for (const auto& [partName, xml] : FChangedParts) replaced[EntryFor(partName)] = xml;
    if (FWorkbookChanged) replaced[EntryFor(FWorkbookPart)] = WriteXmlPart(FWorkbookDoc);
    // The calculation chain lists formula cells by position; a stale one makes spreadsheet
    // programs repair the file, and without one they rebuild it.
    for (const Relationship& relationship : FWorkbookRels) {
      if (!HasRelationshipType(relationship, "calcChain")) continue;
      pugi::xml_document rels;
      const std::string relsPart = RelationshipsPartName(FWorkbookPart);
      ParseXmlPart(rels, FWorkbookRelsXml, relsPart);
      ForEachChild(rels.document_element(), "Relationship", [&](pugi::xml_node node) {
        if (relationship.id == node.attribute("Id").value()) node.parent().remove_child(node);
      });
      replaced[EntryFor(relsPart)] = WriteXmlPart(rels);
      if (FPackage->Has(relationship.partName)) removed.insert(EntryFor(relationship.partName));
      if (pugi::xml_node calcType = FindOverride(types, relationship.partName)) {
        calcType.parent().remove_child(calcType);
        typesChanged = true;
      }
    }
  }
  if (typesChanged) replaced[EntryFor(kContentTypesPart)] = WriteXmlPart(types);
  WriteNewFile(path, RewriteZip(FPackage->Bytes(), replaced, removed));
}

}  // namespace xlsx

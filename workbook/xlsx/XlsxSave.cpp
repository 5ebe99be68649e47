// Saving a copy: the parts that changed are written anew, every other entry of the source
// archive is copied as it is stored.

#include <set>

#include "platform/Text.h"
#include "workbook/xlsx/XlsxWorkbook.h"
#include "workbook/xlsx/XmlParts.h"
#include "workbook/xlsx/ZipRewrite.h"

namespace xlsx {

namespace {

constexpr const char* kContentTypesPart = "[Content_Types].xml";
constexpr const char* kWorkbookType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
constexpr std::string_view kCalcChainType = ".calcChain+xml";
constexpr const char* kMacroWorkbookType = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";

pugi::xml_node FindOverride(const pugi::xml_document& types, const std::string& partName) {
  pugi::xml_node found;
  ForEachChild(types.document_element(), "Override", [&](pugi::xml_node node) {
    if (!found && SameText(node.attribute("PartName").value(), "/" + partName)) found = node;
  });
  return found;
}

}  // namespace

// The calculation chain lists formula cells by position; a stale one makes spreadsheet
// programs repair the file, and without one they rebuild it. Every chain relationship goes,
// with its part and content type, when the package declares that part a calculation chain
// and the workbook uses it for nothing else.
bool XlsxWorkbook::DropCalculationChain(pugi::xml_document& types,
                                        std::map<std::string, std::string>& replaced,
                                        std::set<std::string>& removed, HeldCharge& written) const {
  if (FWorkbookRelsXml.empty()) return false;
  const std::string relsPart = RelationshipsPartName(FWorkbookPart);
  pugi::xml_document rels;
  ParseXmlPart(rels, FWorkbookRelsXml, relsPart);
  const std::vector<Relationship> relationships = ReadRelationships(rels, FWorkbookPart);
  std::vector<pugi::xml_node> nodes;  // in the same order
  ForEachChild(rels.document_element(), "Relationship", [&](pugi::xml_node node) { nodes.push_back(node); });

  bool dropped = false;
  std::set<std::string> chainParts;
  std::set<std::string> usedEntries = {EntryFor(FWorkbookPart)};
  for (std::size_t k = 0; k < relationships.size(); ++k) {
    const Relationship& relationship = relationships[k];
    if (HasRelationshipType(relationship, "calcChain")) {
      rels.document_element().remove_child(nodes[k]);
      dropped = true;
      if (!relationship.partName.empty()) chainParts.insert(relationship.partName);
    } else if (!relationship.partName.empty()) {
      usedEntries.insert(EntryFor(relationship.partName));
    }
  }
  if (!dropped) return false;
  replaced[EntryFor(relsPart)] = WriteXmlPart(rels, &written);
  bool typesChanged = false;
  for (const std::string& partName : chainParts) {
    const std::string entry = EntryFor(partName);
    const pugi::xml_node calcType = FindOverride(types, partName);
    if (!std::string_view(calcType.attribute("ContentType").value()).ends_with(kCalcChainType) ||
        usedEntries.count(entry) || replaced.count(entry)) {
      continue;  // not a chain after all: an orphan part is harmless, a lost one is not
    }
    if (FPackage->Has(partName)) removed.insert(entry);
    calcType.parent().remove_child(calcType);
    typesChanged = true;
  }
  return typesChanged;
}

std::string XlsxWorkbook::CopyBytes(const std::filesystem::path& path) const {
  const std::string extension = LowerAscii(path.extension().string());
  if (extension != ".xlsx" && extension != ".xlsm") {
    throw EWorkbookError("Cannot save " + path.string() +
                         ": an .xlsx or .xlsm workbook can only be saved as .xlsx or .xlsm");
  }
  std::error_code error;
  if (std::filesystem::exists(path, error) || error) {
    throw EWorkbookError("Cannot save " + path.string() + ": the file already exists");
  }
  const BudgetScope scope = Charging();
  // The texts written anew, each charged before it is made, and the copy's bytes.
  HeldCharge written(FPackage->Budget(), "");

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
    replaced[EntryFor(ActiveSheet().partName)] = FSheet->Xml(&written);
    for (const auto& [partName, sheet] : FChangedSheets) replaced[EntryFor(partName)] = sheet->Xml(&written);
    for (const auto& [partName, xml] : FChangedParts) {
      written.Add(xml.size() + 1);
      replaced[EntryFor(partName)] = xml;
    }
    if (FWorkbookChanged) replaced[EntryFor(FWorkbookPart)] = WriteXmlPart(FWorkbookDoc, &written);
    typesChanged = DropCalculationChain(types, replaced, removed, written) || typesChanged;
  }
  if (typesChanged) replaced[EntryFor(kContentTypesPart)] = WriteXmlPart(types, &written);
  // Charged once made: deflated, it is far smaller than the texts charged before it. The
  // caller writes it out and lets it go before the copy is read back.
  std::string archive = RewriteZip(FPackage->Bytes(), replaced, removed);
  written.Add(archive.capacity());
  return archive;
}

}  // namespace xlsx

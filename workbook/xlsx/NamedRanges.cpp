#include "workbook/xlsx/NamedRanges.h"

#include "platform/Text.h"
#include "workbook/xlsx/RelatedParts.h"
#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

NamedRanges::NamedRanges(pugi::xml_node definedNames, const std::vector<std::string>& tabs, ZipPackage& package,
                         const std::string& sheetPart, std::string_view sheetName,
                         const std::map<std::string, std::string>& current)
    : FTabs(tabs), FTableSheet(sheetName) {
  ForEachChild(definedNames, "definedName", [&](pugi::xml_node node) {
    Name name{node.attribute("name").value(), std::nullopt, ElementText(node)};
    const long long local = node.attribute("localSheetId").as_llong(-1);
    if (local >= 0 && static_cast<std::size_t>(local) < tabs.size()) name.tab = static_cast<std::size_t>(local);
    FNames.push_back(std::move(name));
  });
  for (const RelatedPart& part : RelatedParts(package, sheetPart, "table", current)) {
    pugi::xml_document doc;
    ParseXmlPart(doc, part.xml, part.name);
    const pugi::xml_node table = doc.document_element();
    const std::optional<CellArea> area = ParseAreaName(table.attribute("ref").value());
    if (!area) continue;
    FTables.push_back({table.attribute("displayName").value(), *area, table.attribute("headerRowCount").as_int(1),
                       table.attribute("totalsRowCount").as_int(0)});
  }
}

std::optional<std::size_t> NamedRanges::TabOf(std::string_view sheet) const {
  for (std::size_t k = 0; k < FTabs.size(); ++k) {
    if (SameText(FTabs[k], sheet)) return k;
  }
  return std::nullopt;
}

std::optional<SoleRef> NamedRanges::FindTable(std::string_view name, std::string_view item) const {
  for (const Table& table : FTables) {
    if (!SameText(table.name, name)) continue;
    int first = table.area.row1, last = table.area.row2;
    if (item.empty() || item == "[]" || SameText(item, "[#Data]")) {
      first += table.headerRows, last -= table.totalsRows;
    } else if (SameText(item, "[#Headers]")) {
      if (table.headerRows == 0) return std::nullopt;
      last = first;
    } else if (SameText(item, "[#Totals]")) {
      if (table.totalsRows == 0) return std::nullopt;
      first = last;
    } else if (!SameText(item, "[#All]")) {
      return std::nullopt;
    }
    if (first > last) return std::nullopt;
    FormulaRef ref;
    ref.kind = FormulaRef::Kind::Area;
    ref.row1 = first, ref.row2 = last, ref.col1 = table.area.col1, ref.col2 = table.area.col2;
    ref.absRow1 = ref.absRow2 = ref.absCol1 = ref.absCol2 = true;
    return SoleRef{FTableSheet, ref};
  }
  return std::nullopt;
}

std::optional<SoleRef> NamedRanges::FindName(std::string_view qualifier, std::string_view word,
                                             std::string_view ownSheet) const {
  const std::optional<std::size_t> scope = TabOf(qualifier.empty() ? ownSheet : qualifier);
  const Name* found = nullptr;
  for (const Name& name : FNames) {
    if (!SameText(name.name, word)) continue;
    if (scope && name.tab == scope) {
      found = &name;
      break;
    }
    if (!name.tab && !found) found = &name;
  }
  if (!found) return std::nullopt;
  const std::optional<SoleRef> ref =
      ReadSoleReference(found->text, found->tab ? std::string_view(FTabs[*found->tab]) : std::string_view());
  if (!ref || IsRelative(ref->ref)) return std::nullopt;
  return ref;
}

std::optional<SoleRef> NamedRanges::Find(std::string_view text, std::string_view ownSheet) const {
  const std::size_t bracket = text.find('[');
  if (bracket != std::string_view::npos) return FindTable(text.substr(0, bracket), text.substr(bracket));
  if (std::optional<SoleRef> table = FindTable(text, {})) return table;
  // A name, or a sheet's name: "Scores", "Class!Scores", "'Class 2'!Scores".
  const std::size_t bang = text.rfind('!');
  std::string qualifier;
  std::string_view word = text;
  if (bang != std::string_view::npos) {
    const std::string_view written = text.substr(0, bang);
    word = text.substr(bang + 1);
    if (written.size() >= 2 && written.front() == '\'' && written.back() == '\'') {
      for (std::size_t k = 1; k + 1 < written.size(); ++k) {
        qualifier += written[k];
        if (written[k] == '\'') ++k;
      }
    } else {
      qualifier = written;
    }
    if (qualifier.empty()) return std::nullopt;
  }
  for (char c : word) {
    const bool nameChar = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '.' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
    if (!nameChar) return std::nullopt;
  }
  if (word.empty()) return std::nullopt;
  return FindName(qualifier, word, ownSheet);
}

}  // namespace xlsx

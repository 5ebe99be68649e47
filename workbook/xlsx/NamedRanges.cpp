/*
 * Reads a workbook's defined names and the tables of one sheet, then resolves what a formula
 * argument names to one absolute reference on a sheet. Find tries a structured reference first,
 * then a table name on its own, and then a defined name. A sheet-local defined name wins over a
 * workbook-level one. Defined names whose reference counts from the using cell are refused by
 * Find; RelativeNameMayLieOn reports instead where their cells may fall. Table areas always
 * resolve on the sheet given at construction.
 */
#include "workbook/xlsx/NamedRanges.h"

#include <algorithm>

#include "platform/Text.h"
#include "workbook/xlsx/ExcelEscapes.h"
#include "workbook/xlsx/RelatedParts.h"
#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

NamedRanges::NamedRanges(pugi::xml_node definedNames, const std::vector<std::string>& tabs, ZipPackage& package,
                         const std::string& sheetPart, std::string_view sheetName,
                         const std::map<std::string, std::string>& current)
    : FTabs(tabs), FTableSheet(sheetName) {
  // Each defined name keeps its formula text unparsed; it is read only when a lookup needs it.
  ForEachChild(definedNames, "definedName", [&](pugi::xml_node node) {
    Name name{node.attribute("name").value(), std::nullopt, ElementText(node)};
    // A missing localSheetId, or one outside `tabs`, leaves the name at workbook level.
    const long long local = node.attribute("localSheetId").as_llong(-1);
    if (local >= 0 && static_cast<std::size_t>(local) < tabs.size()) name.tab = static_cast<std::size_t>(local);
    FNames.push_back(std::move(name));
  });
  // Tables come from the sheet's "table" relationships, and parts in `current` are taken in place
  // of the stored ones.
  for (const RelatedPart& part : RelatedParts(package, sheetPart, "table", current)) {
    pugi::xml_document doc;
    ParseXmlPart(doc, part.xml, part.name);
    const pugi::xml_node table = doc.document_element();
    const std::optional<CellArea> area = ParseAreaName(table.attribute("ref").value());
    // A table whose ref does not read as an area is left out entirely, so no lookup can find it.
    if (!area) continue;
    // As the attribute defaults show, a table without them has one header row and no totals row.
    Table found{table.attribute("displayName").value(), *area, table.attribute("headerRowCount").as_int(1),
                table.attribute("totalsRowCount").as_int(0), {}};
    // Column names are decoded here so that they compare with the names written in formulas.
    ForEachChild(ChildByLocalName(table, "tableColumns"), "tableColumn",
                 [&](pugi::xml_node column) { found.columns.push_back(DecodeExcelEscapes(column.attribute("name").value())); });
    FTables.push_back(std::move(found));
  }
}

std::optional<std::size_t> NamedRanges::TabOf(std::string_view sheet) const {
  for (std::size_t k = 0; k < FTabs.size(); ++k) {
    if (SameText(FTabs[k], sheet)) return k;
  }
  return std::nullopt;
}

namespace {

// The texts in the brackets of a structured reference's item and the separators between
// them: "[#All],[A]:[B]" gives "#All" ',' "A" ':' "B". A "'" escapes the character after it.
// Nothing when the item has another form.
std::optional<std::vector<std::string>> ItemParts(std::string_view inner) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < inner.size()) {
    if (!parts.empty()) {
      if (inner[i] != ',' && inner[i] != ':') return std::nullopt;
      parts.emplace_back(1, inner[i++]);
    }
    if (i >= inner.size() || inner[i] != '[') return std::nullopt;
    std::string text;
    for (++i; i < inner.size() && inner[i] != ']'; ++i) {
      // A "'" takes the next character literally, so "[A']B]" reads as the column "A]B". A
      // trailing "'" at the end is kept as it stands.
      if (inner[i] == '\'' && i + 1 < inner.size()) ++i;
      text += inner[i];
    }
    // If the input ended before a closing "]", the whole item is refused.
    if (i >= inner.size()) return std::nullopt;
    parts.push_back(std::move(text));
    ++i;
  }
  return parts;
}

}  // namespace

std::optional<CellArea> NamedRanges::TablePart(const Table& table, std::string_view item) {
  std::vector<std::string> parts;
  if (item.size() >= 2 && item.front() == '[' && item.back() == ']') {
    const std::string_view inner = item.substr(1, item.size() - 2);
    // "[[...]...]" holds several bracketed parts, while "[Name]" or "[#All]" is a single part;
    // "[]" leaves no parts, which means the data rows.
    if (inner.starts_with('[')) {
      const std::optional<std::vector<std::string>> read = ItemParts(inner);
      if (!read) return std::nullopt;
      parts = *read;
    } else if (!inner.empty()) {
      parts.emplace_back(inner);
    }
  } else if (!item.empty()) {
    return std::nullopt;
  }
  // At most one kind of rows, or two neighbouring ones, first; then at most one column or
  // run of columns.
  std::string rows = "#Data";
  std::size_t k = 0;
  // For example, {"#Headers", ",", "#Data", ",", "A"} takes the two row kinds and leaves k at "A".
  // A lone row kind followed by anything other than "," is refused.
  if (k < parts.size() && parts[k].starts_with('#')) {
    rows = parts[k++];
    if (k + 1 < parts.size() && parts[k] == "," && parts[k + 1].starts_with('#')) {
      rows += "," + parts[k + 1];
      k += 2;
    }
    if (k < parts.size() && parts[k++] != ",") return std::nullopt;
  }
  CellArea area = table.area;
  if (k < parts.size()) {
    const auto columnAt = [&](const std::string& name) -> std::optional<int> {
      for (std::size_t c = 0; c < table.columns.size(); ++c) {
        // Columns count from the table's first column, so in a table starting at column 3, its
        // second column is column 4.
        if (SameText(table.columns[c], name)) return table.area.col1 + static_cast<int>(c);
      }
      return std::nullopt;
    };
    const std::optional<int> first = columnAt(parts[k]);
    const bool run = k + 2 < parts.size() && parts[k + 1] == ":";
    const std::optional<int> last = run ? columnAt(parts[k + 2]) : first;
    // Any parts left over after one column or one run, such as a third column, refuse the whole
    // item.
    if (!first || !last || k + (run ? 3 : 1) != parts.size()) return std::nullopt;
    area.col1 = std::min(*first, *last), area.col2 = std::max(*first, *last);
  }
  if (SameText(rows, "#Data")) {
    // Example: a table over rows 1 to 10 with one header row and one totals row has data in rows 2
    // to 9.
    area.row1 += table.headerRows, area.row2 -= table.totalsRows;
  } else if (SameText(rows, "#Headers")) {
    if (table.headerRows == 0) return std::nullopt;
    // Both #Headers and #Totals resolve to a single row, even when the count attribute says more
    // than one.
    area.row2 = area.row1;
  } else if (SameText(rows, "#Totals")) {
    if (table.totalsRows == 0) return std::nullopt;
    area.row1 = area.row2;
  } else if (SameText(rows, "#Headers,#Data")) {
    if (table.headerRows == 0) return std::nullopt;
    area.row2 -= table.totalsRows;
  } else if (SameText(rows, "#Data,#Totals")) {
    area.row1 += table.headerRows;
  } else if (!SameText(rows, "#All")) {
    return std::nullopt;
  }
  // A table with no data rows between its header and totals leaves nothing to name.
  if (area.row1 > area.row2) return std::nullopt;
  return area;
}

SoleRef NamedRanges::TableRef(const CellArea& area) const {
  FormulaRef ref;
  ref.kind = FormulaRef::Kind::Area;
  ref.row1 = area.row1, ref.row2 = area.row2, ref.col1 = area.col1, ref.col2 = area.col2;
  // Table parts are fixed places, so every edge is absolute.
  ref.absRow1 = ref.absRow2 = ref.absCol1 = ref.absCol2 = true;
  return SoleRef{FTableSheet, ref};
}

std::optional<SoleRef> NamedRanges::FindTable(std::string_view name, std::string_view item) const {
  for (const Table& table : FTables) {
    if (!SameText(table.name, name)) continue;
    const std::optional<CellArea> area = TablePart(table, item);
    // Only the first table with a matching name is tried; an unreadable item ends the search
    // rather than trying a later table.
    if (!area) return std::nullopt;
    return TableRef(*area);
  }
  return std::nullopt;
}

std::optional<std::string> NamedRanges::FormulaOf(std::string_view text, std::string_view ownSheet) const {
  const Name* name = NameIn(text, ownSheet);
  return name ? std::optional<std::string>(name->text) : std::nullopt;
}

std::optional<SoleRef> NamedRanges::TableAround(std::string_view text) const {
  const std::size_t bracket = text.find('[');
  if (bracket == std::string_view::npos) return std::nullopt;
  for (const Table& table : FTables) {
    // The whole area is returned, header and totals rows included, whatever the brackets hold.
    if (SameText(table.name, text.substr(0, bracket))) return TableRef(table.area);
  }
  return std::nullopt;
}

const NamedRanges::Name* NamedRanges::FindName(std::string_view qualifier, std::string_view word,
                                               std::string_view ownSheet) const {
  // With no qualifier, the using sheet decides the scope. A qualifier naming no known sheet leaves
  // only workbook-level names to match.
  const std::optional<std::size_t> scope = TabOf(qualifier.empty() ? ownSheet : qualifier);
  const Name* found = nullptr;
  for (const Name& name : FNames) {
    if (!SameText(name.name, word)) continue;
    // A name scoped to the sheet returns at once. Otherwise the first workbook-level name with the
    // same word is kept as the fallback.
    if (scope && name.tab == scope) return &name;
    if (!name.tab && !found) found = &name;
  }
  return found;
}

const NamedRanges::Name* NamedRanges::NameIn(std::string_view text, std::string_view ownSheet) const {
  // A name, or a sheet's name: "Scores", "Class!Scores", "'Class 2'!Scores".
  const std::size_t bang = text.rfind('!');
  std::string qualifier;
  std::string_view word = text;
  if (bang != std::string_view::npos) {
    const std::string_view written = text.substr(0, bang);
    word = text.substr(bang + 1);
    // Inside quotes, the sheet name is unquoted by UnquoteSheetName; an unquoted qualifier is
    // taken as written.
    if (written.size() >= 2 && written.front() == '\'' && written.back() == '\'') {
      qualifier = UnquoteSheetName(written.substr(1, written.size() - 2));
    } else {
      qualifier = written;
    }
    // A bare "!Scores" names no sheet and is refused rather than read as a workbook-level name.
    if (qualifier.empty()) return nullptr;
  }
  // Only letters, digits, "_", "." and "\" are allowed, plus any byte of a multi-byte UTF-8
  // character. A word holding an operator or a space is therefore no name.
  for (char c : word) {
    const bool nameChar = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '.' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
    if (!nameChar) return nullptr;
  }
  if (word.empty()) return nullptr;
  return FindName(qualifier, word, ownSheet);
}

std::optional<SoleRef> NamedRanges::Find(std::string_view text, std::string_view ownSheet) const {
  const std::size_t bracket = text.find('[');
  if (bracket != std::string_view::npos) return FindTable(text.substr(0, bracket), text.substr(bracket));
  // A table name alone means its data rows, and it shadows a defined name of the same word.
  if (std::optional<SoleRef> table = FindTable(text, {})) return table;
  const Name* name = NameIn(text, ownSheet);
  if (!name) return std::nullopt;
  // A sheet-local name's reference reads against its own sheet when it names none.
  const std::optional<SoleRef> ref =
      ReadSoleReference(name->text, name->tab ? std::string_view(FTabs[*name->tab]) : std::string_view());
  // Relative references are refused, since their place depends on the cell that uses them.
  if (!ref || IsRelative(ref->ref)) return std::nullopt;
  return ref;
}

bool NamedRanges::RelativeNameMayLieOn(std::string_view text, std::string_view ownSheet, std::string_view sheet) const {
  if (FindTable(text, {})) return false;
  const Name* name = NameIn(text, ownSheet);
  if (!name) return false;
  // No default sheet is given here, so an empty `ref->sheet` means the name's formula wrote no
  // sheet.
  const std::optional<SoleRef> ref = ReadSoleReference(name->text, {});
  if (!ref || !IsRelative(ref->ref)) return false;
  // A written sheet alone decides where the cells lie.
  if (!ref->sheet.empty()) return SameText(ref->sheet, sheet);
  // Without a sheet the reference reads as the using cell's sheet; a sheet's own name is
  // mostly used there.
  return ownSheet.empty() || SameText(ownSheet, sheet) || (name->tab && SameText(FTabs[*name->tab], sheet));
}

}  // namespace xlsx

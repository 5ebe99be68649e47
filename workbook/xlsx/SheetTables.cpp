/*
 * Edits the table parts related to a sheet. Each function parses every table part RelatedParts
 * gives for the sheet (the ones in `current` taking the place of the stored ones), edits its tree,
 * and writes back only the parts that changed, keyed by part name. ShiftedTables moves or widens
 * tables for a cell insertion and collects the header cells the new columns need; TableHeaders
 * lists every header cell with its column's name; RenameTableColumn keeps column names unique
 * without regard to case; TablesWithRewrittenFormulas only moves column formulas, for tables of
 * other sheets.
 */
#include "workbook/xlsx/SheetTables.h"

#include <algorithm>
#include <optional>
#include <set>

#include "platform/Text.h"
#include "workbook/Workbook.h"
#include "workbook/xlsx/AutoFilters.h"
#include "workbook/xlsx/CellShift.h"
#include "workbook/xlsx/ExcelEscapes.h"
#include "workbook/xlsx/RelatedParts.h"
#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

namespace {

// The formulas a table keeps for its columns: the one each new row's cell gets, and the
// total's.
bool RewriteColumnFormulas(pugi::xml_node table, std::string_view sheetName, const FormulaMove& move) {
  // Every calculatedColumnFormula and totalsRowFormula below the table is moved with the sheet's
  // name; true when any text changed.
  bool changed = false;
  for (const char* element : {"calculatedColumnFormula", "totalsRowFormula"}) {
    ForEachDescendant(table, element, [&](pugi::xml_node formula) {
      const std::string text = ElementText(formula);
      const std::string rewritten = move(text, sheetName);
      if (rewritten == text) return;
      SetElementText(formula, rewritten);
      changed = true;
    });
  }
  return changed;
}

// `base` followed by the first number from `first` that makes a name no column of the table
// has (case ignored, as in names), or `base` itself when `first` is 0 and it is free.
std::string FreeColumnName(std::set<std::string>& taken, const std::string& base, int first) {
  // The set holds lowered names and insert both tests and reserves, so repeated calls give
  // distinct names. With base "Column", first 1 and "column1" taken, the result is "Column2"; with
  // first 0 and "Total" taken, "Total2".
  if (first == 0 && taken.insert(LowerAscii(base)).second) return base;
  for (int n = first == 0 ? 2 : first;; ++n) {
    const std::string name = base + std::to_string(n);
    if (taken.insert(LowerAscii(name)).second) return name;
  }
}

// The names the table's columns have, but the one of `except`.
std::set<std::string> ColumnNames(pugi::xml_node columns, pugi::xml_node except = {}) {
  // Names are stored lowered, as FreeColumnName compares them; the default `except` is a null
  // node, which matches no column.
  std::set<std::string> names;
  ForEachChild(columns, "tableColumn", [&](pugi::xml_node column) {
    if (column != except) names.insert(LowerAscii(column.attribute("name").value()));
  });
  return names;
}

// Adds the shift's columns to a table whose range was `before`, at their place among its
// columns; returns the header cells they need.
std::vector<TableHeader> AddColumns(pugi::xml_node table, const std::string& partName, const CellArea& before,
                                   const CellShift& shift) {
  pugi::xml_node columns = ChildByLocalName(table, "tableColumns");
  std::vector<pugi::xml_node> existing;
  std::set<std::string> names = ColumnNames(columns);
  unsigned maxId = 0;
  ForEachChild(columns, "tableColumn", [&](pugi::xml_node column) {
    existing.push_back(column);
    maxId = std::max(maxId, column.attribute("id").as_uint());
  });
  // The index of the existing column the new ones go before: a table from B (col1 2) with cells
  // inserted at D (col 4) gives 2, the table's third column.
  const std::size_t at = static_cast<std::size_t>(shift.Col() - before.col1);
  const std::string name = table.attribute("displayName").value();
  // One tableColumn per column of the range is required, so that `at` counts both columns of the
  // range and entries of `existing` alike.
  if (existing.size() != static_cast<std::size_t>(before.col2 - before.col1 + 1)) {
    throw EWorkbookError("Cannot insert cells inside the table \"" + name + "\" (" + AreaName(before) +
                         "): its columns do not match its range");
  }
  // A table without headerRowCount has a header row; only an explicit 0 means none, and then no
  // header cells are returned.
  const bool hasHeader = table.attribute("headerRowCount").as_int(1) != 0;
  // The new elements take the prefix tableColumns has, so they land in its namespace.
  const std::string prefix(PrefixOf(columns.name()));
  std::vector<TableHeader> headers;
  for (int k = 0; k < shift.Count(); ++k) {
    // Each new column goes before the same existing node, so the k-th new column ends up k places
    // right of the first, in order.
    pugi::xml_node column = columns.insert_child_before((prefix + "tableColumn").c_str(), existing[at]);
    // Ids continue after the largest id present, so they stay unique even when the existing ids
    // have gaps.
    const unsigned id = maxId + 1 + static_cast<unsigned>(k);
    column.append_attribute("id") = id;
    const std::string columnName = FreeColumnName(names, "Column", 1);
    column.append_attribute("name") = columnName.c_str();
    // A new column's header cell lies in the table's first row, at the column the new column
    // takes.
    if (hasHeader) headers.push_back({partName, name, id, before.row1, shift.Col() + k, columnName});
  }
  // The count grows by the new columns: a 4-column table widened by 2 gets count 6.
  columns.attribute("count").set_value(existing.size() + static_cast<std::size_t>(shift.Count()));
  return headers;
}

// Unlike SheetRanges, tables move by ShiftReferencedArea; an unparsable or unchanged ref is left
// as it is.
void ShiftRefAttribute(pugi::xml_node node, const CellShift& shift) {
  pugi::xml_attribute ref = node.attribute("ref");
  const std::optional<CellArea> before = ParseAreaName(ref.value());
  CellArea after = before.value_or(CellArea{});
  if (!before || shift.ShiftReferencedArea(after) != RefEdit::Changed) return;
  ref.set_value(AreaName(after).c_str());
  if (LocalName(node.name()) == "autoFilter") ShiftFilterColumns(node, *before, after, shift);
}

}  // namespace

ShiftedTableParts ShiftedTables(ZipPackage& package, const std::string& sheetPart, std::string_view sheetName,
                                const CellShift& shift, const FormulaMove& move,
                                const std::map<std::string, std::string>& current) {
  ShiftedTableParts result;
  for (const RelatedPart& part : RelatedParts(package, sheetPart, "table", current)) {
    pugi::xml_document doc;
    ParseXmlPart(doc, part.xml, part.name);
    pugi::xml_node table = doc.document_element();
    // Column formulas are moved for every table, whether or not its range moves.
    bool changed = RewriteColumnFormulas(table, sheetName, move);
    if (const std::optional<CellArea> parsed = ParseAreaName(table.attribute("ref").value())) {
      const CellArea& area = *parsed;
      const std::string name = table.attribute("displayName").value();
      // A straddle is checked before any shift, so a table cut by the insertion refuses it even if
      // it would also be pushed off.
      if (shift.StraddlesReferenced(area)) {
        throw EWorkbookError("Cannot insert cells in part of the rows of the table \"" + name + "\" (" +
                             AreaName(area) + ")");
      }
      // The shift works on a copy: `area` keeps the old range for messages and for AddColumns.
      CellArea moved = area;
      const RefEdit edit = shift.ShiftReferencedArea(moved);
      if (edit == RefEdit::Invalid) {
        throw EWorkbookError("Inserting cells would push the table \"" + name + "\" (" + AreaName(area) +
                             ") past the last column of the sheet");
      }
      if (edit == RefEdit::Changed) {
        // A changed range whose first column stayed put has grown, so the cells fall inside the
        // table and it gains columns; a table that moved keeps its columns.
        if (moved.col1 == area.col1) {
          const std::string_view type = table.attribute("tableType").value();
          // Only a table without tableType or with "worksheet" may gain columns.
          if (!type.empty() && type != "worksheet") {
            throw EWorkbookError("Cannot insert cells inside the table \"" + name + "\" (" + AreaName(area) +
                                 "): its columns are bound to a query or an XML map");
          }
          std::vector<TableHeader> headers = AddColumns(table, part.name, area, shift);
          // Two entries per grown table: its name, then its display name.
          result.grown.push_back(table.attribute("name").value());
          result.grown.push_back(name);
          result.headers.insert(result.headers.end(), headers.begin(), headers.end());
        }
        // The table's own ref moves, then the refs of the filter and sort elements within it, by
        // the same rule.
        ShiftRefAttribute(table, shift);
        for (const char* element : {"autoFilter", "sortState", "sortCondition"}) {
          ForEachDescendant(table, element, [&](pugi::xml_node node) { ShiftRefAttribute(node, shift); });
        }
        changed = true;
      }
    }
    // A throw anywhere above abandons `result`, so the parts rewritten for earlier tables are
    // never returned.
    if (changed) result.parts[part.name] = WriteXmlPart(doc);
  }
  return result;
}

std::vector<TableHeader> TableHeaders(ZipPackage& package, const std::string& sheetPart,
                                      const std::map<std::string, std::string>& current) {
  std::vector<TableHeader> headers;
  for (const RelatedPart& part : RelatedParts(package, sheetPart, "table", current)) {
    pugi::xml_document doc;
    ParseXmlPart(doc, part.xml, part.name);
    const pugi::xml_node table = doc.document_element();
    const std::optional<CellArea> area = ParseAreaName(table.attribute("ref").value());
    // Tables whose ref does not parse, or that have no header row, give no header cells.
    if (!area || table.attribute("headerRowCount").as_int(1) == 0) continue;
    int col = area->col1;
    // Columns take the range's columns left to right in document order, from its first column on.
    ForEachChild(ChildByLocalName(table, "tableColumns"), "tableColumn", [&](pugi::xml_node column) {
      headers.push_back({part.name, table.attribute("displayName").value(), column.attribute("id").as_uint(),
                         area->row1, col++, DecodeExcelEscapes(column.attribute("name").value())});
    });
  }
  return headers;
}

std::string RenameTableColumn(std::string& xml, const std::string& partName, unsigned columnId,
                              const std::string& text) {
  pugi::xml_document doc;
  ParseXmlPart(doc, xml, partName);
  const pugi::xml_node columns = ChildByLocalName(doc.document_element(), "tableColumns");
  pugi::xml_node column;
  ForEachChild(columns, "tableColumn", [&](pugi::xml_node c) {
    // When several columns share the id, the last one wins; when none has it, `column` stays a
    // null node.
    if (c.attribute("id").as_uint() == columnId) column = c;
  });
  const std::string current = column.attribute("name").value();
  // A column's name keeps line breaks and tabs as escapes: an attribute would lose them.
  std::string wanted = EncodeExcelEscapes(text);
  // For example "Sales\nQ1" becomes "Sales_x000a_Q1"; an escape holds neither character, so the
  // search goes on from the same place.
  for (const auto& [plain, escape] : {std::pair{'\n', "_x000a_"}, std::pair{'\t', "_x0009_"}}) {
    for (std::size_t at = wanted.find(plain); at != std::string::npos; at = wanted.find(plain, at)) {
      wanted.replace(at, 1, escape);
    }
  }
  // An unknown id, an empty text or the name the column has already leaves `xml` untouched and
  // returns the current name, decoded.
  if (!column || wanted.empty() || wanted == current) return DecodeExcelEscapes(current);
  // The column being renamed is left out of the taken names, so it never collides with itself.
  std::set<std::string> names = ColumnNames(columns, column);
  // First 0 keeps the wanted name when it is free; if another column is "Total", the text "total"
  // becomes "total2", since case is ignored.
  const std::string name = FreeColumnName(names, wanted, 0);
  column.attribute("name").set_value(name.c_str());
  // `xml` is rewritten only here, once the name has changed.
  xml = WriteXmlPart(doc);
  return DecodeExcelEscapes(name);
}

std::map<std::string, std::string> TablesWithRewrittenFormulas(ZipPackage& package, const std::string& sheetPart,
                                                               std::string_view sheetName, const FormulaMove& move,
                                                               const std::map<std::string, std::string>& current) {
  std::map<std::string, std::string> changed;
  // Only column formulas change here; ranges and columns of these tables stay as they are.
  for (const RelatedPart& part : RelatedParts(package, sheetPart, "table", current)) {
    pugi::xml_document doc;
    ParseXmlPart(doc, part.xml, part.name);
    if (RewriteColumnFormulas(doc.document_element(), sheetName, move)) changed[part.name] = WriteXmlPart(doc);
  }
  return changed;
}

}  // namespace xlsx

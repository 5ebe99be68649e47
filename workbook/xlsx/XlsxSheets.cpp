// The workbook's other sheets, as checking a saved copy reads them.

#include <algorithm>

#include "workbook/CellLimits.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace xlsx {

std::string XlsxWorkbook::SheetName(int tab) const {
  return tab >= 0 && tab < SheetCount() ? FSheets[static_cast<std::size_t>(tab)].name : std::string();
}

const WorksheetCells* XlsxWorkbook::SheetCellsOf(int tab) const {
  if (tab == ActiveTab()) return FSheet.get();
  if (tab < 0 || tab >= SheetCount()) return nullptr;
  const SheetEntry& sheet = FSheets[static_cast<std::size_t>(tab)];
  if (!sheet.isWorksheet || sheet.partName.empty()) return nullptr;
  if (const auto changed = FChangedSheets.find(sheet.partName); changed != FChangedSheets.end()) {
    return changed->second.get();
  }
  std::unique_ptr<WorksheetCells>& read = FReadSheets[sheet.partName];
  if (!read && FPackage->Has(sheet.partName)) {
    read = std::make_unique<WorksheetCells>(FPackage->Read(sheet.partName), sheet.partName, FPackage->Budget());
  }
  return read.get();
}

std::string XlsxWorkbook::CellTextOn(int tab, int row, int col) const {
  if (tab == ActiveTab()) return CellText(row, col);
  if (row < 1 || col < 1 || row > kMaxRows || col > kMaxCols) return {};
  const BudgetScope scope = Charging();
  const WorksheetCells* cells = SheetCellsOf(tab);
  return cells ? CellValueText(cells->ReadCell(row, col),
                               CellReading{FSharedStrings, FFormats, FDate1904, &cells->CellNamespaces()})
               : std::string();
}

// Only worksheet parts are written anew with cells in them: the active sheet's and those of
// the sheets whose formulas an insertion changed. The shared strings and styles, which the
// texts are read with, are copied as they are.
std::vector<int> XlsxWorkbook::RewrittenSheets() const {
  std::vector<int> tabs;
  if (!FChanged) return tabs;
  for (int tab = 0; tab < SheetCount(); ++tab) {
    const SheetEntry& sheet = FSheets[static_cast<std::size_t>(tab)];
    if (tab == ActiveTab() || (sheet.isWorksheet && FChangedSheets.count(sheet.partName))) tabs.push_back(tab);
  }
  return tabs;
}

void XlsxWorkbook::ForEachStoredCell(int tab, const std::function<bool(int row, int col)>& visit) const {
  const BudgetScope scope = Charging();
  const WorksheetCells* cells = SheetCellsOf(tab);
  if (!cells) return;
  cells->ForEachCellPosition(visit);
}

void XlsxWorkbook::StoredRow(int tab, int row, std::vector<StoredCell>& stored) const {
  stored.clear();
  // Called from within another workbook's walk: what this one reads is charged to its own budget.
  const BudgetScope scope = Charging();
  const WorksheetCells* cells = SheetCellsOf(tab);
  if (!cells) return;
  const CellReading reading{FSharedStrings, FFormats, FDate1904, &cells->CellNamespaces()};
  // Cells of the plain shape are read from the sheet's text, any other as its text, so that
  // no view lies in a copy parsed from it.
  if (UnprefixedIsSpreadsheet(cells->CellNamespaces()) &&
      cells->ForEachCellText(row, [&](int col, std::string_view text) {
        const std::optional<PlainCell> plain = ScanPlainCell(text);
        StoredCell& cell = stored.emplace_back();
        if (!plain || !ReadStoredCell(*plain, col, reading, cell))
          cell = StoredCell{col, 't', {}, 0, {}, false, CellValueText(cells->ReadCell(row, col), reading)};
      })) {
    return;
  }
  const std::vector<std::pair<int, pugi::xml_node>> nodes = cells->ReadRowCells(row);
  stored.reserve(nodes.size());
  for (const auto& [col, node] : nodes) stored.push_back(StoredCellOf(node, col, reading));
}

}  // namespace xlsx

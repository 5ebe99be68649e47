#include "workbook/xlsx/WorksheetCells.h"

#include <algorithm>
#include <optional>

#include "workbook/Workbook.h"
#include "workbook/xlsx/CellShift.h"
#include "workbook/xlsx/RepeatedAttributes.h"
#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

namespace {

std::optional<int> ParseNumber(std::string_view text, int max) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > max) return std::nullopt;
  return value;
}

bool HoldsContent(pugi::xml_node cell) {
  return ChildByLocalName(cell, "v") || ChildByLocalName(cell, "is") || ChildByLocalName(cell, "f");
}

bool HoldsSomething(pugi::xml_node cell) {
  const pugi::xml_attribute style = cell.attribute("s");
  return (style && std::string_view(style.value()) != "0") || HoldsContent(cell);
}

}  // namespace

WorksheetCells::WorksheetCells(const std::string& xml, const std::string& partName) {
  ParseXmlPart(FDoc, xml, partName);
  Index(partName);
}

void WorksheetCells::Index(const std::string& partName) {
  if (LocalName(Root().name()) != "worksheet") {
    throw EWorkbookError("The part " + partName + " is not a worksheet");
  }
  FSheetData = ChildByLocalName(Root(), "sheetData");
  if (!FSheetData) throw EWorkbookError("The worksheet " + partName + " has no cell data");
  FPrefix = std::string(PrefixOf(FSheetData.name()));
  const auto broken = [&](const std::string& what) {
    return EWorkbookError("The worksheet " + partName + " is damaged: " + what);
  };
  int lastRow = 0;
  ForEachChild(FSheetData, "row", [&](pugi::xml_node rowNode) {
    int row = lastRow + 1;
    if (pugi::xml_attribute r = rowNode.attribute("r")) {
      const std::optional<int> parsed = ParseNumber(r.value(), kMaxRows);
      if (!parsed) throw broken("row number \"" + std::string(r.value()) + "\"");
      row = *parsed;
    } else if (row > kMaxRows) {
      throw broken("too many rows");
    } else {
      rowNode.append_attribute("r") = row;
    }
    if (row <= lastRow) throw broken("rows out of order at row " + std::to_string(row));
    if (const char* name = RepeatedAttribute(rowNode)) {
      throw broken("the row " + std::to_string(row) + " carries the attribute \"" + name + "\" twice");
    }
    lastRow = row;
    RowEntry entry{row, rowNode, {}};
    int lastCol = 0;
    ForEachChild(rowNode, "c", [&](pugi::xml_node cell) {
      int col = lastCol + 1;
      if (pugi::xml_attribute r = cell.attribute("r")) {
        const std::optional<CellPos> pos = ParseCellName(r.value());
        if (!pos || pos->row != row) throw broken("cell position \"" + std::string(r.value()) + "\"");
        col = pos->col;
      } else if (col > kMaxCols) {
        throw broken("too many cells in row " + std::to_string(row));
      } else {
        cell.append_attribute("r") = CellName(row, col).c_str();
      }
      if (col <= lastCol) throw broken("cells out of order at " + CellName(row, col));
      if (const char* name = RepeatedAttribute(cell)) {
        throw broken("the cell " + CellName(row, col) + " carries the attribute \"" + name + "\" twice");
      }
      lastCol = col;
      entry.cells.push_back({col, cell});
    });
    FRows.push_back(std::move(entry));
  });
}

std::string WorksheetCells::Xml() const { return WriteXmlPart(FDoc); }

const WorksheetCells::RowEntry* WorksheetCells::FindRow(int row) const {
  const auto it = std::lower_bound(FRows.begin(), FRows.end(), row,
                                   [](const RowEntry& e, int r) { return e.row < r; });
  return it != FRows.end() && it->row == row ? &*it : nullptr;
}

pugi::xml_node WorksheetCells::FindCell(int row, int col) const {
  const RowEntry* entry = FindRow(row);
  if (!entry) return {};
  const auto it = std::lower_bound(entry->cells.begin(), entry->cells.end(), col,
                                   [](const CellEntry& e, int c) { return e.col < c; });
  return it != entry->cells.end() && it->col == col ? it->node : pugi::xml_node();
}

CellPos WorksheetCells::LastUsedCell() const {
  CellPos last;
  for (const RowEntry& row : FRows) {
    for (const CellEntry& cell : row.cells) {
      if (!HoldsSomething(cell.node)) continue;
      last.row = row.row;
      last.col = std::max(last.col, cell.col);
    }
  }
  return last;
}

pugi::xml_node WorksheetCells::AppendElement(pugi::xml_node parent, const char* localName) const {
  return parent.append_child((FPrefix + localName).c_str());
}

pugi::xml_node WorksheetCells::InsertElementBefore(pugi::xml_node parent, const char* localName,
                                                   pugi::xml_node before) const {
  if (!before) return AppendElement(parent, localName);
  return parent.insert_child_before((FPrefix + localName).c_str(), before);
}

int WorksheetCells::InheritedStyle(const RowEntry& row, int col) const {
  const std::string_view custom = row.node.attribute("customFormat").value();
  if ((custom == "1" || custom == "true") && row.node.attribute("s")) {
    return row.node.attribute("s").as_int();
  }
  int style = 0;
  ForEachChild(ChildByLocalName(Root(), "cols"), "col", [&](pugi::xml_node c) {
    if (c.attribute("min").as_int() <= col && col <= c.attribute("max").as_int() &&
        c.attribute("style")) {
      style = c.attribute("style").as_int();
    }
  });
  return style;
}

pugi::xml_node WorksheetCells::CellForWriting(int row, int col) {
  auto rowIt = std::lower_bound(FRows.begin(), FRows.end(), row,
                                [](const RowEntry& e, int r) { return e.row < r; });
  if (rowIt == FRows.end() || rowIt->row != row) {
    pugi::xml_node node = InsertElementBefore(
        FSheetData, "row", rowIt == FRows.end() ? pugi::xml_node() : rowIt->node);
    node.append_attribute("r") = row;
    rowIt = FRows.insert(rowIt, RowEntry{row, node, {}});
  }
  auto cellIt = std::lower_bound(rowIt->cells.begin(), rowIt->cells.end(), col,
                                 [](const CellEntry& e, int c) { return e.col < c; });
  if (cellIt != rowIt->cells.end() && cellIt->col == col) return cellIt->node;

  const int style = InheritedStyle(*rowIt, col);
  const pugi::xml_node before = cellIt != rowIt->cells.end() ? cellIt->node
                                                             : ChildByLocalName(rowIt->node, "extLst");
  pugi::xml_node cell = InsertElementBefore(rowIt->node, "c", before);
  cell.append_attribute("r") = CellName(row, col).c_str();
  if (style > 0) cell.append_attribute("s") = style;
  rowIt->cells.insert(cellIt, CellEntry{col, cell});
  UpdateSpans(*rowIt);
  const CellPos added{row, col};
  UpdateDimension(&added);
  return cell;
}

void WorksheetCells::UpdateSpans(const RowEntry& row) {
  pugi::xml_attribute spans = row.node.attribute("spans");
  if (!spans || row.cells.empty()) return;
  spans.set_value((std::to_string(row.cells.front().col) + ":" +
                   std::to_string(row.cells.back().col)).c_str());
}

void WorksheetCells::UpdateDimension(const CellPos* added) {
  pugi::xml_node dimension = ChildByLocalName(Root(), "dimension");
  if (!dimension) return;
  pugi::xml_attribute ref = dimension.attribute("ref");
  if (!ref) ref = dimension.append_attribute("ref");
  std::optional<CellArea> area;
  if (added) area = ParseAreaName(ref.value());
  if (area) {
    area->row1 = std::min(area->row1, added->row), area->col1 = std::min(area->col1, added->col);
    area->row2 = std::max(area->row2, added->row), area->col2 = std::max(area->col2, added->col);
  } else {
    ForEachCell([&](int row, int col, pugi::xml_node) {
      if (!area) area = CellArea{row, col, row, col};
      area->row1 = std::min(area->row1, row), area->col1 = std::min(area->col1, col);
      area->row2 = std::max(area->row2, row), area->col2 = std::max(area->col2, col);
    });
  }
  ref.set_value(area ? AreaName(*area).c_str() : "A1");
}

// An empty cell pushed past the last column is dropped, as spreadsheet programs drop the
// formats of the cells they push off; a cell with content refuses the insertion.
void WorksheetCells::CheckShiftFits(const CellShift& shift) const {
  for (const RowEntry& row : FRows) {
    for (auto cell = row.cells.rbegin(); cell != row.cells.rend(); ++cell) {
      if (!shift.MovesCell(row.row, cell->col) || cell->col + shift.Count() <= kMaxCols) break;
      if (HoldsContent(cell->node)) {
        throw EWorkbookError("Inserting cells would push " + CellName(row.row, cell->col) +
                             " past the last column of the sheet");
      }
    }
  }
}

void WorksheetCells::MoveCells(const CellShift& shift) {
  for (RowEntry& row : FRows) {
    bool moved = false;
    for (CellEntry& cell : row.cells) {
      if (!shift.MovesCell(row.row, cell.col)) continue;
      cell.col += shift.Count();
      moved = true;
      if (cell.col > kMaxCols) {
        row.node.remove_child(cell.node);
        cell.node = {};
      } else {
        cell.node.attribute("r").set_value(CellName(row.row, cell.col).c_str());
      }
    }
    if (!moved) continue;
    std::erase_if(row.cells, [](const CellEntry& cell) { return !cell.node; });
    UpdateSpans(row);
  }
  UpdateDimension(nullptr);
}

}  // namespace xlsx

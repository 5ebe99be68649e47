/*
 * Holds one worksheet's XML and gives access to its cells in one of two modes. The constructor
 * first tries to index the rows as byte spans of the text: each row is parsed alone from a scratch
 * copy, and the offsets of rows and cells are recorded, so a later read reparses only the row or
 * cell it needs into FScratch. When indexing fails, or when a call needs to change or search the
 * tree, Parse builds a full tree in place over FText and replaces the index with RowEntry lists.
 * Memory both modes take is charged to the MemoryBudget through Hold and refunded by ReleaseHeld.
 * A node ReadCell or ReadRowCells returns lies in the scratch document, which the next read
 * replaces.
 */
#include "workbook/xlsx/WorksheetCells.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include "workbook/Workbook.h"
#include "workbook/xlsx/CellShift.h"
#include "workbook/xlsx/RepeatedAttributes.h"
#include "workbook/xlsx/SheetColumns.h"
#include "workbook/xlsx/SheetLayout.h"
#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

namespace {

// At most 9 digits, so value * 10 cannot overflow an int; only plain decimal digits pass, and the
// value must lie in 1..max, so "0", "+5" and "" give nothing.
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

// A value, an inline string or a formula counts as content; a style alone does not.
bool HoldsContent(pugi::xml_node cell) {
  for (pugi::xml_node child = cell.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = LocalName(child.name());
    if (name == "v" || name == "is" || name == "f") return true;
  }
  return false;
}

// A cell counts as used when it has content or a style attribute other than "0".
bool HoldsSomething(pugi::xml_node cell) {
  const pugi::xml_attribute style = cell.attribute("s");
  return (style && std::string_view(style.value()) != "0") || HoldsContent(cell);
}

// The error is built, not thrown: callers throw it.
EWorkbookError Broken(const std::string& partName, const std::string& what) {
  return EWorkbookError("The worksheet " + partName + " is damaged: " + what);
}

}  // namespace

WorksheetCells::WorksheetCells(std::string xml, const std::string& partName, MemoryBudget& budget)
    : FPartName(partName), FBudget(budget), FText(std::move(xml)) {
  bool indexed = false;
  // An EWorkbookError from indexing is dropped so that Parse below runs and reports the fault;
  // anything else gives back the index's charge and leaves.
  try {
    indexed = IndexRows();
  } catch (const EWorkbookError&) {
    // Parsing whole reports the first fault in the order of the text; a row index beyond
    // the budget may still leave room for the tree.
  } catch (...) {
    ReleaseHeld();
    throw;
  }
  // A sheet that indexed needs no tree; it is built later only if a call asks for it.
  if (indexed) return;
  try {
    Parse();
  } catch (...) {
    // No destructor runs for a sheet refused here: what its index charged goes back now.
    ReleaseHeld();
    throw;
  }
}

WorksheetCells::~WorksheetCells() { ReleaseHeld(); }

void WorksheetCells::Hold(std::uint64_t bytes) const {
  // The budget is charged before FHeld grows: a charge that throws is never counted, so only what
  // was charged is refunded.
  FBudget.Charge(bytes, FPartName);
  FHeld += bytes;
}

void WorksheetCells::ReleaseHeld() const {
  // FHeld goes back to 0, so a second release (Parse, then the destructor) refunds nothing twice.
  FBudget.Refund(FHeld);
  FHeld = 0;
}

namespace {

// parse_full keeps every kind of node and parse_ws_pcdata keeps whitespace-only text, as the
// written part needs them; fragment parsing lets a row or a cell be parsed without a document
// around it.
constexpr unsigned kParseOptions = pugi::parse_full | pugi::parse_ws_pcdata;
constexpr unsigned kRowParseOptions = kParseOptions | pugi::parse_fragment;

// What the heap takes beyond the bytes of each block it gives.
constexpr std::uint64_t kBlockOverhead = 16;
// A copy worth avoiding.
constexpr std::size_t kLargeCopy = 1 << 20;

}  // namespace

// A row without r takes the number after the previous row: after row 4 it is row 5. The tree
// writes that number in; the index cannot change the text, so it reports nothing and indexing
// gives up.
std::optional<int> WorksheetCells::RowPosition(pugi::xml_node rowNode, int lastRow, bool addMissing) const {
  const std::string& partName = FPartName;
  int row = lastRow + 1;
  if (pugi::xml_attribute r = rowNode.attribute("r")) {
    const std::optional<int> parsed = ParseNumber(r.value(), kMaxRows);
    if (!parsed) throw Broken(partName, "row number \"" + std::string(r.value()) + "\"");
    row = *parsed;
  } else if (row > kMaxRows) {
    throw Broken(partName, "too many rows");
  } else if (addMissing) {
    rowNode.append_attribute("r") = row;
  } else {
    return std::nullopt;
  }
  // Rows must strictly increase, which keeps both FRows and FRowSpans sorted for their binary
  // searches.
  if (row <= lastRow) throw Broken(partName, "rows out of order at row " + std::to_string(row));
  if (const char* name = RepeatedAttribute(rowNode)) {
    throw Broken(partName, "the row " + std::to_string(row) + " carries the attribute \"" + name + "\" twice");
  }
  return row;
}

// Same rules as RowPosition for the cells of one row: a cell's r must name this row, columns
// strictly increase, and a missing r either is written in or stops the row as incomplete.
bool WorksheetCells::IndexCells(pugi::xml_node rowNode, int row, bool addMissing,
                                std::vector<CellEntry>& cells) const {
  const std::string& partName = FPartName;
  cells.clear();
  int lastCol = 0;
  bool complete = true;
  ForEachChild(rowNode, "c", [&](pugi::xml_node cell) {
    // Once incomplete, the remaining cells are skipped; the caller drops the index.
    if (!complete) return;
    int col = lastCol + 1;
    if (pugi::xml_attribute r = cell.attribute("r")) {
      const std::optional<CellPos> pos = ParseCellName(r.value());
      if (!pos || pos->row != row) throw Broken(partName, "cell position \"" + std::string(r.value()) + "\"");
      col = pos->col;
    } else if (col > kMaxCols) {
      throw Broken(partName, "too many cells in row " + std::to_string(row));
    } else if (addMissing) {
      cell.append_attribute("r") = CellName(row, col).c_str();
    } else {
      complete = false;
      return;
    }
    if (col <= lastCol) throw Broken(partName, "cells out of order at " + CellName(row, col));
    if (const char* name = RepeatedAttribute(cell)) {
      throw Broken(partName, "the cell " + CellName(row, col) + " carries the attribute \"" + name + "\" twice");
    }
    lastCol = col;
    cells.push_back({col, cell});
  });
  return complete;
}

bool WorksheetCells::IndexRows() {
  // A NUL ends the text for the parser: the end of a piece parsed alone, where the whole
  // text goes on, so that a piece may be taken that the whole text is not.
  if (FText.find('\0') != std::string::npos) return false;
  // A text the scan cannot lay out as rows is parsed whole.
  const std::optional<SheetLayout> layout = ScanSheetLayout(FText);
  if (!layout) return false;
  // The text around the rows is parsed from a copy. When that is large and longer than the
  // rows, the copy costs more than the rows' tree would: the text is then parsed whole, and
  // held once.
  const std::size_t rowsText = layout->sheetData.end - layout->sheetData.begin;
  const std::size_t around = FText.size() - rowsText;
  // For example 3 MiB around 2 MiB of rows is parsed whole; 3 MiB around 10 MiB of rows is
  // indexed.
  if (around > rowsText && around > kLargeCopy) return false;
  {
    // The shell's copy is charged only while ShellIsWorksheet holds it; the charge ends with this
    // block.
    const TransientCharge shellCopy(FBudget, around, FPartName);
    if (!ShellIsWorksheet(*layout)) return false;
  }
  std::uint64_t longestRow = 0;
  for (const TextSpan& span : layout->rows) longestRow = std::max<std::uint64_t>(longestRow, span.end - span.begin);
  // A row's size and its cells' offsets are kept as 32-bit numbers, so a longer row cannot be
  // indexed.
  if (longestRow > UINT32_MAX) return false;
  // The index; a copy of a row or a cell to parse it from; the texts a cell's read makes
  // from it (the cell's text, then decoded), at most as long as its row. Checking an
  // export's copy holds the text one workbook read while the other reads: the other's
  // copy covers it.
  Hold(layout->rows.size() * sizeof(RowSpan) + layout->rowChildren * sizeof(CellSpan) + 3 * longestRow);
  FRowSpans.reserve(layout->rows.size());
  FCellSpans.reserve(layout->rowChildren);
  std::vector<CellEntry> cells;
  CellPos last;
  int lastRow = 0;
  for (const TextSpan& span : layout->rows) {
    // Every return of false below leaves the index's charge held; Parse, which the constructor
    // calls next, refunds it.
    if (!ParseCopy(span.begin, span.end - span.begin)) return false;
    // The row alone, and nothing after it: what a whole parse would find there.
    const pugi::xml_node rowNode = FScratch.first_child();
    // A namespace declared on the row would have to be known when the row is parsed alone again,
    // so such rows are refused.
    if (rowNode.next_sibling() || LocalName(rowNode.name()) != "row" || DeclaresNamespaces(rowNode)) return false;
    const std::optional<int> row = RowPosition(rowNode, lastRow, false);
    if (!row || !IndexCells(rowNode, *row, false, cells)) return false;
    lastRow = *row;
    // firstCell is where this row's cells start in FCellSpans; the next row's firstCell is where
    // they end.
    FRowSpans.push_back({span.begin, static_cast<std::uint32_t>(span.end - span.begin), *row, FCellSpans.size()});
    for (const CellEntry& cell : cells) {
      // In a text parsed in place, an element's name lies right after its "<".
      const std::size_t offset = static_cast<std::size_t>(cell.node.name() - FScratchText.data()) - 1;
      // The offset must point at the cell's "<" in the original text too, or a later cell read
      // would take the wrong bytes.
      if (offset >= FScratchText.size() || FText[span.begin + offset] != '<') return false;
      FCellSpans.push_back({static_cast<std::uint32_t>(offset), cell.col});
      if (!HoldsSomething(cell.node)) continue;
      // Rows come in increasing order, so the row ends as the last one with something in it, while
      // the column is the largest over all rows.
      last.row = *row;
      last.col = std::max(last.col, cell.col);
    }
  }
  FLastUsed = last;
  // The scratch tree and its text are emptied once indexing is done; reads fill them again.
  FScratch.reset();
  FScratchText = std::string();
  return true;
}

bool WorksheetCells::ShellIsWorksheet(const SheetLayout& layout) {
  std::string shell;
  // The shell is the whole text with the span of sheetData's rows cut out.
  shell.reserve(FText.size() - (layout.sheetData.end - layout.sheetData.begin));
  shell.append(FText, 0, layout.sheetData.begin).append(FText, layout.sheetData.end);
  pugi::xml_document doc;
  const pugi::xml_parse_result result =
      doc.load_buffer_inplace(shell.data(), shell.size(), kParseOptions, pugi::encoding_auto);
  if (result.status == pugi::status_out_of_memory) throw TooLargeForBudget(FPartName);
  // The rows are parsed alone as UTF-8, so the shell must be UTF-8 too.
  if (!result || result.encoding != pugi::encoding_utf8) return false;
  const pugi::xml_node root = doc.document_element();
  const pugi::xml_node sheetData = ChildByLocalName(root, "sheetData");
  // Parsed in place, the element's name lies right after the "<" the scan found. A namespace
  // declared on sheetData would not reach the rows parsed alone.
  if (LocalName(root.name()) != "worksheet" || !sheetData ||
      sheetData.name() != shell.data() + layout.sheetDataTag + 1 || DeclaresNamespaces(sheetData)) {
    return false;
  }
  // The root's namespace declarations are kept beside the index.
  FRootNamespaces = DeclarationsOf(root);
  return true;
}

bool WorksheetCells::ParseCopy(std::uint64_t begin, std::uint64_t size) const {
  // Parsing in place writes into the buffer, so a row is parsed from a copy and FText stays
  // intact.
  FScratchText.assign(FText, begin, size);
  const pugi::xml_parse_result result =
      FScratch.load_buffer_inplace(FScratchText.data(), FScratchText.size(), kRowParseOptions, pugi::encoding_utf8);
  if (result.status == pugi::status_out_of_memory) throw TooLargeForBudget(FPartName);
  // Success also needs the piece to start with an element, the row or cell being read.
  return result && FScratch.first_child().type() == pugi::node_element;
}

void WorksheetCells::Parse() const {
  // Parse runs its work at most once; after it succeeds the tree stays.
  if (FParsed) return;
  ThrowIfBroken();
  // The tree takes the place of the row index, which goes first.
  FRowSpans = {};
  FCellSpans = {};
  FScratch.reset();
  FScratchText = {};
  FLastUsed.reset();
  ReleaseHeld();
  try {
    // The tree is built in place over FText itself, so from here on Xml writes the tree.
    ParseXmlPartInPlace(FDoc, FText, FPartName);
    Index();
  } catch (const EWorkbookError& error) {
    // The failure's message is kept in FBroken; FParsed stays false.
    FBroken = error.Message();
    throw;
  } catch (const std::bad_alloc&) {
    FBroken = "The worksheet " + FPartName + " could not be read: memory ran out while it was parsed";
    throw;
  }
  FParsed = true;
}

void WorksheetCells::Index() const {
  if (LocalName(FDoc.document_element().name()) != "worksheet") {
    throw EWorkbookError("The part " + FPartName + " is not a worksheet");
  }
  FSheetData = ChildByLocalName(FDoc.document_element(), "sheetData");
  if (!FSheetData) throw EWorkbookError("The worksheet " + FPartName + " has no cell data");
  FPrefix = std::string(PrefixOf(FSheetData.name()));
  std::size_t rows = 0;
  // Rows are counted first so FRows is reserved once and charged before it grows.
  ForEachChild(FSheetData, "row", [&](pugi::xml_node) { ++rows; });
  Hold(rows * sizeof(RowEntry));
  FRows.reserve(rows);
  int lastRow = 0;
  std::uint64_t longestText = 0;
  std::vector<CellEntry> cells;
  ForEachChild(FSheetData, "row", [&](pugi::xml_node rowNode) {
    // With addMissing set, RowPosition either returns a number or throws, so the dereference
    // always has a value.
    lastRow = *RowPosition(rowNode, lastRow, true);
    IndexCells(rowNode, lastRow, true, cells);
    // Each row's cells are held in their own block, charged with the heap's overhead.
    if (!cells.empty()) Hold(cells.size() * sizeof(CellEntry) + kBlockOverhead);
    for (const CellEntry& cell : cells) longestText = std::max(longestText, TextHeld(cell.node));
    // Sized to fit: a sheet may have a million rows.
    FRows.push_back(RowEntry{lastRow, rowNode, std::vector<CellEntry>(cells.begin(), cells.end())});
  });
  // Reading a cell makes its text, then decodes it.
  Hold(2 * longestText);
}

std::string WorksheetCells::Xml(HeldCharge* charge) const {
  ThrowIfBroken();
  // In index mode the text is returned as it is, and the charge counts one byte beyond its size.
  if (FParsed) return WriteXmlPart(FDoc, charge);
  if (charge) charge->Add(FText.size() + 1);
  return FText;
}

const WorksheetCells::RowEntry* WorksheetCells::FindRow(int row) const {
  // FRows is sorted by row, as Index and CellForWriting keep it, so a binary search finds the row.
  const auto it = std::lower_bound(FRows.begin(), FRows.end(), row,
                                   [](const RowEntry& e, int r) { return e.row < r; });
  return it != FRows.end() && it->row == row ? &*it : nullptr;
}

pugi::xml_node WorksheetCells::ReadCell(int row, int col) const {
  ThrowIfBroken();
  if (FParsed) return FindCell(row, col);
  // Index mode: the row is found among the spans, then the cell among that row's cell spans, both
  // by binary search.
  const auto span = std::lower_bound(FRowSpans.begin(), FRowSpans.end(), row,
                                     [](const RowSpan& e, int r) { return e.row < r; });
  if (span == FRowSpans.end() || span->row != row) return {};
  const auto first = FCellSpans.begin() + static_cast<std::ptrdiff_t>(span->firstCell);
  const auto end = span + 1 == FRowSpans.end() ? FCellSpans.end()
                                               : FCellSpans.begin() + static_cast<std::ptrdiff_t>(span[1].firstCell);
  const auto cell = std::lower_bound(first, end, col, [](const CellSpan& e, int c) { return e.col < c; });
  if (cell == end || cell->col != col) return {};
  // The cell runs to the next cell, or to the row's closing tag. Checked when the sheet was
  // opened.
  const std::string_view rowText = std::string_view(FText).substr(span->begin, span->size);
  // For `<row r="2"><c r="A2"/><c r="B2"/></row>` the cells start at 11 and 22: A2 runs from 11 to
  // 22, and B2 from 22 to the "<" of "</row>" at 33.
  const std::size_t cellEnd = cell + 1 != end ? cell[1].offset : rowText.rfind('<');
  // It parsed when the sheet was opened: a cell that cannot be read now is never empty.
  if (!ParseCopy(span->begin + cell->offset, cellEnd - cell->offset)) {
    throw Broken(FPartName, "the cell " + CellName(row, col) + " cannot be read again");
  }
  return FScratch.first_child();
}

std::vector<std::pair<int, pugi::xml_node>> WorksheetCells::ReadRowCells(int row) const {
  ThrowIfBroken();
  std::vector<std::pair<int, pugi::xml_node>> cells;
  if (FParsed) {
    if (const RowEntry* entry = FindRow(row)) {
      for (const CellEntry& cell : entry->cells) cells.emplace_back(cell.col, cell.node);
    }
    return cells;
  }
  const auto span = std::lower_bound(FRowSpans.begin(), FRowSpans.end(), row,
                                     [](const RowSpan& e, int r) { return e.row < r; });
  // An absent row, or one that no longer parses alone, gives no cells.
  if (span == FRowSpans.end() || span->row != row || !ParseCopy(span->begin, span->size)) return cells;
  auto cell = FCellSpans.begin() + static_cast<std::ptrdiff_t>(span->firstCell);
  const auto end = span + 1 == FRowSpans.end() ? FCellSpans.end()
                                               : FCellSpans.begin() + static_cast<std::ptrdiff_t>(span[1].firstCell);
  cells.reserve(static_cast<std::size_t>(end - cell));
  // The cells are the row's elements that lie where the index found them.
  for (pugi::xml_node child = FScratch.first_child().first_child(); child && cell != end; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (static_cast<std::size_t>(child.name() - FScratchText.data()) != cell->offset + 1) continue;
    cells.emplace_back(cell->col, child);
    ++cell;
  }
  return cells;
}

pugi::xml_node WorksheetCells::FindCell(int row, int col) const {
  ThrowIfBroken();
  // Finding a cell this way builds the tree, so the node returned belongs to it.
  Parse();
  const RowEntry* entry = FindRow(row);
  if (!entry) return {};
  const auto it = std::lower_bound(entry->cells.begin(), entry->cells.end(), col,
                                   [](const CellEntry& e, int c) { return e.col < c; });
  return it != entry->cells.end() && it->col == col ? it->node : pugi::xml_node();
}

CellPos WorksheetCells::LastUsedCell() const {
  ThrowIfBroken();
  // Index mode returns the cell found while indexing; the tree is searched anew, since writes may
  // have changed it. A styled A5 and a valued C2 give row 5, column 3.
  if (!FParsed) return *FLastUsed;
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
  Parse();
  // New elements take sheetData's prefix, so they share its namespace; the tree is built first if
  // need be.
  return parent.append_child((FPrefix + localName).c_str());
}

pugi::xml_node WorksheetCells::InsertElementBefore(pugi::xml_node parent, const char* localName,
                                                   pugi::xml_node before) const {
  // A null `before` appends at the end.
  if (!before) return AppendElement(parent, localName);
  return parent.insert_child_before((FPrefix + localName).c_str(), before);
}

int WorksheetCells::InheritedStyle(const RowEntry& row, int col) const {
  const std::string_view custom = row.node.attribute("customFormat").value();
  // A row's style applies only with customFormat set to "1" or "true" and an s attribute present.
  if ((custom == "1" || custom == "true") && row.node.attribute("s")) {
    return row.node.attribute("s").as_int();
  }
  int style = 0;
  // Otherwise the style of a col element covering the column, the last such element winning; 0
  // when none covers it.
  ForEachChild(ChildByLocalName(Root(), "cols"), "col", [&](pugi::xml_node c) {
    if (c.attribute("min").as_int() <= col && col <= c.attribute("max").as_int() &&
        c.attribute("style")) {
      style = c.attribute("style").as_int();
    }
  });
  return style;
}

pugi::xml_node WorksheetCells::CellForWriting(int row, int col) {
  Parse();
  auto rowIt = std::lower_bound(FRows.begin(), FRows.end(), row,
                                [](const RowEntry& e, int r) { return e.row < r; });
  // A missing row is inserted before the first row with a larger number, or at the end, and into
  // FRows at the same place, keeping both in order.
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
  // A new cell goes before the next cell to its right, else before the row's extLst, so extLst
  // stays last in the row.
  const pugi::xml_node before = cellIt != rowIt->cells.end() ? cellIt->node
                                                             : ChildByLocalName(rowIt->node, "extLst");
  pugi::xml_node cell = InsertElementBefore(rowIt->node, "c", before);
  cell.append_attribute("r") = CellName(row, col).c_str();
  // Style 0 is the default, so no s attribute is written for it.
  if (style > 0) cell.append_attribute("s") = style;
  rowIt->cells.insert(cellIt, CellEntry{col, cell});
  UpdateSpans(*rowIt);
  const CellPos added{row, col};
  UpdateDimension(&added);
  return cell;
}

void WorksheetCells::UpdateSpans(const RowEntry& row) {
  pugi::xml_attribute spans = row.node.attribute("spans");
  // Only a row that already has spans is updated, to "first:last" columns: cells in columns 2 and
  // 7 give "2:7".
  if (!spans || row.cells.empty()) return;
  spans.set_value((std::to_string(row.cells.front().col) + ":" +
                   std::to_string(row.cells.back().col)).c_str());
}

void WorksheetCells::UpdateDimension(const CellPos* added) {
  pugi::xml_node dimension = ChildByLocalName(Root(), "dimension");
  // Only a sheet that has a dimension element gets one updated.
  if (!dimension) return;
  pugi::xml_attribute ref = dimension.attribute("ref");
  if (!ref) ref = dimension.append_attribute("ref");
  std::optional<CellArea> area;
  if (added) area = ParseAreaName(ref.value());
  // One added cell widens the stored range: "B2:D4" with a cell at row 6, column 1 gives "A2:D6".
  // Without one, or when ref does not parse, the range is recomputed from all cells, and a sheet
  // with no cells gets "A1".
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
  Parse();
  for (const RowEntry& row : FRows) {
    // Cells are walked from the rightmost; cells are sorted by column, so once one would stay
    // within the sheet, the cells left of it would too.
    for (auto cell = row.cells.rbegin(); cell != row.cells.rend(); ++cell) {
      if (!shift.MovesCell(row.row, cell->col) || cell->col + shift.Count() <= kMaxCols) break;
      // Only content refuses; a cell with a style alone is dropped by MoveCells.
      if (HoldsContent(cell->node)) {
        throw EWorkbookError("Inserting cells would push " + CellName(row.row, cell->col) +
                             " past the last column of the sheet");
      }
    }
  }
}

void WorksheetCells::MoveCells(const CellShift& shift) {
  Parse();
  for (RowEntry& row : FRows) {
    bool moved = false;
    for (CellEntry& cell : row.cells) {
      if (!shift.MovesCell(row.row, cell.col)) continue;
      cell.col += shift.Count();
      moved = true;
      // A cell pushed past the last column is removed from the tree here whatever it holds;
      // refusing content is CheckShiftFits's task.
      if (cell.col > kMaxCols) {
        row.node.remove_child(cell.node);
        cell.node = {};
      } else {
        cell.node.attribute("r").set_value(CellName(row.row, cell.col).c_str());
      }
    }
    if (!moved) continue;
    // Removed cells, marked by their null node, leave the row's list only after the loop, so its
    // iterators stay valid while it runs.
    std::erase_if(row.cells, [](const CellEntry& cell) { return !cell.node; });
    UpdateSpans(row);
  }
  // The dimension is recomputed from all cells, since cells may have moved or gone.
  UpdateDimension(nullptr);
}

void WorksheetCells::MoveColumns(const ColumnInsertAt& insert) {
  Parse();
  // The callback charges the memory the moved column runs take to the sheet's budget.
  MoveColumnRuns(Root(), insert, [this](std::uint64_t bytes) { Hold(bytes); });
}

}  // namespace xlsx

#pragma once
// A worksheet part with an index of its rows and cells, for finding a cell by position,
// adding cells in order and moving cells to the right.
//
// A sheet is read from its text: its rows are found and checked when it is opened, and a
// row is parsed again when a cell of it is read, so reading holds no tree of every cell.
// The first use that may change the sheet parses the whole text in place into a tree,
// which every later use works on.
//
// The part's text is charged to the workbook's memory budget when the part is read, and its
// trees as pugixml builds them (see BudgetScope); what the sheet holds beyond them (its
// index, the copies it parses rows and cells from, room for the texts a cell read makes) is
// charged here before it is taken, and given back when the sheet goes.

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/ColumnRuns.h"
#include "workbook/xlsx/CellRef.h"
#include "workbook/xlsx/MemoryBudget.h"
#include "workbook/xlsx/XmlNamespaces.h"

namespace xlsx {

class CellShift;
struct SheetLayout;

class WorksheetCells {
 public:
  // Takes the part's text and indexes it. Raises EWorkbookError for a broken sheet: not
  // well-formed, no sheetData, a cell position outside the sheet, or rows or cells out of
  // order; and for one that would take more than is left of `budget`, which must outlive it.
  WorksheetCells(std::string xml, const std::string& partName, MemoryBudget& budget);
  ~WorksheetCells();
  WorksheetCells(const WorksheetCells&) = delete;
  WorksheetCells& operator=(const WorksheetCells&) = delete;

  pugi::xml_node Root() const {
    Parse();
    return FDoc.document_element();
  }
  // The part's text as it stands, charged to `charge`, when given, before it is made.
  std::string Xml(HeldCharge* charge = nullptr) const;

  // The <c> element at that position, or an empty node.
  pugi::xml_node FindCell(int row, int col) const;
  // The same for reading the cell only: until the sheet is parsed whole, a node of a copy
  // of the cell, valid until the next call.
  pugi::xml_node ReadCell(int row, int col) const;
  // The cells of a row, by column, for reading only: until the sheet is parsed whole, nodes
  // of a copy of the row, parsed once and valid until the next read of a row or a cell.
  std::vector<std::pair<int, pugi::xml_node>> ReadRowCells(int row) const;
  // Calls fn(col, text) with the text of each cell of a row, by column, from the sheet's
  // text (a cell runs to the next cell, or to its row's closing tag, as ReadCell takes it);
  // false, calling nothing, once the sheet is parsed whole.
  template <typename Fn>
  bool ForEachCellText(int row, Fn&& fn) const {
    ThrowIfBroken();
    if (FParsed) return false;
    // Rows are mostly read in order: the one after the row read last comes first.
    auto span = FRowSpans.begin() + static_cast<std::ptrdiff_t>(std::min(FNextRowSpan, FRowSpans.size()));
    if (span == FRowSpans.end() || span->row != row) {
      span = std::lower_bound(FRowSpans.begin(), FRowSpans.end(), row, [](const RowSpan& e, int r) { return e.row < r; });
    }
    if (span == FRowSpans.end() || span->row != row) return true;
    FNextRowSpan = static_cast<std::size_t>(span - FRowSpans.begin()) + 1;
    const auto first = FCellSpans.begin() + static_cast<std::ptrdiff_t>(span->firstCell);
    const auto end = span + 1 == FRowSpans.end() ? FCellSpans.end()
                                                 : FCellSpans.begin() + static_cast<std::ptrdiff_t>(span[1].firstCell);
    const std::string_view rowText = std::string_view(FText).substr(span->begin, span->size);
    for (auto cell = first; cell != end; ++cell) {
      const std::size_t cellEnd = cell + 1 != end ? cell[1].offset : rowText.rfind('<');
      fn(cell->col, rowText.substr(cell->offset, cellEnd - cell->offset));
    }
    return true;
  }
  // The namespace declarations that hold around such a copy: the root's (a sheet whose
  // sheetData or rows declare namespaces is parsed whole).
  const NamespaceDeclarations& CellNamespaces() const { return FRootNamespaces; }

  // The last row and column of a cell holding a value, a formula or a style (0 when none).
  CellPos LastUsedCell() const;

  // Calls fn(row, col, cellNode) for every cell, in order.
  template <typename Fn>
  void ForEachCell(Fn&& fn) const {
    Parse();
    for (const RowEntry& row : FRows) {
      for (const CellEntry& cell : row.cells) fn(row.row, cell.col, cell.node);
    }
  }

  // Calls fn(row, col) for every cell, in order, until it returns false. A sheet indexed row
  // by row is not parsed whole for it.
  template <typename Fn>
  void ForEachCellPosition(Fn&& fn) const {
    ThrowIfBroken();
    if (FParsed) {
      for (const RowEntry& row : FRows) {
        for (const CellEntry& cell : row.cells)
          if (!fn(row.row, cell.col)) return;
      }
      return;
    }
    for (std::size_t r = 0; r < FRowSpans.size(); ++r) {
      const std::size_t end = r + 1 < FRowSpans.size() ? FRowSpans[r + 1].firstCell : FCellSpans.size();
      for (std::size_t c = FRowSpans[r].firstCell; c < end; ++c)
        if (!fn(FRowSpans[r].row, FCellSpans[c].col)) return;
    }
  }

  // The cell at that position, created in order (with its row) when missing; a new cell
  // takes the style of its row or column, if either has one.
  pugi::xml_node CellForWriting(int row, int col);

  // A new child element of `parent`, named with the sheet's namespace prefix.
  pugi::xml_node AppendElement(pugi::xml_node parent, const char* localName) const;
  pugi::xml_node InsertElementBefore(pugi::xml_node parent, const char* localName,
                                     pugi::xml_node before) const;

  // Raises EWorkbookError when the shift would push a cell past the last column.
  void CheckShiftFits(const CellShift& shift) const;
  // Moves the cells: their positions, the rows' spans and the sheet's dimension.
  void MoveCells(const CellShift& shift);
  // Moves the properties of whole columns (widths, hidden, outline levels, styles) with an
  // insert of whole columns, as MoveColumnRuns does.
  void MoveColumns(const ColumnInsertAt& insert);

 private:
  struct CellEntry {
    int col;
    pugi::xml_node node;
  };
  struct RowEntry {
    int row;
    pugi::xml_node node;
    std::vector<CellEntry> cells;
  };

  // Until the text is parsed whole: where a row lies in it, its number and its first cell
  // in FCellSpans; where a cell lies in its row, and its column.
  struct RowSpan {
    std::uint64_t begin;
    std::uint32_t size;
    int row;
    std::uint64_t firstCell;
  };
  struct CellSpan {
    std::uint32_t offset;
    int col;
  };

  // The position a row states, or the one after `lastRow` when it states none (written
  // into it when `addMissing`, otherwise none is returned). Raises EWorkbookError for a
  // position outside the sheet or out of order.
  std::optional<int> RowPosition(pugi::xml_node rowNode, int lastRow, bool addMissing) const;
  // The same for the cells of a row, into `cells`; false when a cell states no position
  // and `addMissing` is not set.
  bool IndexCells(pugi::xml_node rowNode, int row, bool addMissing, std::vector<CellEntry>& cells) const;
  // Indexes the sheet from its text, row by row; false when the text must be parsed whole
  // (a layout the scan does not take, a row or cell without its position, or a fault,
  // which parsing whole then reports).
  bool IndexRows();
  // Whether the text around the rows, parsed alone, is a worksheet in UTF-8 whose first
  // sheetData is the one the scan found.
  bool ShellIsWorksheet(const SheetLayout& layout);
  // Parses a copy of a piece of the text (a row, a cell) into the scratch document; false
  // unless it is well-formed and starts with an element.
  bool ParseCopy(std::uint64_t begin, std::uint64_t size) const;
  // Charges the budget for memory the sheet takes until it goes or is parsed whole.
  void Hold(std::uint64_t bytes) const;
  void ReleaseHeld() const;
  // Parses the whole text in place into the tree (once) and indexes it.
  void Parse() const;
  void Index() const;
  const RowEntry* FindRow(int row) const;
  int InheritedStyle(const RowEntry& row, int col) const;
  static void UpdateSpans(const RowEntry& row);
  void UpdateDimension(const CellPos* added);

  std::string FPartName;
  MemoryBudget& FBudget;
  mutable std::uint64_t FHeld = 0;  // what Hold charged
  // The part's text; once parsed whole, the tree's names and values lie in it.
  mutable std::string FText;
  // Until the text is parsed whole: its rows and cells, the last used cell, and the piece
  // parsed last.
  mutable std::vector<RowSpan> FRowSpans;
  mutable std::vector<CellSpan> FCellSpans;
  mutable std::optional<CellPos> FLastUsed;
  mutable std::size_t FNextRowSpan = 0;  // after the row ForEachCellText read last
  NamespaceDeclarations FRootNamespaces;
  mutable std::string FScratchText;
  mutable pugi::xml_document FScratch;
  // Once parsed whole.
  void ThrowIfBroken() const {
    if (FBroken) throw EWorkbookError(*FBroken);
  }
  mutable bool FParsed = false;
  // Why a whole parse failed part way: the row index is gone and the text half parsed in
  // place, so every later read raises this rather than find no cells.
  mutable std::optional<std::string> FBroken;
  mutable pugi::xml_document FDoc;
  mutable pugi::xml_node FSheetData;
  mutable std::string FPrefix;  // namespace prefix of the sheet's elements, with its colon
  mutable std::vector<RowEntry> FRows;
};

}  // namespace xlsx

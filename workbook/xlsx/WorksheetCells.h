#pragma once
// A worksheet part held as an XML tree with an index of its rows and cells, for finding a
// cell by position, adding cells in order and moving cells to the right.

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "workbook/xlsx/CellRef.h"

namespace xlsx {

class CellShift;

class WorksheetCells {
 public:
  // Parses and indexes the part. Raises EWorkbookError for a broken sheet: no sheetData,
  // a cell position outside the sheet, or rows or cells out of order.
  WorksheetCells(const std::string& xml, const std::string& partName);
  WorksheetCells(const WorksheetCells&) = delete;
  WorksheetCells& operator=(const WorksheetCells&) = delete;

  pugi::xml_node Root() const { return FDoc.document_element(); }
  std::string Xml() const;

  // The <c> element at that position, or an empty node.
  pugi::xml_node FindCell(int row, int col) const;

  // The last row and column of a cell holding a value, a formula or a style (0 when none).
  CellPos LastUsedCell() const;

  // Calls fn(row, col, cellNode) for every cell, in order.
  template <typename Fn>
  void ForEachCell(Fn&& fn) const {
    for (const RowEntry& row : FRows) {
      for (const CellEntry& cell : row.cells) fn(row.row, cell.col, cell.node);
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

  void Index(const std::string& partName);
  const RowEntry* FindRow(int row) const;
  int InheritedStyle(const RowEntry& row, int col) const;
  static void UpdateSpans(const RowEntry& row);
  void UpdateDimension(const CellPos* added);

  pugi::xml_document FDoc;
  pugi::xml_node FSheetData;
  std::string FPrefix;  // namespace prefix of the sheet's elements, with its colon
  std::vector<RowEntry> FRows;
};

}  // namespace xlsx

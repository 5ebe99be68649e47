#pragma once
// The cell table of a worksheet substream, taken apart into cells and rows so that cells
// can be changed, added and moved, and written back with its ROW, DBCELL, INDEX and
// DIMENSIONS records made to match.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/CellRecords.h"

namespace xls {

// One cell: its record (one cell per record: MULRK and MULBLANK are split up on reading
// and joined again on writing) and the records that belong to it when it holds a formula
// (SHRFMLA, ARRAY or TABLE, then STRING with the cached text, and their CONTINUEs).
struct Cell {
  Record record;
  std::vector<Record> extra;

  uint16_t Row() const;
  uint16_t Col() const;
  uint16_t Xf() const;
  void SetPosition(uint16_t row, uint16_t col);
  CellContent Content() const;  // views into this cell
};

inline uint32_t CellKey(int row, int col) { return static_cast<uint32_t>(row) * kMaxCols + col; }

class SheetCells {
 public:
  // Takes the cell table out of a worksheet substream (BOF to EOF).
  explicit SheetCells(std::string_view substream);

  // Calls visit(Cell&) for every cell, row by row and within a row by column. A visit may
  // change a cell's column as long as the cells of its row keep their order.
  template <class Visit>
  void ForEachCell(Visit&& visit);
  template <class Visit>
  void ForEachCell(Visit&& visit) const;

  // The substream's other records, in order; the cell table is written before the record
  // at FCellTableAt.
  std::vector<Record>& Others() { return FOthers; }
  const std::vector<Record>& Others() const { return FOthers; }
  // Puts `records` in the place of the other record at `i`; the cell table stays between
  // the same records as before.
  void ReplaceOther(std::size_t i, std::vector<Record> records);

  // Removes the cells for which drop(const Cell&) holds.
  template <class Drop>
  void EraseCells(Drop&& drop);

  const Cell* Find(int row, int col) const;
  // The cells of a row (0-based), by column; nullptr for a row past the last one held.
  const std::vector<Cell>* CellsOfRow(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < FRows.size() ? &FRows[static_cast<std::size_t>(row)].cells : nullptr;
  }
  // Whether a cell in the rows and columns given (0-based, inclusive) holds a value: a cell
  // that only carries a format does not.
  bool HasValues(int firstRow, int lastRow, int firstCol, int lastCol) const;
  // Stores the cell at the position its record names, replacing the cell there.
  void Put(Cell cell);

  // The XF a new cell at (row, col) takes: its row's, else its column's, else the default.
  uint16_t DefaultXf(int row, int col, std::size_t xfCount) const;

  // Last used row and column, 1-based (0 when the sheet has no cells).
  int RowCount() const;
  int ColCount() const;
  void Changed() { FUsed.reset(); }

  // The substream's bytes. `pointers` receives the positions of 32-bit stream positions
  // in them (INDEX entries), whose values are relative to the substream's start.
  std::string Write(std::vector<uint32_t>& pointers) const;

 private:
  // One row of the cell table: its ROW record, when it has one, and its cells by column.
  struct Row {
    std::optional<Record> record;
    std::vector<Cell> cells;
  };
  struct Used {
    int rows = 0;
    int cols = 0;
  };
  const Used& UsedArea() const;
  Row& RowAt(uint16_t row);
  void AddTableRecord(uint16_t type, std::string_view body, Cell*& last);
  void OrderRows();
  std::size_t DefaultCellTablePosition() const;
  std::vector<uint16_t> TableRows() const;  // rows with a ROW record or a cell, ascending
  std::string Dimensions(const std::string& declared) const;  // a DIMENSIONS body
  void WriteCellTable(std::string& out, std::vector<uint32_t>& dbCells) const;

  std::vector<Record> FOthers;
  std::size_t FCellTableAt = 0;
  std::vector<Row> FRows;  // by row number; rows past the last used one are not held
  mutable std::optional<Used> FUsed;
};

template <class Visit>
void SheetCells::ForEachCell(Visit&& visit) {
  for (Row& row : FRows)
    for (Cell& cell : row.cells) visit(cell);
}

template <class Drop>
void SheetCells::EraseCells(Drop&& drop) {
  for (Row& row : FRows) std::erase_if(row.cells, drop);
  Changed();
}

template <class Visit>
void SheetCells::ForEachCell(Visit&& visit) const {
  for (const Row& row : FRows)
    for (const Cell& cell : row.cells) visit(cell);
}

}  // namespace xls

#pragma once
// The cell table of a worksheet substream, taken apart into cells and rows so that cells
// can be changed, added and moved, and written back with its ROW, DBCELL, INDEX and
// DIMENSIONS records made to match.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "workbook/xls/BiffRecords.h"

namespace xls {

constexpr int kMaxRows = 65536;
constexpr int kMaxCols = 256;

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
};

inline uint32_t CellKey(int row, int col) { return static_cast<uint32_t>(row) * kMaxCols + col; }

class SheetCells {
 public:
  // Takes the cell table out of the records of a worksheet substream (BOF to EOF).
  explicit SheetCells(std::vector<Record> records);

  std::map<uint32_t, Cell>& Cells() { return FCells; }
  const std::map<uint32_t, Cell>& Cells() const { return FCells; }
  std::map<uint16_t, Record>& Rows() { return FRows; }
  // The substream's other records, in order; the cell table is written before the record
  // at CellTablePosition().
  std::vector<Record>& Others() { return FOthers; }
  const std::vector<Record>& Others() const { return FOthers; }

  const Cell* Find(int row, int col) const;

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
  struct Used {
    int rows = 0;
    int cols = 0;
  };
  const Used& UsedArea() const;
  std::vector<uint16_t> TableRows() const;  // rows with a ROW record or a cell, ascending
  void WriteCellTable(std::string& out, std::vector<uint32_t>& dbCells) const;

  std::vector<Record> FOthers;
  std::size_t FCellTableAt = 0;
  std::map<uint32_t, Cell> FCells;
  std::map<uint16_t, Record> FRows;
  mutable std::optional<Used> FUsed;
};

}  // namespace xls

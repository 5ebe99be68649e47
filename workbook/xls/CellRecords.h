#pragma once
// The records of a worksheet's cell table: which of them hold cells, the checks every reader
// of them makes, and a cell's content as the text conversion reads it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "workbook/xls/BiffRecords.h"

namespace xls {

constexpr int kMaxRows = 65536;
constexpr int kMaxCols = 256;

// The smallest body a single-cell record needs; 0 for every other record type.
inline std::size_t MinimumCellSize(uint16_t type) {
  switch (type) {
    case rt::kBlank: return 6;
    case rt::kBoolErr: return 8;
    case rt::kRk: case rt::kLabelSst: return 10;
    case rt::kNumber: return 14;
    case rt::kLabel: case rt::kRString: return 9;
    case rt::kFormula: return 22;
    default: return 0;
  }
}

// MULRK and MULBLANK: a run of cells of one row in one record.
inline bool IsCellRun(uint16_t type) { return type == rt::kMulRk || type == rt::kMulBlank; }
// Bytes each cell of a run takes (its XF, and the RK value of a MULRK).
inline std::size_t CellRunEntrySize(uint16_t type) { return type == rt::kMulRk ? 6 : 2; }
// The number of cells of a run, once CheckCellTableRecord accepted it.
inline std::size_t CellRunCount(uint16_t type, std::string_view body) {
  return (body.size() - 6) / CellRunEntrySize(type);
}

// The records that follow a formula cell: shared formula, array, data table, cached text.
bool BelongsToFormula(uint16_t type);

// Raises EWorkbookError when a cell, cell run or ROW record is too short for its fields or
// names a column past the sheet's last, or a cell run's last column lies before its first or
// its length tells another number of cells than its columns; other records pass.
void CheckCellTableRecord(uint16_t type, std::string_view body);

// What a cell holds: its record type (cells of a MULRK or MULBLANK as RK and BLANK), its XF,
// the bytes after the row, column and XF fields, and for a formula the records that belong
// to it. Views into the records, which must outlive it.
struct CellContent {
  uint16_t type = 0;
  uint16_t xf = 0;
  std::string_view value;
  std::vector<RecordView> formulaRecords;
};

}  // namespace xls

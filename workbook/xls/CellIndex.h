#pragma once
// The cells of a worksheet substream, found where they lie: what reading a sheet needs,
// built in one pass over its records without copying them.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "workbook/xls/CellRecords.h"

namespace xls {

class CellIndex {
 public:
  // Indexes the cells of a worksheet substream (BOF to EOF), whose bytes must outlive the
  // index. Raises EWorkbookError for a cell, cell run or ROW record that is too short or
  // lies past the last column. Of two cells at one position the later one counts.
  explicit CellIndex(std::string_view substream);

  // Last used row and column, 1-based (0 when the sheet has no cells).
  int RowCount() const { return FRowCount; }
  int ColCount() const { return FColCount; }

  // The cell at (row, col), 0-based, when there is one.
  std::optional<CellContent> Find(int row, int col) const;

  // Calls visit(col, content) for every cell of a row, in order (0-based).
  template <class Visit>
  void ForEachInRow(int row, Visit&& visit) const {
    if (row < 0 || row >= FRowCount) return;
    for (uint32_t k = FRowStarts[row]; k < FRowStarts[row + 1]; ++k) visit(FEntries[k].col, ContentOf(FEntries[k]));
  }
  // Calls visit(row, col) (0-based) for every cell, in order, until it returns false.
  template <class Visit>
  void ForEachPosition(Visit&& visit) const {
    for (const Entry& entry : FEntries)
      if (!visit(entry.row, entry.col)) return;
  }

  // The largest shared string index that a cell names, when a cell names one.
  std::optional<uint32_t> LargestSharedString() const { return FLargestSharedString; }

 private:
  struct Entry {
    uint16_t row = 0;
    uint16_t col = 0;
    uint32_t at = 0;  // the record's header in the substream
  };
  void PutInOrder();
  void NoteSharedString(uint16_t type, std::string_view body);
  RecordView RecordAt(uint32_t at) const;
  CellContent ContentOf(const Entry& entry) const;
  std::vector<RecordView> FormulaRecords(std::size_t from) const;

  std::string_view FSubstream;
  std::vector<Entry> FEntries;       // by row, then column
  std::vector<uint32_t> FRowStarts;  // each row's first entry, then the end
  int FRowCount = 0;
  int FColCount = 0;
  std::optional<uint32_t> FLargestSharedString;
};

}  // namespace xls

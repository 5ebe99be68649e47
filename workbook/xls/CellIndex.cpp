#include "workbook/xls/CellIndex.h"

#include <algorithm>

#include "workbook/xls/ByteIo.h"

namespace xls {
namespace {

bool Before(uint16_t row, uint16_t col, uint16_t otherRow, uint16_t otherCol) {
  return row < otherRow || (row == otherRow && col < otherCol);
}

}  // namespace

CellIndex::CellIndex(std::string_view substream) : FSubstream(substream) {
  // The smallest cell record takes 10 bytes; runs of cells, which take less, grow it.
  FEntries.reserve(substream.size() / 10);
  bool ordered = true;
  int depth = 0;
  ForEachRecord(substream, [&](uint16_t type, std::string_view body) {
    if (type == rt::kBof) ++depth;
    const bool ownRecord = depth == 1;  // not one of an embedded chart
    if (type == rt::kEof) --depth;
    if (!ownRecord) return;
    CheckCellTableRecord(type, body);
    const bool single = MinimumCellSize(type) > 0;
    if (!single && !IsCellRun(type)) return;
    const uint16_t row = Get16(body, 0);
    const uint16_t first = Get16(body, 2);
    const std::size_t count = single ? 1 : CellRunCount(type, body);
    const auto at = static_cast<uint32_t>(body.data() - substream.data() - 4);
    NoteSharedString(type, body);
    if (!FEntries.empty() && !Before(FEntries.back().row, FEntries.back().col, row, first))
      ordered = false;
    for (std::size_t i = 0; i < count; ++i)
      FEntries.push_back(Entry{row, static_cast<uint16_t>(first + i), at});
  });
  if (!ordered) PutInOrder();

  for (const Entry& entry : FEntries) FColCount = std::max(FColCount, entry.col + 1);
  FRowCount = FEntries.empty() ? 0 : FEntries.back().row + 1;
  FRowStarts.assign(static_cast<std::size_t>(FRowCount) + 1, 0);
  for (const Entry& entry : FEntries) ++FRowStarts[entry.row + 1];
  for (std::size_t row = 1; row < FRowStarts.size(); ++row) FRowStarts[row] += FRowStarts[row - 1];
}

void CellIndex::NoteSharedString(uint16_t type, std::string_view body) {
  if (type == rt::kLabelSst) FLargestSharedString = std::max(FLargestSharedString.value_or(0), Get32(body, 6));
}

// Cells come by row and column in the files spreadsheet programs write; any others are put
// in order here, the later of two cells at one position winning, and only the cells kept
// count for the shared strings named.
void CellIndex::PutInOrder() {
  std::stable_sort(FEntries.begin(), FEntries.end(), [](const Entry& a, const Entry& b) {
    return Before(a.row, a.col, b.row, b.col);
  });
  auto kept = FEntries.begin();
  for (const Entry& entry : FEntries) {
    if (kept != FEntries.begin() && std::prev(kept)->row == entry.row && std::prev(kept)->col == entry.col)
      *std::prev(kept) = entry;
    else
      *kept++ = entry;
  }
  FEntries.erase(kept, FEntries.end());
  FLargestSharedString.reset();
  for (const Entry& entry : FEntries) {
    const RecordView record = RecordAt(entry.at);
    NoteSharedString(record.type, record.data);
  }
}

std::optional<CellContent> CellIndex::Find(int row, int col) const {
  if (row < 0 || row >= FRowCount || col < 0 || col >= kMaxCols) return std::nullopt;
  const auto begin = FEntries.begin() + FRowStarts[row];
  const auto end = FEntries.begin() + FRowStarts[row + 1];
  const auto found = std::lower_bound(begin, end, col, [](const Entry& entry, int wanted) {
    return entry.col < wanted;
  });
  if (found == end || found->col != col) return std::nullopt;
  return ContentOf(*found);
}

RecordView CellIndex::RecordAt(uint32_t at) const {
  return {Get16(FSubstream, at), FSubstream.substr(at + 4, Get16(FSubstream, at + 2))};
}

CellContent CellIndex::ContentOf(const Entry& entry) const {
  const auto [type, body] = RecordAt(entry.at);
  if (IsCellRun(type)) {
    const std::size_t each = CellRunEntrySize(type);
    const std::size_t at = 4 + (entry.col - Get16(body, 2)) * each;  // this cell's XF
    if (type == rt::kMulBlank) return CellContent{rt::kBlank, Get16(body, at), {}, {}};
    return CellContent{rt::kRk, Get16(body, at), body.substr(at + 2, 4), {}};
  }
  CellContent content{type, Get16(body, 4), body.substr(6), {}};
  if (type == rt::kFormula) content.formulaRecords = FormulaRecords(entry.at + 4 + body.size());
  return content;
}

// The records after a formula that belong to it: up to the next cell, past the ROW and
// DBCELL records of the cell table, and never past a record that is not part of it.
std::vector<RecordView> CellIndex::FormulaRecords(std::size_t from) const {
  std::vector<RecordView> records;
  ForEachRecord(
      FSubstream,
      [&](uint16_t type, std::string_view body) {
        if (type == rt::kRow || type == rt::kDbCell) return true;
        if (!BelongsToFormula(type)) return false;
        records.push_back({type, body});
        return true;
      },
      from);
  return records;
}

}  // namespace xls

#include "workbook/xls/ColumnInfo.h"

#include <vector>

#include "workbook/ColumnRuns.h"
#include "workbook/xls/ByteIo.h"

namespace xls {
namespace {

// COLINFO: colFirst, colLast, coldx, ixfe, then its flags.
constexpr std::size_t kColInfoSize = 10;
constexpr std::size_t kFlagsAt = 8;
constexpr uint16_t kHidden = 0x0001, kCollapsed = 0x1000, kOutlineMask = 0x0700;
constexpr int kOutlineShift = 8;

int OutlineLevel(const Record& record) { return (Get16(record.data, kFlagsAt) & kOutlineMask) >> kOutlineShift; }

// The inserted columns are shown, and take part in a group only as InsertedOutlineLevel says.
void MakeInserted(Record& record, int rightLevel) {
  const int level = InsertedOutlineLevel(OutlineLevel(record), rightLevel);
  const uint16_t flags = Get16(record.data, kFlagsAt) & ~(kHidden | kCollapsed | kOutlineMask);
  Set16(record.data, kFlagsAt, static_cast<uint16_t>(flags | level << kOutlineShift));
}

}  // namespace

void MoveColumnInfo(SheetCells& sheet, const ColumnInsert& insert) {
  std::vector<std::size_t> runs;  // the sheet's own COLINFO records (not an embedded chart's)
  int depth = 0;
  for (std::size_t i = 0; i < sheet.Others().size(); ++i) {
    const Record& record = sheet.Others()[i];
    if (record.type == rt::kBof) ++depth;
    if (depth == 1 && record.type == rt::kColInfo && record.data.size() >= kColInfoSize) runs.push_back(i);
    if (record.type == rt::kEof) --depth;
  }
  int rightLevel = 0;  // of the column the insert pushes right, before it moves
  for (std::size_t i : runs) {
    const Record& record = sheet.Others()[i];
    if (Get16(record.data, 0) <= insert.col && insert.col <= Get16(record.data, 2)) rightLevel = OutlineLevel(record);
  }

  const ColumnInsertAt at{insert.col, insert.count, kMaxCols - 1};
  // From the last record back, so that the places of those before stay as they were.
  for (auto i = runs.rbegin(); i != runs.rend(); ++i) {
    const Record& record = sheet.Others()[*i];
    const std::vector<ColumnRunPiece> pieces = ShiftColumnRun(Get16(record.data, 0), Get16(record.data, 2), at);
    if (RunUnchanged(pieces)) continue;
    std::vector<Record> moved;
    for (const ColumnRunPiece& piece : pieces) {
      Record part = record;
      Set16(part.data, 0, static_cast<uint16_t>(piece.first));
      Set16(part.data, 2, static_cast<uint16_t>(piece.last));
      if (piece.piece == RunPiece::kInserted) MakeInserted(part, rightLevel);
      moved.push_back(std::move(part));
    }
    sheet.ReplaceOther(*i, std::move(moved));
  }
}

}  // namespace xls

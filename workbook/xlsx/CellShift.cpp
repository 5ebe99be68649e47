#include "workbook/xlsx/CellShift.h"

#include <algorithm>
#include <optional>

namespace xlsx {

CellShift::CellShift(int firstRow, int lastRow, int col, int count, int lastUsedRow)
    : FFirstRow(firstRow),
      FBandEnd(lastRow >= lastUsedRow ? kMaxRows : lastRow),
      FCol(col),
      FCount(count) {}

bool CellShift::MovesCell(int row, int col) const {
  return row >= FFirstRow && row <= FBandEnd && col >= FCol;
}

RefEdit CellShift::ShiftArea(CellArea& area) const {
  const int row1 = std::min(area.row1, area.row2), row2 = std::max(area.row1, area.row2);
  const int col1 = std::min(area.col1, area.col2), col2 = std::max(area.col1, area.col2);
  if (FCount == 0 || row1 < FFirstRow || row2 > FBandEnd || col2 < FCol) return RefEdit::Keep;
  CellArea moved{row1, col1, row2, std::min(col2 + FCount, kMaxCols)};
  if (col1 >= FCol) {
    moved.col1 = col1 + FCount;
    if (moved.col1 > kMaxCols) return RefEdit::Invalid;
  }
  if (moved.col1 == col1 && moved.col2 == col2) return RefEdit::Keep;
  area = moved;
  return RefEdit::Changed;
}

RefEdit CellShift::ShiftRef(FormulaRef& ref) const {
  CellArea area{ref.row1, ref.col1, ref.row2, ref.col2};
  const RefEdit edit = ShiftArea(area);
  if (edit != RefEdit::Changed) return edit;
  // The area comes back ordered; a reference written right to left keeps its order.
  const bool reversed = ref.col1 > ref.col2;
  ref.col1 = reversed ? area.col2 : area.col1;
  ref.col2 = reversed ? area.col1 : area.col2;
  return RefEdit::Changed;
}

bool CellShift::ShiftAreaList(std::string& list) const {
  std::string out;
  bool changed = false;
  std::size_t pos = 0;
  while (pos <= list.size()) {
    const std::size_t end = std::min(list.find(' ', pos), list.size());
    const std::string_view item = std::string_view(list).substr(pos, end - pos);
    std::optional<CellArea> area = ParseAreaName(item);
    if (area && ShiftArea(*area) == RefEdit::Changed) {
      out += AreaName(*area);
      changed = true;
    } else {
      out += item;
    }
    if (end < list.size()) out += ' ';
    pos = end + 1;
  }
  if (changed) list = std::move(out);
  return changed;
}

}  // namespace xlsx

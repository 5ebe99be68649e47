#include "workbook/xlsx/CellShift.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "workbook/RowBand.h"

namespace xlsx {

namespace {

CellArea Ordered(const CellArea& area) {
  return {std::min(area.row1, area.row2), std::min(area.col1, area.col2),
          std::max(area.row1, area.row2), std::max(area.col1, area.col2)};
}

}  // namespace

CellShift::CellShift(int firstRow, int lastRow, int col, int count, int lastUsedRow)
    : FFirstRow(firstRow),
      FLastRow(lastRow),
      FRefEnd(lastRow >= lastUsedRow ? kMaxRows : lastRow),
      FCol(col),
      FCount(count) {}

bool CellShift::MovesCell(int row, int col) const {
  return row >= FFirstRow && row <= FLastRow && col >= FCol;
}

RefEdit CellShift::ShiftIn(CellArea& area, int bandEnd) const {
  const CellArea ordered = Ordered(area);
  if (FCount == 0 || ordered.row1 < FFirstRow || ordered.row2 > bandEnd || ordered.col2 < FCol) {
    return RefEdit::Keep;
  }
  CellArea moved{ordered.row1, ordered.col1, ordered.row2, std::min(ordered.col2 + FCount, kMaxCols)};
  if (ordered.col1 >= FCol) {
    moved.col1 = ordered.col1 + FCount;
    if (moved.col1 > kMaxCols) return RefEdit::Invalid;
  }
  if (moved.col1 == ordered.col1 && moved.col2 == ordered.col2) return RefEdit::Keep;
  area = moved;
  return RefEdit::Changed;
}

bool CellShift::StraddlesBand(const CellArea& area, int bandEnd) const {
  const CellArea ordered = Ordered(area);
  return FCount != 0 && ordered.col2 >= FCol && PartlyInBand({ordered.row1, ordered.row2}, {FFirstRow, bandEnd});
}

RefEdit CellShift::ShiftRange(CellArea& area) const { return ShiftIn(area, FLastRow); }
bool CellShift::Straddles(const CellArea& area) const { return StraddlesBand(area, FLastRow); }
bool CellShift::Cuts(const CellArea& area) const {
  const CellArea ordered = Ordered(area);
  const bool inBand = ordered.row1 >= FFirstRow && ordered.row2 <= FLastRow;
  return Straddles(area) || (FCount > 0 && inBand && ordered.col1 < FCol && ordered.col2 >= FCol);
}

RefEdit CellShift::ShiftReferencedArea(CellArea& area) const { return ShiftIn(area, FRefEnd); }
bool CellShift::StraddlesReferenced(const CellArea& area) const { return StraddlesBand(area, FRefEnd); }

RefEdit CellShift::ShiftRef(FormulaRef& ref) const {
  CellArea area{ref.row1, ref.col1, ref.row2, ref.col2};
  const RefEdit edit = ShiftReferencedArea(area);
  if (edit != RefEdit::Changed) return edit;
  // The area comes back ordered; a reference written right to left keeps its order.
  const bool reversed = ref.col1 > ref.col2;
  ref.col1 = reversed ? area.col2 : area.col1;
  ref.col2 = reversed ? area.col1 : area.col2;
  return RefEdit::Changed;
}

bool CellShift::ShiftRangeList(std::string& list) const {
  std::string out;
  bool changed = false;
  std::size_t pos = 0;
  while (pos <= list.size()) {
    const std::size_t end = std::min(list.find(' ', pos), list.size());
    const std::string_view item = std::string_view(list).substr(pos, end - pos);
    std::optional<CellArea> area = ParseAreaName(item);
    std::vector<CellArea> pieces;
    if (area && Straddles(*area)) {
      const CellArea whole = Ordered(*area);
      for (const RowSpan& rows : SplitAtBand({whole.row1, whole.row2}, {FFirstRow, FLastRow}))
        pieces.push_back({rows.first, whole.col1, rows.last, whole.col2});
    } else if (area) {
      pieces.push_back(*area);
    }
    bool moved = false, fits = true;
    std::string items;
    for (CellArea& piece : pieces) {
      const RefEdit edit = ShiftRange(piece);
      moved = moved || edit == RefEdit::Changed;
      fits = fits && edit != RefEdit::Invalid;
      items += (items.empty() ? "" : " ") + AreaName(piece);
    }
    moved = moved && fits;
    if (moved) {
      out += items;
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

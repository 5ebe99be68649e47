/*
 * Applies the column insertion of a CellShift to rectangles and range lists. ShiftIn holds the
 * single moving rule. It runs over the requested rows (FLastRow) for ranges kept beside the cells,
 * and over the wider band ending at FRefEnd for what formulas refer to. StraddlesBand tells
 * callers when a rectangle lies only partly in a band. ShiftRangeList cuts straddling ranges with
 * the RowBand helpers before shifting each piece.
 */
#include "workbook/xlsx/CellShift.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "workbook/RowBand.h"

namespace xlsx {

namespace {

// Corners may come in either order, as in a reference written "C3:A1".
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

RefEdit CellShift::ShiftIn(CellArea& area, int bandEnd, bool clamp) const {
  const CellArea ordered = Ordered(area);
  // An area that is not wholly inside the band, or lies wholly left of FCol, is kept. A zero count
  // is kept too.
  if (FCount == 0 || ordered.row1 < FFirstRow || ordered.row2 > bandEnd || ordered.col2 < FCol) {
    return RefEdit::Keep;
  }
  // Whole rows: the cells move inside them.
  if (ordered.col1 == 1 && ordered.col2 == kMaxCols) return RefEdit::Keep;
  // Without clamping, any right edge pushed past XFD makes the area Invalid, even one left of FCol
  // that would only widen.
  if (!clamp && ordered.col2 + FCount > kMaxCols) return RefEdit::Invalid;
  // Any area reaching here ends at or right of FCol, so its right edge always grows. Example:
  // insertion at column 3 with count 2 turns B..D (2..4) into B..F. The left edge moves only when
  // it starts at or right of FCol, so C..D (3..4) becomes E..F.
  CellArea moved{ordered.row1, ordered.col1, ordered.row2, std::min(ordered.col2 + FCount, kMaxCols)};
  if (ordered.col1 >= FCol) {
    moved.col1 = ordered.col1 + FCount;
    if (moved.col1 > kMaxCols) return RefEdit::Invalid;
  }
  // A clamped area already at the last column can come out unchanged.
  if (moved.col1 == ordered.col1 && moved.col2 == ordered.col2) return RefEdit::Keep;
  area = moved;
  return RefEdit::Changed;
}

bool CellShift::StraddlesBand(const CellArea& area, int bandEnd) const {
  const CellArea ordered = Ordered(area);
  return FCount != 0 && ordered.col2 >= FCol && PartlyInBand({ordered.row1, ordered.row2}, {FFirstRow, bandEnd});
}

RefEdit CellShift::ShiftRange(CellArea& area) const { return ShiftIn(area, FLastRow, false); }
bool CellShift::Straddles(const CellArea& area) const { return StraddlesBand(area, FLastRow); }
bool CellShift::Cuts(const CellArea& area) const {
  const CellArea ordered = Ordered(area);
  const bool inBand = ordered.row1 >= FFirstRow && ordered.row2 <= FLastRow;
  return Straddles(area) || (FCount > 0 && inBand && ordered.col1 < FCol && ordered.col2 >= FCol);
}

RefEdit CellShift::ShiftReferencedArea(CellArea& area) const { return ShiftIn(area, FRefEnd, true); }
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

RefEdit CellShift::ShiftRangeList(std::string& list) const {
  std::string out;
  bool changed = false;
  const std::vector<std::string_view> listItems = RangeListItems(list);
  for (std::size_t k = 0; k < listItems.size(); ++k) {
    const std::string_view item = listItems[k];
    const std::optional<CellArea> area = ParseRangeName(item);
    std::vector<CellArea> pieces;
    // A straddling range is cut at the band's edges into pieces above, in and below it. Only the
    // piece in the band then moves.
    if (area && Straddles(*area)) {
      for (const RowSpan& rows : SplitAtBand({area->row1, area->row2}, {FFirstRow, FLastRow}))
        pieces.push_back({rows.first, area->col1, rows.last, area->col2});
    } else if (area) {
      pieces.push_back(*area);
    }
    bool moved = false;
    std::string items;
    for (CellArea& piece : pieces) {
      const RefEdit edit = ShiftRange(piece);
      // Returning before the assignment below leaves the caller's list untouched.
      if (edit == RefEdit::Invalid) return RefEdit::Invalid;
      moved = moved || edit == RefEdit::Changed;
      items += (items.empty() ? "" : " ") + RangeName(piece);
    }
    // An item whose pieces did not move is copied exactly as written. An item that does not parse
    // is copied too.
    out += moved ? std::string_view(items) : item;
    changed = changed || moved;
    if (k + 1 < listItems.size()) out += ' ';
  }
  if (!changed) return RefEdit::Keep;
  list = std::move(out);
  return RefEdit::Changed;
}

}  // namespace xlsx

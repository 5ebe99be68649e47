#include "workbook/xls/ColumnInsert.h"

#include <algorithm>

#include "workbook/InsertRefusals.h"
#include "workbook/xls/CellRecords.h"
#include "workbook/xls/FormulaSpans.h"
#include "workbook/xls/LookupPositions.h"
#include "workbook/xlsx/CellRef.h"

namespace xls {

RefChange ColumnInsert::Apply(int refFirstRow, int refLastRow, int& firstCol, int& lastCol) const {
  if (refFirstRow < firstRow || refLastRow > lastRow || lastCol < col) return RefChange::Keep;
  if (WholeRows({refFirstRow, refLastRow, firstCol, lastCol})) return RefChange::Keep;
  if (firstCol >= col) {
    firstCol += count;
    if (firstCol >= kMaxCols) return RefChange::Invalid;
  }
  lastCol = std::min(lastCol + count, kMaxCols - 1);
  return RefChange::Moved;
}

RefChange ColumnInsert::Apply(FormulaRef& ref) const {
  return Apply(ref.firstRow, ref.lastRow, ref.firstCol, ref.lastCol);
}

RefChange RefMove::OnThisSheet(FormulaRef& ref) const {
  if (!insert.Straddles({ref.firstRow, ref.lastRow, ref.firstCol, ref.lastCol})) return insert.Apply(ref);
  const int firstMoving = std::max(ref.firstCol, insert.col);
  const int lastAfter = std::min(ref.lastCol + insert.count, kMaxCols - 1);
  const bool outsideEmpty =
      (ref.firstRow >= insert.firstRow || !hasValues({ref.firstRow, insert.firstRow - 1, firstMoving, lastAfter})) &&
      (ref.lastRow <= insert.lastRow || !hasValues({insert.lastRow + 1, ref.lastRow, firstMoving, lastAfter}));
  if (outsideEmpty) {
    // The cells with values all lie in the rows that move: the reference follows them.
    int firstCol = ref.firstCol, lastCol = ref.lastCol;
    const RefChange change = insert.Apply(std::max(ref.firstRow, insert.firstRow),
                                          std::min(ref.lastRow, insert.lastRow), firstCol, lastCol);
    ref.firstCol = firstCol;
    ref.lastCol = lastCol;
    return change;
  }
  // Kept where it is, the reference loses the cells that move out of it and gains those that
  // move into it from the left: none of them may hold a value.
  const CellRange moving{std::max(ref.firstRow, insert.firstRow), std::min(ref.lastRow, insert.lastRow),
                         std::max(insert.col, ref.firstCol - insert.count), ref.lastCol};
  if (!hasValues(moving)) return RefChange::Keep;
  throw EInsertRefused("Cannot insert cells: a formula refers to " +
                       RangeName({ref.firstRow, ref.lastRow, ref.firstCol, ref.lastCol}) +
                       ", of which only some cells would move.");
}

RefChange RefMove::operator()(FormulaRef& ref) const {
  if (!ref.threeD) return onThisSheet ? OnThisSheet(ref) : RefChange::Keep;
  switch (scope(ref.ixti)) {
    case SheetScope::kOther: return RefChange::Keep;
    case SheetScope::kThis: return OnThisSheet(ref);
    case SheetScope::kSeveral: {
      FormulaRef moved = ref;
      if (OnThisSheet(moved) != RefChange::Keep)
        throw EInsertRefused(std::string(kSeveralSheetsRefusal));
      return RefChange::Keep;
    }
  }
  return RefChange::Keep;
}

FormulaUse RefMove::Use(const std::vector<CellRange>& cells) const {
  std::vector<UsingCells> users;
  for (const CellRange& range : cells) users.push_back({range, onThisSheet});
  return Use(std::move(users));
}

FormulaUse RefMove::Use(std::vector<UsingCells> cells) const {
  FormulaUse use;
  use.cells = std::move(cells);
  use.newCol = [insert = insert](int row, int col) { return insert.NewCol(row, col); };
  use.rowBreaks = {insert.firstRow, insert.lastRow + 1};
  use.colBreaks = {insert.col, kMaxCols - insert.count};
  return use;
}

void MoveRecordFormulas(uint16_t type, std::string& body, const RefMove& move,
                        const std::vector<CellRange>& users, const std::string& what) {
  const bool used = FormulaKindOf(type) == FormulaKind::kUsed;
  MoveRecordFormulasUsedBy(type, body, move, move.Use(used ? users : std::vector<CellRange>{}), what,
                           UsersDisagreeRefusal(what));
}

void MoveRecordFormulasUsedBy(uint16_t type, std::string& body, const RefMove& move, const FormulaUse& use,
                              const std::string& what, const std::string& disagree) {
  const FormulaKind kind = FormulaKindOf(type);
  if (kind == FormulaKind::kNone) return;
  for (const TokenSpan& span : FormulaSpans(type, body)) {
    std::string rgce = body.substr(span.at, span.size);
    MoveLookupPositions(rgce, kind, move, use, what, disagree);
    const WalkResult result = kind == FormulaKind::kAbsolute
                                  ? (VisitReferences(rgce, move) ? WalkResult::Done : WalkResult::Unreadable)
                                  : VisitUsedReferences(rgce, use, move);
    if (result == WalkResult::Unreadable)
      throw EInsertRefused("Cannot insert cells: " + what + " holds parts this program cannot read.");
    if (result == WalkResult::Ambiguous) throw EInsertRefused(disagree);
    if (result == WalkResult::ReachesBack) throw EInsertRefused(*use.reachBackRefusal);
    body.replace(span.at, span.size, rgce);
  }
}

std::string UsersDisagreeRefusal(const std::string& what) {
  return "Cannot insert cells: " + what + " would have to refer to other cells for some of the cells that use it.";
}

std::string RangeName(const CellRange& range) {
  return xlsx::AreaName({range.firstRow + 1, range.firstCol + 1, range.lastRow + 1, range.lastCol + 1});
}

}  // namespace xls

/*
 * Moves the references of formulas when empty cells are inserted into a band of rows, and rewrites
 * the formulas in one record's body to match. ColumnInsert::Apply shifts or widens a single area.
 * RefMove decides, for each reference, whether it points at the changed sheet; when it reaches
 * above or below the band, RefMove checks whether the values it sees would change, and refuses the
 * insert if so. MoveRecordFormulasUsedBy moves each token span on a copy and writes that copy back
 * only after the span passes every check.
 */
#include "workbook/xls/ColumnInsert.h"

#include <algorithm>

#include "workbook/InsertRefusals.h"
#include "workbook/xls/CellRecords.h"
#include "workbook/xls/FormulaSpans.h"
#include "workbook/xls/LookupPositions.h"
#include "workbook/xlsx/CellRef.h"

namespace xls {

RefChange ColumnInsert::Apply(int refFirstRow, int refLastRow, int& firstCol, int& lastCol) const {
  // Worked example, inserting 3 cells at column 2 in rows 0 to 9: C5:E5 becomes F5:H5, and A1:D1
  // widens to A1:G1. A cell at column 254 would reach 257 and turns invalid, while a last column
  // of 250 is clamped to 255. An area with rows outside the band, or ending left of column 2, is
  // kept.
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
  // Worked example, inserting 1 cell at column 2 in rows 5 to 9, reference B1:D20: the cells that
  // would newly fall inside a moved reference are columns 2 to 4 of rows 0 to 4 and rows 10 to 19.
  // If none of them holds a value, the reference becomes B1:E20.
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
  // The checked range runs from the insert column, or from count columns left of the reference, to
  // its last column. It therefore covers every band cell that leaves, enters or shifts within the
  // reference; in the example above that is columns 2 to 3 of rows 5 to 9.
  if (!hasValues(moving)) return RefChange::Keep;
  const std::string range = RangeName({ref.firstRow, ref.lastRow, ref.firstCol, ref.lastCol});
  throw EReferenceRefused([range](std::string_view formula) { return PartlyMovedRefusal(formula, range); });
}

RefChange RefMove::operator()(FormulaRef& ref) const {
  if (!ref.threeD) return onThisSheet ? OnThisSheet(ref) : RefChange::Keep;
  switch (scope(ref.ixti)) {
    case SheetScope::kOther: return RefChange::Keep;
    case SheetScope::kThis: return OnThisSheet(ref);
    case SheetScope::kSeveral: {
      // The move is tried on a copy only to learn whether it would change anything. A reference
      // over several sheets cannot move for one of them alone, so any change refuses the insert.
      FormulaRef moved = ref;
      if (OnThisSheet(moved) != RefChange::Keep)
        throw EReferenceRefused([](std::string_view formula) { return SeveralSheetsRefusal(formula); });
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
  // These are the rows and columns where the insert's effect on a cell changes: the band's first
  // row, the row after the band, the insert column, and the first column whose cells would be
  // pushed past the last. With a count of 3, that last break is column 253.
  use.colBreaks = {insert.col, kMaxCols - insert.count};
  return use;
}

namespace {

// Where the formulas of a record on the sheet `sheetName` stand, `users` being the cells that
// use a conditional format's, validation's or shared formula's.
FormulaPlace RecordPlace(uint16_t type, std::string_view body, const std::vector<CellRange>& users,
                         const std::string& sheetName) {
  const auto on = [&](const std::vector<CellRange>& cells) {
    return cells.empty() ? SheetQualifier(sheetName) : CellsOnSheet(sheetName, RangeName(cells.front()));
  };
  switch (type) {
    case rt::kCf: return {FormulaHolder::kConditionalFormat, on(users)};
    case rt::kDv: return {FormulaHolder::kValidation, on(users)};
    case rt::kShrFmla: return {FormulaHolder::kSharedFormula, on(users)};
    case rt::kBrai: return {FormulaHolder::kChartSeries, SheetQualifier(sheetName)};
    default: {
      // A cell's formula, or an array formula by its first cell, as the cell shows it.
      std::vector<CellRange> cells = FormulaUsers(type, body, {});
      // Each range is cut down to its first cell, so an array formula over B2:C3 is named as B2.
      for (CellRange& cell : cells) cell = {cell.firstRow, cell.firstRow, cell.firstCol, cell.firstCol};
      return {FormulaHolder::kCell, on(cells)};
    }
  }
}

}  // namespace

void MoveRecordFormulas(uint16_t type, std::string& body, const RefMove& move,
                        const std::vector<CellRange>& users, const std::string& sheetName) {
  const bool used = FormulaKindOf(type) == FormulaKind::kUsed;
  MoveRecordFormulasUsedBy(type, body, move, move.Use(used ? users : std::vector<CellRange>{}),
                           RecordPlace(type, body, users, sheetName));
}

void MoveRecordFormulasUsedBy(uint16_t type, std::string& body, const RefMove& move, const FormulaUse& use,
                              const FormulaPlace& place) {
  const FormulaKind kind = FormulaKindOf(type);
  if (kind == FormulaKind::kNone) return;
  // Relative parts count from the first cell using the formula, a defined name's from A1.
  FormulaBase base{0, 0, kind != FormulaKind::kAbsolute};
  if (kind == FormulaKind::kUsed && !use.cells.empty()) {
    base.row = use.cells.front().range.firstRow;
    base.col = use.cells.front().range.firstCol;
  }
  for (const TokenSpan& span : FormulaSpans(type, body)) {
    // The moves work on this copy, and the body changes only after every check on the span has
    // passed.
    std::string rgce = body.substr(span.at, span.size);
    // The walk may have changed some references when it stops: the message shows them as they were.
    const auto phrase = [&] { return move.Phrase(std::string_view(body).substr(span.at, span.size), base, place); };
    const auto disagree = [&] {
      return place.holder == FormulaHolder::kDefinedName ? RelativeNameRefusal(phrase()) : UsersDisagreeRefusal(phrase());
    };
    WalkResult result = WalkResult::Done;
    try {
      MoveLookupPositions(rgce, kind, move, use, LookupRefusals{phrase, disagree});
      result = kind == FormulaKind::kAbsolute
                   ? (VisitReferences(rgce, move) ? WalkResult::Done : WalkResult::Unreadable)
                   : VisitUsedReferences(rgce, use, move);
    } catch (const EReferenceRefused& refused) {
      // A refusal raised inside the walk knows only the reference; here it gets the text of the
      // whole formula and where that formula stands.
      throw EInsertRefused(refused.Naming(phrase()));
    }
    if (result == WalkResult::Unreadable) throw EInsertRefused(UnreadableFormulaRefusal(phrase()));
    if (result == WalkResult::Ambiguous) throw EInsertRefused(disagree());
    if (result == WalkResult::ReachesBack) throw EInsertRefused(*use.reachBackRefusal);
    body.replace(span.at, span.size, rgce);
  }
}

std::string RangeName(const CellRange& range) {
  return xlsx::AreaName({range.firstRow + 1, range.firstCol + 1, range.lastRow + 1, range.lastCol + 1});
}

}  // namespace xls

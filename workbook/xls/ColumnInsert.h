#pragma once
// An insert of empty cells into a band of rows of one sheet, and how it moves the
// references of any formula of the workbook to the cells it moves.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "workbook/InsertRefusals.h"
#include "workbook/RowBand.h"
#include "workbook/Workbook.h"
#include "workbook/xls/CellRecords.h"
#include "workbook/xls/FormulaRefs.h"
#include "workbook/xls/FormulaText.h"

namespace xls {

// An insert that cannot be done without leaving something wrong: it is refused, and the
// workbook stays as it was. Callers see it as any other workbook error.
class EInsertRefused : public EWorkbookError {
 public:
  using EWorkbookError::EWorkbookError;
};

// A reference that cannot follow the insert, found while a formula is walked: the walker
// names the formula that holds it (`Naming`, given its FormulaPhrase).
class EReferenceRefused : public EInsertRefused {
 public:
  explicit EReferenceRefused(std::function<std::string(std::string_view formula)> because)
      : EInsertRefused(because("a formula")), FBecause(std::move(because)) {}
  std::string Naming(std::string_view formula) const { return FBecause(formula); }

 private:
  std::function<std::string(std::string_view formula)> FBecause;
};

// `count` empty cells at column `col` in rows `firstRow` to `lastRow` (all 0-based).
struct ColumnInsert {
  int firstRow = 0, lastRow = 0, col = 0, count = 0;

  // Moves an area (or a cell) whose rows lie in the band: wholly right of the insert it
  // moves, across it it widens up to the last column (whole rows stay as they are); pushed
  // past the last column it becomes invalid.
  RefChange Apply(int firstRow, int lastRow, int& firstCol, int& lastCol) const;
  RefChange Apply(FormulaRef& ref) const;
  bool InBand(int row) const { return row >= firstRow && row <= lastRow; }
  RowSpan Band() const { return {firstRow, lastRow}; }
  bool RowsInBand(const CellRange& range) const { return range.firstRow >= firstRow && range.lastRow <= lastRow; }
  // Whether some of the range's cells move and others above or below them do not.
  bool Straddles(const CellRange& range) const {
    return range.lastCol >= col && PartlyInBand({range.firstRow, range.lastRow}, Band());
  }
  // Whether some of the range's cells move and others do not: it straddles the band, or the
  // inserted cells fall inside it.
  bool Cuts(const CellRange& range) const {
    return Straddles(range) || (RowsInBand(range) && range.firstCol < col && range.lastCol >= col);
  }
  // Whether the range moves or widens and its last column would go past the sheet's last.
  // Whole rows never do: the cells move inside them.
  bool PushesPastLastColumn(const CellRange& range) const {
    return RowsInBand(range) && !WholeRows(range) && range.lastCol >= col && range.lastCol + count >= kMaxCols;
  }
  static bool WholeRows(const CellRange& range) { return range.firstCol == 0 && range.lastCol == kMaxCols - 1; }
  // The column a cell of the sheet moves to.
  int NewCol(int row, int column) const {
    return InBand(row) && column >= col ? column + count : column;
  }
};

// What the sheet of a 3D reference is to the insert.
enum class SheetScope { kOther, kThis, kSeveral };

// How the insert moves the references of formulas of the workbook.
struct RefMove {
  ColumnInsert insert;
  std::function<SheetScope(uint16_t ixti)> scope;
  // Whether the changed sheet, as it was before the insert, holds a cell with a value in the
  // range.
  std::function<bool(const CellRange& range)> hasValues;
  bool onThisSheet = false;  // the formulas lie on the changed sheet: 2D references are to it
  FormulaNames names;        // for the text of a formula a refusal names
  // The tokens of the defined name with this one-based place among the NAME records, as they
  // were before the insert; empty when there is none.
  std::function<std::string(uint32_t name)> nameTokens = {};

  RefChange operator()(FormulaRef& ref) const;
  // The formula `rgce` standing at `place`, as a refusal names it (FormulaPhrase).
  std::string Phrase(std::string_view rgce, const FormulaBase& base, const FormulaPlace& place) const {
    return FormulaPhrase(place, FormulaText(rgce, names, base));
  }
  // A reference to the changed sheet. One that reaches beyond the rows that move moves whole
  // when its cells there are empty before and after, and stays when no cell with a value
  // moves out of it or into it; otherwise it would see other numbers, and the insert is
  // refused.
  RefChange OnThisSheet(FormulaRef& ref) const;
  // The cells using a formula: on the changed sheet they move with the insert.
  FormulaUse Use(const std::vector<CellRange>& cells) const;
  // Cells using a formula on any sheet, each saying whether it lies on the changed one.
  FormulaUse Use(std::vector<UsingCells> cells) const;
};

// Moves the references of the formulas in one record's body, which lies on the sheet
// `sheetName`, before the insert moves the record. `users` are the cells that use a
// conditional format's, validation's or shared formula's formulas. Raises EInsertRefused,
// naming the formula and where it stands, when a formula cannot be read or cannot be moved
// the same way for all the cells that use it.
void MoveRecordFormulas(uint16_t type, std::string& body, const RefMove& move,
                        const std::vector<CellRange>& users, const std::string& sheetName);
// The same with the cells that use the formulas given by `use` (those of a defined name),
// the formulas standing at `place`.
void MoveRecordFormulasUsedBy(uint16_t type, std::string& body, const RefMove& move, const FormulaUse& use,
                              const FormulaPlace& place);

// "B2" or "A1:C3", from 0-based coordinates.
std::string RangeName(const CellRange& range);

}  // namespace xls

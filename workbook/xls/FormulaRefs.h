#pragma once
// Cell and area references inside parsed formulas (BIFF8 token arrays).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

// A reference token with absolute, 0-based coordinates; a cell is an area of one cell.
struct FormulaRef {
  bool threeD = false;
  uint16_t ixti = 0;  // EXTERNSHEET entry of a 3D reference
  int firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
};

enum class RefChange { Keep, Moved, Invalid };
using RefVisit = std::function<RefChange(FormulaRef&)>;

// Calls `visit` for every cell and area reference of a formula that holds absolute
// positions (a cell's formula, an array formula, a chart series: PtgRef, PtgArea and their
// 3D forms), writing back moved coordinates and turning references that became invalid
// into #REF! tokens. Returns false, changing nothing, for tokens it cannot walk.
bool VisitReferences(std::string& rgce, const RefVisit& visit);

// A rectangle of cells, 0-based, corners included.
struct CellRange {
  int firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
};

// Cells that use a formula, and whether they lie where cells move (on the changed sheet).
struct UsingCells {
  CellRange range;
  bool moves = false;
};

// The cells that use a formula whose references flagged relative hold offsets from the
// cell using it (conditional formats, validations, shared formulas and defined names), and
// where those cells go.
struct FormulaUse {
  // Empty when no cell uses the formula (a defined name nothing refers to): references with
  // a relative part are then left as they are.
  std::vector<UsingCells> cells;
  // The column a using cell that moves goes to.
  std::function<int(int row, int col)> newCol;
  // The rows and columns at which `newCol` or the visit can change its outcome: the
  // outcome is the same for every cell between two of them.
  std::vector<int> rowBreaks, colBreaks;
  // Set for a defined name: a relative part that would come to reach cells left of or above
  // a using cell, where it did not before, is refused with this text. Its offset could say
  // so only by wrapping round the sheet's edge, which not every spreadsheet program reads.
  std::optional<std::string> reachBackRefusal;
};

enum class WalkResult { Done, Unreadable, Ambiguous, ReachesBack };

// As VisitReferences, for a formula used by the cells of `use`. Returns Ambiguous, changing
// nothing, when a relative reference would have to change differently for different cells
// using the formula, and ReachesBack when `use.reachBackRefusal` is set and a relative part
// would newly reach back from a using cell.
WalkResult VisitUsedReferences(std::string& rgce, const FormulaUse& use, const RefVisit& visit);

// Whether a reference of the formula has a part flagged relative; false for tokens it cannot
// walk.
bool HasRelativeReferences(std::string_view rgce);
// Whether the formula holds a reference without a sheet of its own (PtgRef, PtgArea and
// their offset forms), which in a defined name means the sheet of the cell using it.
bool HasTwoDReferences(std::string_view rgce);

// The defined names a formula refers to, by their one-based place among the NAME records:
// PtgName, and PtgNameX where `ownBook(ixti)` says its EXTERNSHEET entry is this workbook.
// Empty for tokens it cannot walk.
std::vector<uint32_t> NamesUsed(std::string_view rgce, const std::function<bool(uint16_t ixti)>& ownBook);

// The tokens of a shared formula (relative PtgRefN/PtgAreaN and relative 3D references)
// as the stand-alone tokens of the formula in cell (row, col); nullopt when they cannot be
// walked.
std::optional<std::string> ResolveSharedFormula(std::string_view rgce, int row, int col);

// The position (row, col) that the one token of a shared formula, array formula or data
// table cell (PtgExp or PtgTbl) names: the first cell of its range; nullopt for any other
// formula.
std::optional<std::pair<uint16_t, uint16_t>> ExpTarget(std::string_view rgce);

// The size of the token at `pos` of a formula; 0 for one this reader does not know.
std::size_t FormulaTokenSize(std::string_view rgce, std::size_t pos);

}  // namespace xls

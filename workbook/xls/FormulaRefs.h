#pragma once
// Cell and area references inside parsed formulas (BIFF8 token arrays).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace xls {

// A reference token with absolute, 0-based coordinates; a cell is an area of one cell.
struct FormulaRef {
  bool threeD = false;
  uint16_t ixti = 0;  // EXTERNSHEET entry of a 3D reference
  int firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
};

enum class RefChange { Keep, Moved, Invalid };

// Calls `visit` for every absolute cell and area reference of `rgce` (PtgRef, PtgArea and
// their 3D forms), writing back moved coordinates and turning references that became
// invalid into #REF! tokens. Returns false, changing nothing, for tokens it cannot walk.
bool VisitReferences(std::string& rgce, const std::function<RefChange(FormulaRef&)>& visit);

// The tokens of a shared formula (relative PtgRefN/PtgAreaN and relative 3D references)
// as the stand-alone tokens of the formula in cell (row, col); nullopt when they cannot be
// walked.
std::optional<std::string> ResolveSharedFormula(std::string_view rgce, int row, int col);

// The position (row, col) that the one token of a shared formula, array formula or data
// table cell (PtgExp or PtgTbl) names: the first cell of its range; nullopt for any other
// formula.
std::optional<std::pair<uint16_t, uint16_t>> ExpTarget(std::string_view rgce);

}  // namespace xls

#pragma once
// A1-style cell and range names of a worksheet.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;

struct CellPos {
  int row = 0;
  int col = 0;
};

// A rectangle of cells, corners included.
struct CellArea {
  int row1 = 0, col1 = 0, row2 = 0, col2 = 0;
};

// Whether the cell (row, col) lies in `area`, whose first corner is its top left.
inline bool AreaHolds(const CellArea& area, int row, int col) {
  return area.row1 <= row && row <= area.row2 && area.col1 <= col && col <= area.col2;
}

// "A" -> 1, "XFD" -> 16384; nullopt for anything else (case ignored).
std::optional<int> ColumnNumber(std::string_view letters);
std::string ColumnLetters(int col);

// "B12" -> {12, 2}; nullopt unless it is a cell inside the sheet's limits ($ not allowed).
std::optional<CellPos> ParseCellName(std::string_view name);
std::string CellName(int row, int col);

// "A1:C3" or "B2" -> the area, its first corner top left ("C3:A1" reads as "A1:C3");
// nullopt when malformed.
std::optional<CellArea> ParseAreaName(std::string_view name);
// "B2" for a single cell, else "A1:C3".
std::string AreaName(const CellArea& area);

// A range as the sheet's range lists write it: what ParseAreaName reads, and whole columns
// ("D:E", rows 1 to the last) and whole rows ("2:11", every column).
std::optional<CellArea> ParseRangeName(std::string_view name);
// Whole columns as "D:E", whole rows as "2:11", else as AreaName.
std::string RangeName(const CellArea& area);
// The items of a space-separated range list ("A1:B2 D:D"), one after each space, empty
// ones included, so that joining them with single spaces gives the list again.
std::vector<std::string_view> RangeListItems(std::string_view list);

// A sheet's name as a reference writes it in quotes ('O''Brien'), and back from what stands
// between the quotes.
std::string QuoteSheetName(std::string_view name);
std::string UnquoteSheetName(std::string_view quoted);

}  // namespace xlsx

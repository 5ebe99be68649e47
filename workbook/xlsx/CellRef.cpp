/*
 * Converts between A1-style text and numeric cell positions, areas and ranges, bounded by kMaxRows
 * and kMaxCols. A cell name is split into leading letters and digits. Area names are built from
 * cell names, and range names add whole-column and whole-row forms. Range lists are split on
 * single spaces, and sheet names are quoted by doubling apostrophes.
 */
#include "workbook/xlsx/CellRef.h"

#include <algorithm>

namespace xlsx {

std::optional<int> ColumnNumber(std::string_view letters) {
  // Four or more letters can never be a column, and this also keeps col small enough for int.
  // Three letters can still pass XFD, which is checked after the loop.
  if (letters.empty() || letters.size() > 3) return std::nullopt;
  int col = 0;
  for (char c : letters) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return std::nullopt;
    // Each letter is a digit 1 to 26 in base 26, with no zero digit: "AB" gives 1*26 + 2 = 28, and
    // "XFD" gives 16384.
    col = col * 26 + (c - 'A' + 1);
  }
  if (col > kMaxCols) return std::nullopt;
  return col;
}

std::string ColumnLetters(int col) {
  std::string letters;
  while (col > 0) {
    // Subtracting 1 first maps 26 to 'Z'. For col 28: digit 27%26 = 1 gives 'B', then col becomes
    // 27/26 = 1, which gives 'A', so "AB". Zero or a negative col yields an empty string.
    const int digit = (col - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + digit));
    col = (col - 1) / 26;
  }
  return letters;
}

std::optional<CellPos> ParseCellName(std::string_view name) {
  std::size_t split = 0;
  while (split < name.size() && ((name[split] >= 'A' && name[split] <= 'Z') ||
                                 (name[split] >= 'a' && name[split] <= 'z'))) {
    ++split;
  }
  const std::optional<int> col = ColumnNumber(name.substr(0, split));
  const std::string_view digits = name.substr(split);
  // A missing row number, a leading zero or more than seven digits is refused. Seven digits keep
  // row*10 inside int until the limit check.
  if (!col || digits.empty() || digits.size() > 7 || digits[0] == '0') return std::nullopt;
  int row = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    row = row * 10 + (c - '0');
  }
  if (row > kMaxRows) return std::nullopt;
  return CellPos{row, *col};
}

std::string CellName(int row, int col) { return ColumnLetters(col) + std::to_string(row); }

std::optional<CellArea> ParseAreaName(std::string_view name) {
  const std::size_t colon = name.find(':');
  // With no colon, substr(0, npos) is the whole name, read as a single cell.
  const std::optional<CellPos> first = ParseCellName(name.substr(0, colon));
  if (!first) return std::nullopt;
  if (colon == std::string_view::npos) return CellArea{first->row, first->col, first->row, first->col};
  const std::optional<CellPos> last = ParseCellName(name.substr(colon + 1));
  if (!last) return std::nullopt;
  // Rows and columns are ordered separately, so "C1:A3" becomes rows 1 to 3 and columns A to C.
  return CellArea{std::min(first->row, last->row), std::min(first->col, last->col),
                  std::max(first->row, last->row), std::max(first->col, last->col)};
}

std::string AreaName(const CellArea& area) {
  if (area.row1 == area.row2 && area.col1 == area.col2) return CellName(area.row1, area.col1);
  return CellName(area.row1, area.col1) + ":" + CellName(area.row2, area.col2);
}

namespace {

// "D" or "11": one end of a whole-column or whole-row range.
std::optional<int> ParseRowNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 7 || digits[0] == '0') return std::nullopt;
  int row = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    row = row * 10 + (c - '0');
  }
  return row <= kMaxRows ? std::optional<int>(row) : std::nullopt;
}

}  // namespace

std::optional<CellArea> ParseRangeName(std::string_view name) {
  // Cell areas are tried first, so "A1:B2" is never taken as something else.
  if (std::optional<CellArea> area = ParseAreaName(name)) return area;
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view first = name.substr(0, colon), last = name.substr(colon + 1);
  // Both ends are letters only, for example "D:E", which spans every row.
  if (const auto col1 = ColumnNumber(first), col2 = ColumnNumber(last); col1 && col2) {
    return CellArea{1, std::min(*col1, *col2), kMaxRows, std::max(*col1, *col2)};
  }
  if (const auto row1 = ParseRowNumber(first), row2 = ParseRowNumber(last); row1 && row2) {
    return CellArea{std::min(*row1, *row2), 1, std::max(*row1, *row2), kMaxCols};
  }
  return std::nullopt;
}

std::vector<std::string_view> RangeListItems(std::string_view list) {
  std::vector<std::string_view> items;
  // The condition pos <= size lets a trailing space yield a last empty item: "A1 " gives "A1" and
  // "". An empty list gives one empty item.
  for (std::size_t pos = 0; pos <= list.size();) {
    const std::size_t end = std::min(list.find(' ', pos), list.size());
    items.push_back(list.substr(pos, end - pos));
    pos = end + 1;
  }
  return items;
}

std::string RangeName(const CellArea& area) {
  // An area covering every row and every column prints as columns, "A:XFD".
  if (area.row1 == 1 && area.row2 == kMaxRows) return ColumnLetters(area.col1) + ":" + ColumnLetters(area.col2);
  if (area.col1 == 1 && area.col2 == kMaxCols) return std::to_string(area.row1) + ":" + std::to_string(area.row2);
  return AreaName(area);
}

std::string QuoteSheetName(std::string_view name) {
  std::string quoted = "'";
  for (char c : name) {
    quoted += c;
    // Each apostrophe is doubled: O'Brien becomes 'O''Brien'.
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

std::string UnquoteSheetName(std::string_view quoted) {
  std::string name;
  for (std::size_t k = 0; k < quoted.size(); ++k) {
    name += quoted[k];
    // A doubled apostrophe is collapsed by skipping its twin. A lone apostrophe is kept as it
    // stands.
    if (quoted[k] == '\'' && k + 1 < quoted.size() && quoted[k + 1] == '\'') ++k;
  }
  return name;
}

}  // namespace xlsx

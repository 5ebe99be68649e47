#include "workbook/InsertRefusals.h"

#include <initializer_list>

#include "platform/Text.h"
#include "workbook/xlsx/CellRef.h"

namespace {

std::string Join(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a sheet's name would read as a cell ("AB12", "R1C1", "R", "C3") where a reference
// names it.
bool ReadsAsCell(std::string_view name) {
  std::size_t letters = 0;
  while (letters < name.size() && IsAsciiLetter(name[letters])) ++letters;
  std::size_t digits = letters;
  while (digits < name.size() && IsDigit(name[digits])) ++digits;
  if (digits == name.size() && letters >= 1 && letters <= 3 && digits > letters) return true;
  // R1C1 style: R, C, Rn, Cn, RnCn.
  std::size_t at = 0;
  const auto part = [&](char letter) {
    if (at < name.size() && (name[at] == letter || name[at] == letter + ('a' - 'A'))) {
      ++at;
      while (at < name.size() && IsDigit(name[at])) ++at;
      return true;
    }
    return false;
  };
  const bool row = part('R');
  const bool col = part('C');
  return (row || col) && at == name.size();
}

bool NeedsQuotes(std::string_view name) {
  if (name.empty() || IsDigit(name[0]) || name[0] == '.' || ReadsAsCell(name)) return true;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && !IsAsciiLetter(c) && !IsDigit(c) && c != '_' && c != '.') return true;
  }
  return false;
}

// The formula as a message shows it: with its "=", cut past kShownFormulaLength characters.
std::string ShownFormula(std::string_view formula) {
  const std::string text = SanitizeUtf8(formula);
  if (Utf16Length(text) <= kShownFormulaLength) return "=" + text;
  return "=" + Utf16Prefix(text, kShownFormulaLength - 3) + "...";
}

}  // namespace

std::string SheetQualifier(std::string_view sheets) {
  const std::size_t colon = sheets.find(':');
  const bool quote = NeedsQuotes(sheets.substr(0, colon)) ||
                     (colon != std::string_view::npos && NeedsQuotes(sheets.substr(colon + 1)));
  return quote ? xlsx::QuoteSheetName(sheets) : std::string(sheets);
}

std::string CellsOnSheet(std::string_view sheet, std::string_view cells) {
  return SheetQualifier(sheet) + "!" + std::string(cells);
}

std::string FormulaPhrase(const FormulaPlace& place, const std::optional<std::string>& formula) {
  const std::string shown = formula ? ShownFormula(*formula) : std::string();
  // After the place, in brackets: the formula, or that it cannot be shown.
  const std::string bracketed = formula ? " (" + shown + ")" : " (whose formula cannot be shown)";
  switch (place.holder) {
    case FormulaHolder::kCell:
      return formula ? Join({"the formula ", shown, " in ", place.where})
                     : Join({"the formula in ", place.where, " (which cannot be shown)"});
    case FormulaHolder::kDefinedName: return Join({"the defined name \"", place.where, "\"", bracketed});
    case FormulaHolder::kConditionalFormat: return Join({"the conditional format of ", place.where, bracketed});
    case FormulaHolder::kValidation: return Join({"the validation of ", place.where, bracketed});
    case FormulaHolder::kSharedFormula: return Join({"the shared formula of ", place.where, bracketed});
    case FormulaHolder::kChartSeries: return Join({"a chart series on the sheet ", place.where, bracketed});
    case FormulaHolder::kOtherOnSheet: return Join({"a formula on the sheet ", place.where, bracketed});
  }
  return place.where;
}

std::string SeveralSheetsRefusal(std::string_view formula) {
  return Join({"Cannot insert cells: ", formula, " refers to the moved cells on several sheets at once."});
}

std::string PartlyMovedRefusal(std::string_view formula, std::string_view range) {
  return Join({"Cannot insert cells: ", formula, " refers to ", range, ", of which only some cells would move."});
}

std::string UnreadableFormulaRefusal(std::string_view formula) {
  return Join({"Cannot insert cells: ", formula, " holds parts this program cannot read."});
}

std::string LookupThroughRelativeNameRefusal(std::string_view formula) {
  return Join({"Cannot insert cells: ", formula,
               " counts columns by number in a defined name whose cells depend on the cell using it."});
}

std::string LookupNumberCannotFollowRefusal(std::string_view formula) {
  return Join({"Cannot insert cells: ", formula, " counts columns by a number that cannot follow them."});
}

std::string LookupNotFollowedRefusal(std::string_view formula) {
  return Join({"Cannot insert cells: ", formula,
               " counts columns by number in a range the insert would widen, written in a form this program "
               "cannot follow."});
}

std::string UsersDisagreeRefusal(std::string_view formula) {
  return Join({"Cannot insert cells: ", formula,
               " would have to refer to other cells for some of the cells that use it."});
}

std::string MultiCellFormulaCutRefusal(std::string_view kind, std::string_view range) {
  return Join({"Cannot insert cells through the ", kind, " in ", range,
               ": its cells are changed only together."});
}

std::string MultiCellFormulaWriteRefusal(std::string_view cell, std::string_view kind,
                                         std::string_view range) {
  return Join({"Cannot write into ", cell, ": it is part of the ", kind, " in ", range,
               ", whose cells are changed only together."});
}

std::string RangeCutRefusal(std::string_view what, std::string_view range) {
  return Join({"Cannot insert cells in part of the ", what, " ", range,
               ": only some of its rows would move."});
}

std::string PivotTableCutRefusal(std::string_view name, std::string_view range) {
  return Join({"Cannot insert cells through the pivot table \"", name, "\" (", range, ")."});
}

std::string UnreadableReferenceRefusal(std::string_view text, std::string_view formula) {
  return Join({"Cannot insert cells: the reference ", text, " of ", formula,
               " names a different sheet at each end, so the cells it means cannot be told."});
}

std::string RelativeNameRefusal(std::string_view name) {
  return Join({"Cannot insert cells: ", name,
               " counts its cells from each cell that uses it, and its uses would need different changes."});
}

std::string RelativeNameReachBackRefusal(std::string_view name) {
  return Join({"Cannot insert cells: ", name,
               " has a relative reference that would have to reach left of or above the cells that use it, "
               "which not every spreadsheet program can read."});
}

std::string PivotSourceWidenRefusal(std::string_view what) {
  return Join({"Cannot insert cells inside ", what,
               ", which a pivot table reads: its fields are counted by their position"});
}

std::string PivotTableWriteRefusal(std::string_view cell, std::string_view name, std::string_view range) {
  return Join({"Cannot write into ", cell, ": it is part of the pivot table \"", name, "\" (", range,
               "), whose cells a spreadsheet program rebuilds from its source."});
}

std::string LookupNumberLeftOutRefusal(std::string_view formula) {
  return Join({"Cannot insert cells: ", formula,
               " counts columns with OFFSET's columns or width left out, which cannot follow the insert."});
}

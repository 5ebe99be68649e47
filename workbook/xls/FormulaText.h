#pragma once
// The text of a parsed formula (BIFF8 tokens) as a spreadsheet program shows it, for
// messages that name a formula.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace xls {

// What a formula's tokens name outside themselves.
struct FormulaNames {
  // The sheet, or run of sheets, of an EXTERNSHEET entry as a reference's qualifier writes it
  // ("Sheet1", "'Class A'", "ClassA:ClassB"); nullopt when it cannot be told.
  std::function<std::optional<std::string>(uint16_t ixti)> sheets;
  // The defined name that PtgName (no `ixti`) or PtgNameX (with its EXTERNSHEET entry) names
  // by its one-based `index`; nullopt when it cannot be told.
  std::function<std::optional<std::string>(std::optional<uint16_t> ixti, uint32_t index)> names;
};

// Where the relative parts of a formula's references count from: the cell (row, col),
// 0-based, when `offsets` (conditional formats, validations, shared formulas, defined
// names); otherwise the references hold the positions they name (a cell's formula).
// PtgRefN and PtgAreaN always count from the cell.
struct FormulaBase {
  int row = 0, col = 0;
  bool offsets = false;
};

// The formula's text without the leading "="; nullopt when a token cannot be shown. Never
// raises for damaged tokens.
std::optional<std::string> FormulaText(std::string_view rgce, const FormulaNames& names, const FormulaBase& base);

}  // namespace xls

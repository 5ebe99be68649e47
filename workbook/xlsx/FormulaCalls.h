#pragma once
// The function calls in a formula's text (as stored in a worksheet, without the leading
// "="), each with where its arguments stand: commas inside strings, quoted sheet names,
// structured references, array constants and nested calls do not part arguments.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace xlsx {

struct FormulaCall {
  std::string_view name;  // as written: "VLOOKUP", "_xlfn.XLOOKUP", "vlookup"
  // Each argument as offsets [first, second) into the formula, spaces kept; a call without
  // arguments ("NOW()") has one empty argument.
  std::vector<std::pair<std::size_t, std::size_t>> args;
};

// Every call, nested ones too, in the order their closing parentheses come. A call left
// open at the formula's end is not listed.
std::vector<FormulaCall> FormulaCalls(std::string_view formula);

}  // namespace xlsx

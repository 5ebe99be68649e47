#pragma once
// Functions that count a range's columns by number (VLOOKUP's column, INDEX's column,
// OFFSET's columns and width) keep counting the same cells when the insert widens the range
// or moves the cells they reach.

#include <functional>
#include <string>

#include "workbook/xls/ColumnInsert.h"
#include "workbook/xls/FormulaSpans.h"

namespace xls {

// How a refusal names the formula whose lookups are moved: `phrase` gives the formula and
// where it stands, `disagree` the refusal for cells using it that would need different numbers.
struct LookupRefusals {
  std::function<std::string()> phrase;
  std::function<std::string()> disagree;
};

// Changes the column numbers written in a formula's tokens (a number, maybe negated) whose
// count crosses the inserted cells. `rgce` holds the tokens as they were before the insert;
// `kind` and `use` say where the formula is used, as for moving its references. A number
// taken from a cell or computed is left as it is. Raises EInsertRefused (`refusals.disagree`)
// when the cells using the formula would need different numbers, and naming the formula when
// a number cannot be changed in place or the call cannot be read.
void MoveLookupPositions(std::string& rgce, FormulaKind kind, const RefMove& move, const FormulaUse& use,
                         const LookupRefusals& refusals);

}  // namespace xls

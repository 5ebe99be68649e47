#pragma once
// Lookups that count the columns of a range by position, across an insert of cells: when
// the insert widens the range a lookup counts in, a position written as a number follows
// the column it counted, so that the lookup reads the same cells after the insert as
// before. A position computed by a formula (MATCH over the header row) follows already;
// one taken from another cell is left, as spreadsheet programs leave it when a person
// inserts a column.
//
// Covered: VLOOKUP's column; INDEX's column, and its one position over a single row;
// OFFSET's columns and width. Rows counted down, and HLOOKUP's row, stay.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/xlsx/CellRef.h"
#include "workbook/xlsx/FormulaRefs.h"

namespace xlsx {

class CellShift;

// The one reference a range argument written as a word stands for (a defined name, a
// table); nothing when it stands for no reference of a fixed place.
using RangeNameLookup = std::function<std::optional<SoleRef>(std::string_view text, std::string_view ownSheet)>;

class LookupPositions {
 public:
  // The insert `shift` of the sheet `activeSheet`; `names` finds what range arguments
  // written as names stand for.
  LookupPositions(std::string_view activeSheet, const CellShift& shift, RangeNameLookup names);

  // The formula (of the sheet `ownSheet`, before the insert) with its lookups' positions
  // changed; every other character as it is. `relativeKnown` false: the formula is a
  // defined name's, whose relative references are counted from each cell that uses it, and
  // a range written with one is left.
  std::string Follow(std::string_view formula, std::string_view ownSheet, bool relativeKnown = true) const;

 private:
  struct Edit {
    std::size_t first, last;
    long long value;
  };
  using Span = std::pair<std::size_t, std::size_t>;

  // The range an argument stands for when the insert's cells lie in its rows.
  std::optional<CellArea> RangeInBand(std::string_view formula, Span arg, std::string_view ownSheet,
                                      bool relativeKnown) const;
  // A position counted from the range's first column (VLOOKUP, INDEX).
  void ColumnPosition(std::string_view formula, const CellArea& range, Span position, std::vector<Edit>& edits) const;
  // OFFSET(ref, rows, cols, height, width) with `ref` the range of its first argument.
  void Offset(std::string_view formula, const CellArea& ref, const std::vector<Span>& args,
              std::vector<Edit>& edits) const;

  std::string_view FActive;
  const CellShift& FShift;
  RangeNameLookup FNames;
};

// The range arguments (without the blanks around them) of the formula's lookups that count
// columns by a number written in it: which columns that number means is known only where the
// range is.
std::vector<std::string_view> RangesCountedByNumber(std::string_view formula);

// How a formula reads after the insert: its lookups' positions follow, then its references
// move as `refs` moves them.
struct FormulaMove {
  const RefVisitor& refs;
  const LookupPositions& lookups;

  std::string operator()(std::string_view formula, std::string_view ownSheet) const {
    return RewriteFormulaRefs(lookups.Follow(formula, ownSheet), ownSheet, refs);
  }
};

}  // namespace xlsx

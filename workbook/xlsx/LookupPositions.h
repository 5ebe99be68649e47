#pragma once
// Lookups that count the columns of a range by position, across an insert of cells: when
// the insert widens the range a lookup counts in, a position written as a number follows
// the column it counted, so that the lookup reads the same cells after the insert as
// before. A position computed by a formula (MATCH over the header row) follows already;
// one taken from another cell is left, as spreadsheet programs leave it when a person
// inserts a column.
//
// Covered: VLOOKUP's column; INDEX's column, and its one position over a single row;
// OFFSET's columns and width. Rows counted down, and HLOOKUP's row, stay. A number that
// would have to change but cannot be made to follow is found by Check, so that the insert
// is refused rather than leave a copy whose numbers differ.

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
struct FormulaCall;

// The one reference a range argument written as a word stands for (a defined name, a
// table); nothing when it stands for no reference of a fixed place.
using RangeNameLookup = std::function<std::optional<SoleRef>(std::string_view text, std::string_view ownSheet)>;
// The formula of the defined name a range argument written as a word names.
using NameFormulaLookup =
    std::function<std::optional<std::string>(std::string_view text, std::string_view ownSheet)>;

// Whether a formula's lookups can follow the insert.
enum class LookupFollow {
  kFollows,
  kRelativeRange,  // a defined name's number counts in a range placed by each use
  kUnreadable,     // a number counts in a range the insert may widen, written in a form not followed
};

class LookupPositions {
 public:
  // The insert `shift` of the sheet `activeSheet`; `names` finds what range arguments
  // written as names stand for, `around` the whole of what one lies within when its part
  // cannot be read (a table's, by an item not known), and `formulas` the formula of a
  // defined name that is not one reference.
  LookupPositions(std::string_view activeSheet, const CellShift& shift, RangeNameLookup names,
                  RangeNameLookup around = {}, NameFormulaLookup formulas = {});

  // The formula (of the sheet `ownSheet`, before the insert) with its lookups' positions
  // changed; every other character as it is. `relativeKnown` false: the formula is a
  // defined name's, whose relative references are counted from each cell that uses it, and
  // a range written with one is left.
  std::string Follow(std::string_view formula, std::string_view ownSheet, bool relativeKnown = true) const;

  // Whether Follow makes every position of the formula that must change follow; a defined
  // name's formula (`relativeKnown` false) is read with `ownSheet` empty.
  LookupFollow Check(std::string_view formula, std::string_view ownSheet, bool relativeKnown = true) const;

 private:
  struct Edit {
    std::size_t first, last;
    std::string text;
  };
  using Span = std::pair<std::size_t, std::size_t>;
  struct Plan {
    std::vector<Edit> edits;
    LookupFollow verdict = LookupFollow::kFollows;
  };

  // `throughNames` false: a defined name's formula is not read (one being read already).
  Plan Planned(std::string_view formula, std::string_view ownSheet, bool relativeKnown, bool throughNames) const;
  // What the range argument `rangeArg` of the lookup `call` (with a position written as a
  // number when `numbered`) means to the insert: its area when the insert's cells lie in its
  // rows; a range whose numbers cannot follow sets the plan's verdict.
  std::optional<CellArea> RangeInBand(std::string_view formula, const FormulaCall& call, std::size_t rangeArg,
                                      bool numbered, std::string_view ownSheet, bool relativeKnown,
                                      bool throughNames, Plan& plan) const;
  // Whether a reference of `text` is one the insert widens.
  bool Widens(std::string_view text, std::string_view ownSheet) const;
  // The positions of one lookup over `range`.
  void Positions(std::string_view formula, std::string_view name, const CellArea& range, const std::vector<Span>& args,
                 Plan& plan) const;
  // A position counted from the range's first column (VLOOKUP, INDEX).
  void ColumnPosition(std::string_view formula, const CellArea& range, Span position, Plan& plan) const;
  // OFFSET(ref, rows, cols, height, width) with `ref` the range of its first argument.
  void Offset(std::string_view formula, const CellArea& ref, const std::vector<Span>& args, Plan& plan) const;

  std::string_view FActive;
  const CellShift& FShift;
  RangeNameLookup FNames;
  RangeNameLookup FAround;
  NameFormulaLookup FFormulas;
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

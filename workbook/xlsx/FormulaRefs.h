#pragma once
// Finds the A1-style references in a formula's text (as stored in a worksheet, without the
// leading "=") and rewrites the ones a visitor changes. String literals, function names,
// defined names, structured (table) references and error literals are left as they are.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace xlsx {

struct FormulaRef {
  enum class Kind { Cell, Area, Columns, Rows };
  Kind kind = Kind::Cell;
  // Whole columns span every row and whole rows every column; a cell has row2 == row1.
  int row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  bool absRow1 = false, absCol1 = false, absRow2 = false, absCol2 = false;
};

// Where a reference points: `sheet` is its qualifier or, when it has none, the formula's
// own sheet; `external` marks references into other workbooks and 3-D references, whose
// sheet is not one sheet of this workbook. `sheetRun` marks a 3-D reference to a run of
// this workbook's sheets: `sheet` then reads "First:Last". `unreadable`, when not empty, is
// the text of a reference whose ends name different sheets ("Ans!D2:Other!D11"): the
// visitor is called once for each of them, its `ref` means nothing and the text is kept.
struct RefTarget {
  std::string_view sheet;
  bool external = false;
  bool sheetRun = false;
  std::string_view unreadable;
};

enum class RefEdit { Keep, Changed, Invalid };

// Called for each reference; it may change `ref` and report Changed, or report Invalid to
// have the reference replaced by #REF!.
using RefVisitor = std::function<RefEdit(const RefTarget& target, FormulaRef& ref)>;

// A range whose far end names its sheet again ("Ans!D2:Ans!D11") is read as one range and
// keeps both names when it changes.
std::string RewriteFormulaRefs(std::string_view formula, std::string_view ownSheet,
                               const RefVisitor& visit);

// Calls fn(sheet, name) for each word of the formula that may be a defined name: `sheet` is
// the sheet that qualifies it ("Sheet1!Rate"), or empty.
using NameVisitor = std::function<void(std::string_view sheet, std::string_view name)>;
void ForEachNameInFormula(std::string_view formula, const NameVisitor& fn);

// A formula text that is one reference of this workbook and nothing else, spaces around it
// aside ("Class!$A$2:$D$11", "'Class 2'!B2", "C:C"): the sheet it points into (`ownSheet`
// when it names none) and the reference. Nothing for any other text.
struct SoleRef {
  std::string sheet;
  FormulaRef ref;
};
std::optional<SoleRef> ReadSoleReference(std::string_view text, std::string_view ownSheet);

// Whether some part of the reference is counted from the cell that uses it.
bool IsRelative(const FormulaRef& ref);

// The formula as it reads when copied `rows` down and `cols` right: the relative parts of
// every reference move (a shared formula's text for one of its cells).
std::string TranslateFormula(std::string_view formula, int rows, int cols);

}  // namespace xlsx

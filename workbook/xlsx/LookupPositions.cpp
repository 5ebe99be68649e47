#include "workbook/xlsx/LookupPositions.h"

#include <algorithm>
#include <vector>

#include "platform/Text.h"
#include "workbook/xlsx/CellShift.h"
#include "workbook/xlsx/FormulaCalls.h"

namespace xlsx {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The argument without the blanks around it.
std::pair<std::size_t, std::size_t> Trimmed(std::string_view f, std::pair<std::size_t, std::size_t> arg) {
  while (arg.first < arg.second && IsBlank(f[arg.first])) ++arg.first;
  while (arg.second > arg.first && IsBlank(f[arg.second - 1])) --arg.second;
  return arg;
}

// A position written as an integer ("4", or "-2" where `signed_`): its place and value.
struct Literal {
  std::size_t first, last;
  long long value;
};

std::optional<Literal> ReadLiteral(std::string_view f, std::pair<std::size_t, std::size_t> arg, bool signed_) {
  const auto [first, last] = Trimmed(f, arg);
  const bool negative = signed_ && first < last && f[first] == '-';
  const std::size_t digits = first + (negative ? 1 : 0);
  if (digits == last || last - digits > 9) return std::nullopt;
  long long value = 0;
  for (std::size_t k = digits; k < last; ++k) {
    if (f[k] < '0' || f[k] > '9') return std::nullopt;
    value = value * 10 + (f[k] - '0');
  }
  return Literal{first, last, negative ? -value : value};
}

// The function's name without the prefix files give newer functions ("_xlfn.").
std::string FunctionName(std::string_view written) {
  std::string name = LowerAscii(written);
  for (std::string_view prefix : {"_xlfn.", "_xlws."}) {
    if (name.starts_with(prefix)) name.erase(0, prefix.size());
  }
  return name;
}

// The argument of a lookup that holds the range it counts in, and those that may count its
// columns: INDEX's one position counts them over a single row.
struct Counting {
  std::size_t range;
  std::vector<std::size_t> positions;
};

std::optional<Counting> CountingOf(const FormulaCall& call) {
  const std::string name = FunctionName(call.name);
  const std::size_t count = call.args.size();
  if (name == "vlookup" && count >= 3) return Counting{1, {2}};
  if (name == "index" && count >= 2) return Counting{0, {count >= 3 ? std::size_t{2} : std::size_t{1}}};
  if (name == "offset" && count >= 3) return Counting{0, {2, 4}};
  return std::nullopt;
}

}  // namespace

std::vector<std::string_view> RangesCountedByNumber(std::string_view formula) {
  std::vector<std::string_view> ranges;
  if (formula.find('(') == std::string_view::npos) return ranges;
  for (const FormulaCall& call : FormulaCalls(formula)) {
    const std::optional<Counting> counting = CountingOf(call);
    if (!counting) continue;
    const bool byNumber = std::any_of(counting->positions.begin(), counting->positions.end(), [&](std::size_t arg) {
      return arg < call.args.size() && ReadLiteral(formula, call.args[arg], true);
    });
    const auto [first, last] = Trimmed(formula, call.args[counting->range]);
    if (byNumber) ranges.push_back(formula.substr(first, last - first));
  }
  return ranges;
}

LookupPositions::LookupPositions(std::string_view activeSheet, const CellShift& shift, RangeNameLookup names)
    : FActive(activeSheet), FShift(shift), FNames(std::move(names)) {}

std::optional<CellArea> LookupPositions::RangeInBand(std::string_view f, Span arg, std::string_view ownSheet,
                                                     bool relativeKnown) const {
  const std::string_view text = f.substr(arg.first, arg.second - arg.first);
  std::optional<SoleRef> found = ReadSoleReference(text, ownSheet);
  if (found && !relativeKnown && IsRelative(found->ref)) return std::nullopt;
  if (!found && FNames) found = FNames(Trim(text), ownSheet);
  if (!found || !SameText(found->sheet, FActive)) return std::nullopt;
  const FormulaRef& ref = found->ref;
  const CellArea area{std::min(ref.row1, ref.row2), std::min(ref.col1, ref.col2), std::max(ref.row1, ref.row2),
                      std::max(ref.col1, ref.col2)};
  if (area.row1 < FShift.FirstRow() || area.row2 > FShift.ReferencedLastRow()) return std::nullopt;
  return area;
}

void LookupPositions::ColumnPosition(std::string_view f, const CellArea& range, Span position,
                                     std::vector<Edit>& edits) const {
  const int c = FShift.Col();
  const std::optional<Literal> n = ReadLiteral(f, position, false);
  if (!n || n->value < 1 || !(range.col1 < c && c <= range.col2)) return;
  if (range.col1 + n->value - 1 >= c) edits.push_back({n->first, n->last, n->value + FShift.Count()});
}

void LookupPositions::Offset(std::string_view f, const CellArea& ref, const std::vector<Span>& args,
                             std::vector<Edit>& edits) const {
  const int c = FShift.Col();
  const Span colsArg = Trimmed(f, args[2]);
  const std::optional<Literal> cols = ReadLiteral(f, colsArg, true);
  if (!cols && colsArg.first != colsArg.second) return;  // counted by a formula or another cell
  const long long target = ref.col1 + (cols ? cols->value : 0);
  if (target < 1) return;
  const bool moves = ref.col1 >= c;
  if (cols && !moves && target >= c) edits.push_back({cols->first, cols->last, cols->value + FShift.Count()});
  if (cols && moves && target < c) edits.push_back({cols->first, cols->last, cols->value - FShift.Count()});
  if (args.size() < 5) return;
  const std::optional<Literal> width = ReadLiteral(f, args[4], false);
  if (width && width->value >= 1 && target < c && c <= target + width->value - 1) {
    edits.push_back({width->first, width->last, width->value + FShift.Count()});
  }
}

std::string LookupPositions::Follow(std::string_view f, std::string_view ownSheet, bool relativeKnown) const {
  if (f.find('(') == std::string_view::npos) return std::string(f);
  std::vector<Edit> edits;
  for (const FormulaCall& call : FormulaCalls(f)) {
    const std::optional<Counting> counting = CountingOf(call);
    if (!counting) continue;
    const std::string name = FunctionName(call.name);
    const std::vector<Span>& args = call.args;
    const std::optional<CellArea> range = RangeInBand(f, args[counting->range], ownSheet, relativeKnown);
    if (!range) continue;
    if (name == "vlookup") {
      ColumnPosition(f, *range, args[2], edits);
    } else if (name == "index" && args.size() >= 3) {
      ColumnPosition(f, *range, args[2], edits);
    } else if (name == "index" && range->row1 == range->row2) {
      ColumnPosition(f, *range, args[1], edits);  // one position over one row counts columns
    } else if (name == "offset") {
      Offset(f, *range, args, edits);
    }
  }
  if (edits.empty()) return std::string(f);
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.first > b.first; });
  std::string out(f);
  for (const Edit& edit : edits) out.replace(edit.first, edit.last - edit.first, std::to_string(edit.value));
  return out;
}

}  // namespace xlsx

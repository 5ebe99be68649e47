#include "workbook/xlsx/LookupPositions.h"

#include <algorithm>
#include <charconv>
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

// The argument without the parentheses that only enclose it, and the blanks around them:
// "(Class!A1:E3)" reads as the range inside.
std::pair<std::size_t, std::size_t> Bare(std::string_view f, std::pair<std::size_t, std::size_t> arg) {
  arg = Trimmed(f, arg);
  while (arg.second - arg.first >= 2 && f[arg.first] == '(' && f[arg.second - 1] == ')') {
    int depth = 0;
    std::size_t k = arg.first;
    for (; k < arg.second; ++k) {
      const char c = f[k];
      if (c == '"' || c == '\'') {
        const std::size_t close = f.find(c, k + 1);
        if (close == std::string_view::npos || close >= arg.second) return arg;
        k = close;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        break;
      }
    }
    if (k != arg.second - 1) return arg;  // "(A1):(B2)": the first one closes early
    arg = Trimmed(f, {arg.first + 1, arg.second - 1});
  }
  return arg;
}

// A position written as a number: its place, its value as the lookup counts it (the whole
// part), and whether it is written plainly as an integer ("4", "-2"), which is what is
// rewritten; "+3" or "5.0" is not.
struct Literal {
  std::size_t first, last;
  long long value;
  bool plain;
};

std::optional<Literal> ReadLiteral(std::string_view f, std::pair<std::size_t, std::size_t> arg) {
  const auto [first, last] = Bare(f, arg);
  std::size_t k = first;
  bool negative = false;
  while (k < last && (f[k] == '+' || f[k] == '-')) negative ^= f[k++] == '-';
  const std::size_t digits = k;
  const auto skipDigits = [&] {
    const std::size_t from = k;
    while (k < last && f[k] >= '0' && f[k] <= '9') ++k;
    return k - from;
  };
  std::size_t count = skipDigits();
  const std::size_t integerEnd = k;
  if (k < last && f[k] == '.') {
    ++k;
    count += skipDigits();
  }
  if (count == 0) return std::nullopt;
  if (k < last && (f[k] == 'e' || f[k] == 'E')) {
    ++k;
    if (k < last && (f[k] == '+' || f[k] == '-')) ++k;
    if (skipDigits() == 0) return std::nullopt;
  }
  if (k != last) return std::nullopt;
  double magnitude = 0;  // read the same whatever the program's locale
  std::from_chars(f.data() + digits, f.data() + last, magnitude);
  const long long whole = magnitude >= 1e9 ? 1000000000LL : static_cast<long long>(magnitude);
  const bool plain = integerEnd == last && last - digits <= 9 && digits - first == (negative ? 1u : 0u) &&
                     (!negative || f[first] == '-');
  return Literal{first, last, negative ? -whole : whole, plain};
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

// Whether a position of the lookup is written as a number.
bool CountsByNumber(std::string_view f, const FormulaCall& call, const Counting& counting) {
  return std::any_of(counting.positions.begin(), counting.positions.end(),
                     [&](std::size_t arg) { return arg < call.args.size() && ReadLiteral(f, call.args[arg]); });
}

// An edit's text writing `value`.
std::string Written(long long value) { return std::to_string(value); }

}  // namespace

std::vector<std::string_view> RangesCountedByNumber(std::string_view formula) {
  std::vector<std::string_view> ranges;
  if (formula.find('(') == std::string_view::npos) return ranges;
  for (const FormulaCall& call : FormulaCalls(formula)) {
    const std::optional<Counting> counting = CountingOf(call);
    if (!counting || !CountsByNumber(formula, call, *counting)) continue;
    const auto [first, last] = Bare(formula, call.args[counting->range]);
    ranges.push_back(formula.substr(first, last - first));
  }
  return ranges;
}

LookupPositions::LookupPositions(std::string_view activeSheet, const CellShift& shift, RangeNameLookup names,
                                 RangeNameLookup around, NameFormulaLookup formulas)
    : FActive(activeSheet),
      FShift(shift),
      FNames(std::move(names)),
      FAround(std::move(around)),
      FFormulas(std::move(formulas)) {}

bool LookupPositions::Widens(std::string_view text, std::string_view ownSheet) const {
  bool widens = false;
  RewriteFormulaRefs(text, ownSheet, [&](const RefTarget& target, FormulaRef& ref) {
    if (target.external || !SameText(target.sheet, FActive)) return RefEdit::Keep;
    FormulaRef moved = ref;
    if (FShift.ShiftRef(moved) == RefEdit::Changed && moved.col2 - moved.col1 != ref.col2 - ref.col1) widens = true;
    return RefEdit::Keep;
  });
  return widens;
}

std::optional<CellArea> LookupPositions::RangeInBand(std::string_view f, const FormulaCall& call,
                                                     std::size_t rangeArg, bool numbered, std::string_view ownSheet,
                                                     bool relativeKnown, bool throughNames, Plan& plan) const {
  const Span bare = Bare(f, call.args[rangeArg]);
  const std::string_view text = f.substr(bare.first, bare.second - bare.first);
  const auto areaOf = [](const FormulaRef& ref) {
    return CellArea{std::min(ref.row1, ref.row2), std::min(ref.col1, ref.col2), std::max(ref.row1, ref.row2),
                    std::max(ref.col1, ref.col2)};
  };
  const auto inBand = [&](const CellArea& area) {
    return area.row1 >= FShift.FirstRow() && area.row2 <= FShift.ReferencedLastRow();
  };
  const auto refuse = [&](LookupFollow why) {
    if (plan.verdict == LookupFollow::kFollows) plan.verdict = why;
    return std::nullopt;
  };
  std::optional<SoleRef> found = ReadSoleReference(text, ownSheet);
  if (found && !relativeKnown && IsRelative(found->ref)) {
    // Counted from each use: on this sheet for some use, perhaps, and in the moved rows. Its
    // columns, when they are fixed, tell whether a number would have to change.
    if (!found->sheet.empty() && !SameText(found->sheet, FActive)) return std::nullopt;
    const FormulaRef& ref = found->ref;
    const bool columnsFixed =
        ref.kind == FormulaRef::Kind::Rows || (ref.kind != FormulaRef::Kind::Columns && ref.absCol1 && ref.absCol2);
    if (!columnsFixed) return numbered ? refuse(LookupFollow::kRelativeRange) : std::nullopt;
    Plan some;
    Positions(f, FunctionName(call.name), areaOf(ref), call.args, some);
    return some.edits.empty() && some.verdict == LookupFollow::kFollows ? std::nullopt
                                                                         : refuse(LookupFollow::kRelativeRange);
  }
  if (!found && FNames) found = FNames(text, ownSheet);
  if (!found) {
    // Not read, yet the insert may widen it: a number counting in it could not follow. A
    // name's formula may widen it too by a lookup's width that follows.
    const std::optional<SoleRef> around = FAround ? FAround(text, ownSheet) : std::nullopt;
    const std::optional<std::string> formula =
        !around && throughNames && FFormulas ? FFormulas(text, ownSheet) : std::nullopt;
    bool widens = false;
    if (around) {
      const CellArea area = areaOf(around->ref);
      widens = SameText(around->sheet, FActive) && inBand(area) && area.col1 < FShift.Col() &&
               FShift.Col() <= area.col2;
    } else if (formula) {
      const Plan inner = Planned(*formula, ownSheet, false, false);
      widens = Widens(*formula, ownSheet) || !inner.edits.empty() || inner.verdict != LookupFollow::kFollows;
    } else {
      widens = Widens(text, ownSheet);
    }
    return widens && numbered ? refuse(LookupFollow::kUnreadable) : std::nullopt;
  }
  if (!SameText(found->sheet, FActive)) return std::nullopt;
  const CellArea area = areaOf(found->ref);
  if (!inBand(area)) return std::nullopt;
  return area;
}

void LookupPositions::ColumnPosition(std::string_view f, const CellArea& range, Span position, Plan& plan) const {
  const int c = FShift.Col();
  const std::optional<Literal> n = ReadLiteral(f, position);
  if (!n || n->value < 1 || !(range.col1 < c && c <= range.col2)) return;
  if (range.col1 + n->value - 1 < c) return;
  if (!n->plain) {
    plan.verdict = LookupFollow::kUnreadable;
    return;
  }
  plan.edits.push_back({n->first, n->last, Written(n->value + FShift.Count())});
}

void LookupPositions::Offset(std::string_view f, const CellArea& ref, const std::vector<Span>& args,
                             Plan& plan) const {
  const int c = FShift.Col();
  const Span colsArg = Bare(f, args[2]);
  const std::optional<Literal> cols = ReadLiteral(f, colsArg);
  if (!cols && colsArg.first != colsArg.second) return;  // counted by a formula or another cell
  const long long target = ref.col1 + (cols ? cols->value : 0);
  const bool moves = ref.col1 >= c;
  const auto change = [&](const Literal& literal, long long value) {
    if (!literal.plain) {
      plan.verdict = LookupFollow::kUnreadable;
    } else {
      plan.edits.push_back({literal.first, literal.last, Written(value)});
    }
  };
  if (cols && !moves && target >= c) change(*cols, cols->value + FShift.Count());
  if (cols && moves && target < c) change(*cols, cols->value - FShift.Count());
  if (target < 1) return;  // off the sheet's edge: an error before and after
  const Span widthArg = args.size() >= 5 ? Bare(f, args[4]) : Span{};
  if (widthArg.first != widthArg.second) {
    const std::optional<Literal> width = ReadLiteral(f, widthArg);
    if (width && width->value >= 1 && target < c && c <= target + width->value - 1) {
      change(*width, width->value + FShift.Count());
    }
    return;
  }
  // No width: the ref's own, which grows when the insert widens the ref. That is right only
  // when the insert falls inside the cells reached; elsewhere the old width is written.
  const long long old = ref.col2 - ref.col1 + 1;
  if (!(ref.col1 < c && c <= ref.col2) || (target < c && c <= target + old - 1)) return;
  if (args.size() >= 5) {
    plan.edits.push_back({args[4].first, args[4].second, Written(old)});
  } else if (args.size() == 4) {
    plan.edits.push_back({args[3].second, args[3].second, "," + Written(old)});
  } else {
    plan.edits.push_back({args[2].second, args[2].second, "," + Written(ref.row2 - ref.row1 + 1) + "," + Written(old)});
  }
}

void LookupPositions::Positions(std::string_view f, std::string_view name, const CellArea& range,
                                const std::vector<Span>& args, Plan& plan) const {
  if (name == "vlookup") {
    ColumnPosition(f, range, args[2], plan);
  } else if (name == "index" && args.size() >= 3) {
    ColumnPosition(f, range, args[2], plan);
  } else if (name == "index" && range.row1 == range.row2) {
    ColumnPosition(f, range, args[1], plan);  // one position over one row counts columns
  } else if (name == "offset") {
    Offset(f, range, args, plan);
  }
}

LookupPositions::Plan LookupPositions::Planned(std::string_view f, std::string_view ownSheet, bool relativeKnown,
                                               bool throughNames) const {
  Plan plan;
  if (f.find('(') == std::string_view::npos) return plan;
  for (const FormulaCall& call : FormulaCalls(f)) {
    const std::optional<Counting> counting = CountingOf(call);
    if (!counting) continue;
    const bool numbered = CountsByNumber(f, call, *counting);
    const std::optional<CellArea> range =
        RangeInBand(f, call, counting->range, numbered, ownSheet, relativeKnown, throughNames, plan);
    if (range) Positions(f, FunctionName(call.name), *range, call.args, plan);
  }
  return plan;
}

LookupFollow LookupPositions::Check(std::string_view f, std::string_view ownSheet, bool relativeKnown) const {
  return Planned(f, ownSheet, relativeKnown, true).verdict;
}

std::string LookupPositions::Follow(std::string_view f, std::string_view ownSheet, bool relativeKnown) const {
  Plan plan = Planned(f, ownSheet, relativeKnown, true);
  if (plan.edits.empty()) return std::string(f);
  std::sort(plan.edits.begin(), plan.edits.end(), [](const Edit& a, const Edit& b) { return a.first > b.first; });
  std::string out(f);
  for (const Edit& edit : plan.edits) out.replace(edit.first, edit.last - edit.first, edit.text);
  return out;
}

}  // namespace xlsx

#include "workbook/xls/LookupPositions.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "workbook/InsertRefusals.h"
#include "workbook/xls/ByteIo.h"
#include "workbook/xls/FormulaCalls.h"
#include "workbook/xls/FormulaTokens.h"

namespace xls {
namespace {

constexpr uint16_t kIndex = 29, kOffset = 78, kVlookup = 102;
constexpr uint8_t kName = 0x23, kRef = 0x24, kArea = 0x25, kRef3d = 0x3A, kArea3d = 0x3B, kInt = 0x1E;

// The argument that holds the range a call counts in, and those that may count its columns.
struct Counting {
  std::size_t range;
  std::vector<std::size_t> positions;
};

std::optional<Counting> CountingOf(const FunctionCall& call) {
  switch (call.function) {
    case kVlookup: return Counting{1, {2}};
    case kIndex: return Counting{0, {call.args.size() >= 3 ? std::size_t{2} : std::size_t{1}}};
    case kOffset: return Counting{0, {2, 4}};
    default: return std::nullopt;
  }
}

// A number a call's argument counts by, truncated as the functions do; none for an argument
// that is not a number written in the formula.
std::optional<int> Position(std::string_view rgce, const FunctionCall& call, std::size_t arg) {
  if (arg >= call.args.size() || call.args[arg].kind != Operand::Kind::kNumber) return std::nullopt;
  const double value = NumberValue(rgce, call.args[arg]);
  if (!(std::fabs(value) < 0x10000)) return std::nullopt;
  return static_cast<int>(std::trunc(value));
}

// A change of the number in argument `arg`.
struct PositionEdit {
  std::size_t arg;
  int delta;
  bool operator==(const PositionEdit&) const = default;
};
using Edits = std::vector<PositionEdit>;

bool Widened(FormulaRef ref, const RefMove& move) {
  const int width = ref.lastCol - ref.firstCol;
  return move(ref) == RefChange::Moved && ref.lastCol - ref.firstCol > width;
}

// A column counted from the range's first column (VLOOKUP's, INDEX's): where the range
// widens, a column at or past the inserted cells is one further on.
Edits ColumnInRange(const FormulaRef& range, std::optional<int> column, std::size_t arg, const RefMove& move) {
  if (!column || range.firstCol + *column - 1 < move.insert.col || !Widened(range, move)) return {};
  return {{arg, move.insert.count}};
}

bool LeftOut(const FunctionCall& call, std::size_t arg) {
  return arg >= call.args.size() || call.args[arg].kind == Operand::Kind::kMissing;
}

// OFFSET's columns: none when left out.
std::optional<int> OffsetColumns(std::string_view rgce, const FunctionCall& call) {
  return LeftOut(call, 2) ? std::optional<int>(0) : Position(rgce, call, 2);
}

// OFFSET(ref, rows, cols, height, width) reaches cells counted from `ref`: its numbers must
// count from where `ref` goes to where those cells go, as a reference to them follows them
// (rows beyond those that move included). A width left out is the width of `ref`, and must
// stay so; of a width taken from a cell or computed only the first column is known.
Edits OffsetEdits(std::string_view rgce, const FunctionCall& call, const FormulaRef& ref, const RefMove& move,
                  const LookupRefusals& refusals) {
  const bool onSheet = ref.threeD ? move.scope(ref.ixti) == SheetScope::kThis : move.onThisSheet;
  const auto cols = OffsetColumns(rgce, call);
  if (!onSheet || !cols) return {};
  const auto width = Position(rgce, call, 4);
  const int refWidth = ref.lastCol - ref.firstCol + 1;
  const int columns = LeftOut(call, 4) ? refWidth : width.value_or(1);
  if (columns < 1) return {};  // an error whatever the columns
  FormulaRef reached = ref;
  reached.firstCol = ref.firstCol + *cols;
  reached.lastCol = reached.firstCol + columns - 1;
  FormulaRef movedRef = ref;
  if (move.OnThisSheet(movedRef) == RefChange::Invalid) return {};
  // Cells off the sheet give an error: they stay off it.
  const bool reachable = reached.firstCol >= 0 && reached.lastCol < kMaxCols;
  if (reachable && move.OnThisSheet(reached) == RefChange::Invalid) return {};
  Edits edits;
  if (const int delta = reached.firstCol - movedRef.firstCol - *cols; delta != 0) {
    if (LeftOut(call, 2)) throw EInsertRefused(LookupNumberLeftOutRefusal(refusals.phrase()));
    edits.push_back({2, delta});
  }
  const int reachedWidth = reached.lastCol - reached.firstCol + 1;
  if (reachable && LeftOut(call, 4) && reachedWidth != movedRef.lastCol - movedRef.firstCol + 1)
    throw EInsertRefused(LookupNumberLeftOutRefusal(refusals.phrase()));
  if (width && reachedWidth != *width) edits.push_back({4, reachedWidth - *width});
  return edits;
}

Edits EditsFor(std::string_view rgce, const FunctionCall& call, const FormulaRef& range, const RefMove& move,
               const LookupRefusals& refusals) {
  switch (call.function) {
    case kVlookup: return ColumnInRange(range, Position(rgce, call, 2), 2, move);
    case kIndex:
      if (call.args.size() >= 3) return ColumnInRange(range, Position(rgce, call, 2), 2, move);
      // One position over one row counts its columns.
      if (range.firstRow == range.lastRow && range.firstCol != range.lastCol)
        return ColumnInRange(range, Position(rgce, call, 1), 1, move);
      return {};
    case kOffset: return OffsetEdits(rgce, call, range, move, refusals);
    default: return {};
  }
}

// The columns at which the outcome for a range can change, for ranges placed by the cells
// that use a formula: where a position counted from its first column reaches the inserted
// cells, and where a width from there spans them.
std::vector<int> CountBreaks(std::string_view rgce, const FunctionCall& call, const ColumnInsert& insert) {
  std::vector<int> breaks;
  for (std::size_t arg = 1; arg < call.args.size(); ++arg)
    if (const auto value = Position(rgce, call, arg)) {
      breaks.push_back(insert.col - *value);
      breaks.push_back(insert.col - *value + 1);
    }
  if (call.function != kOffset) return breaks;
  const auto cols = OffsetColumns(rgce, call), width = Position(rgce, call, 4);
  if (cols && width) breaks.push_back(insert.col - *cols - *width + 1);
  return breaks;
}

bool IsReference(uint8_t base) { return base == kRef || base == kArea || base == kRef3d || base == kArea3d; }

// The places the one reference token `token` means, before the insert: the place it holds in
// a cell's formula, or where it lands for each kind of cell using a formula.
std::vector<FormulaRef> Placements(std::string token, FormulaKind kind, const FormulaUse& use,
                                   const std::vector<int>& breaks) {
  std::vector<FormulaRef> places;
  const RefVisit collect = [&](FormulaRef& ref) {
    places.push_back(ref);
    return RefChange::Keep;
  };
  if (kind == FormulaKind::kAbsolute) {
    VisitReferences(token, collect);
    return places;
  }
  FormulaUse sampled = use;
  sampled.colBreaks.insert(sampled.colBreaks.end(), breaks.begin(), breaks.end());
  sampled.reachBackRefusal.reset();
  VisitUsedReferences(token, sampled, collect);
  return places;
}

// The range a defined name stands for, when its formula is one reference whose cells do not
// depend on where it is used; none for any other name. Raises EInsertRefused when its cells
// depend on the cell using it and may lie on the changed sheet.
std::optional<FormulaRef> NamedRange(uint32_t name, const RefMove& move, const LookupRefusals& refusals) {
  const std::string tokens = move.nameTokens ? move.nameTokens(name) : std::string();
  if (tokens.empty() || !TokensWalkable(tokens) || TokenSize(tokens, 0) != tokens.size() ||
      !IsReference(BaseToken(Get8(tokens, 0))))
    return std::nullopt;
  std::string placed = tokens;
  std::vector<FormulaRef> places;
  VisitReferences(placed, [&](FormulaRef& ref) {
    places.push_back(ref);
    return RefChange::Keep;
  });
  if (places.size() != 1) return std::nullopt;
  const FormulaRef& ref = places.front();
  if (HasRelativeReferences(tokens)) {
    const bool mayBeHere = ref.threeD ? move.scope(ref.ixti) != SheetScope::kOther : move.onThisSheet;
    if (!mayBeHere) return std::nullopt;
    throw EInsertRefused(LookupThroughRelativeNameRefusal(refusals.phrase()));
  }
  return ref;
}

void SetDouble(std::string& data, std::size_t pos, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  Set32(data, pos, static_cast<uint32_t>(bits));
  Set32(data, pos + 4, static_cast<uint32_t>(bits >> 32));
}

// Adds `delta` to a number written in the formula, in place: the tokens keep their sizes.
void AddToNumber(std::string& rgce, const Operand& number, int delta, const LookupRefusals& refusals) {
  const double value = NumberValue(rgce, number) + delta;
  const double stored = number.negative ? -value : value;
  if (BaseToken(Get8(rgce, number.token)) != kInt) return SetDouble(rgce, number.token + 1, stored);
  if (stored < 0 || stored > 0xFFFF)
    throw EInsertRefused(LookupNumberCannotFollowRefusal(refusals.phrase()));
  Set16(rgce, number.token + 1, static_cast<uint16_t>(stored));
}

}  // namespace

void MoveLookupPositions(std::string& rgce, FormulaKind kind, const RefMove& move, const FormulaUse& use,
                         const LookupRefusals& refusals) {
  const auto calls = FunctionCalls(rgce);
  if (!calls) return;
  for (const FunctionCall& call : *calls) {
    const auto counting = CountingOf(call);
    if (!counting || counting->range >= call.args.size()) continue;
    bool numbers = false;
    for (std::size_t arg : counting->positions) {
      if (arg >= call.args.size()) continue;
      if (call.args[arg].kind == Operand::Kind::kUnknown) throw EInsertRefused(UnreadableFormulaRefusal(refusals.phrase()));
      numbers = numbers || call.args[arg].kind == Operand::Kind::kNumber;
    }
    const Operand& range = call.args[counting->range];
    if (!numbers) continue;
    if (range.kind == Operand::Kind::kUnknown) throw EInsertRefused(UnreadableFormulaRefusal(refusals.phrase()));
    if (range.kind != Operand::Kind::kReference) continue;
    const uint8_t base = BaseToken(Get8(rgce, range.token));
    std::vector<FormulaRef> places;
    if (base == kName) {
      if (const auto named = NamedRange(Get32(rgce, range.token + 1), move, refusals)) places.push_back(*named);
    } else {
      places = Placements(rgce.substr(range.token, TokenSize(rgce, range.token)), kind, use,
                          CountBreaks(rgce, call, move.insert));
    }
    std::optional<Edits> agreed;
    for (const FormulaRef& place : places) {
      Edits edits = EditsFor(rgce, call, place, move, refusals);
      if (agreed && *agreed != edits) throw EInsertRefused(refusals.disagree());
      agreed = std::move(edits);
    }
    if (!agreed) continue;
    for (const PositionEdit& edit : *agreed) AddToNumber(rgce, call.args[edit.arg], edit.delta, refusals);
  }
}

}  // namespace xls

/*
 * Reads and rewrites the cell and area reference tokens of a formula's token array. ForEachToken
 * checks that the tokens can be walked before it visits any, so each function below sees either
 * every token or none. LayoutOf finds where a reference token's fields lie and ReadRef loads them
 * into a StoredRef, which turns stored fields into a FormulaRef as a given cell sees it, turns a
 * FormulaRef back into fields, and writes them. VisitReferences reads every field as absolute.
 * VisitUsedReferences samples the cells using a formula, works on a copy, and keeps it only when
 * all samples agree.
 */
#include "workbook/xls/FormulaRefs.h"

#include <algorithm>

#include "workbook/xls/ByteIo.h"
#include "workbook/xls/FormulaTokens.h"

namespace xls {
namespace {

// Base token numbers. MarkInvalid and ResolveSharedFormula keep whatever difference a token has
// from its base form.
constexpr uint8_t kExp = 0x01, kTbl = 0x02, kRef = 0x24, kArea = 0x25, kRefErr = 0x2A,
                  kAreaErr = 0x2B, kRefN = 0x2C, kAreaN = 0x2D, kRef3d = 0x3A, kArea3d = 0x3B,
                  kRefErr3d = 0x3C, kAreaErr3d = 0x3D;

template <class Visit>
bool ForEachToken(std::string_view rgce, Visit visit) {
  // Checking before the loop means a visit never starts on tokens that cannot be walked, so
  // callers that write during the walk change nothing when it fails.
  if (!TokensWalkable(rgce)) return false;
  for (std::size_t pos = 0; pos < rgce.size(); pos += TokenSize(rgce, pos)) visit(pos);
  return true;
}

// Where a reference token's fields lie: rows and columns (column fields carry the
// relative flags in their two top bits).
struct RefLayout {
  bool area = false;
  bool threeD = false;
  std::size_t rows = 0;  // first row field; the last row follows for an area
  std::size_t cols = 0;
};

// Offsets count from the token byte. A 3D token has its 2-byte EXTERNSHEET index at pos+1, ahead
// of its rows, and an area stores both rows, then both columns. For example, a PtgArea3d at 10 has
// its rows at 13 and 15 and its columns at 17 and 19. RefN and AreaN share the layout of the plain
// forms.
std::optional<RefLayout> LayoutOf(uint8_t base, std::size_t pos) {
  switch (base) {
    case kRef: case kRefN: return RefLayout{false, false, pos + 1, pos + 3};
    case kArea: case kAreaN: return RefLayout{true, false, pos + 1, pos + 5};
    case kRef3d: return RefLayout{false, true, pos + 3, pos + 5};
    case kArea3d: return RefLayout{true, true, pos + 3, pos + 7};
    default: return std::nullopt;
  }
}

}  // namespace

namespace {

// The row and column fields of a reference token as stored. Column fields carry the
// relative flags: 0x8000 the row, 0x4000 the column.
struct StoredRef {
  RefLayout layout;
  std::size_t fields = 1;  // 2 for an area
  uint16_t rows[2] = {0, 0};
  uint16_t cols[2] = {0, 0};

  std::size_t RowAt(std::size_t i) const { return layout.rows + 2 * i; }
  std::size_t ColAt(std::size_t i) const { return layout.cols + 2 * i; }
  bool RowRelative(std::size_t i) const { return cols[i] & 0x8000; }
  bool ColRelative(std::size_t i) const { return cols[i] & 0x4000; }
  bool AnyRelative() const {
    for (std::size_t i = 0; i < fields; ++i)
      if (RowRelative(i) || ColRelative(i)) return true;
    return false;
  }

  // The reference as the cell (row, col) that uses it sees it; with `offsets` false the
  // fields hold absolute positions whatever their flags say.
  FormulaRef Placed(uint16_t ixti, int row, int col, bool offsets) const {
    int r[2], c[2];
    for (std::size_t i = 0; i < 2; ++i) {
      // For a single cell, fields is 1, so k stays 0 and both ends of the FormulaRef are the same
      // cell.
      const std::size_t k = std::min(i, fields - 1);
      // Relative parts are offsets that wrap: 16 bits for a row, the low 8 bits for a column. For
      // example, cell row 5 with stored row 0xFFFE sees row 3, and cell column 2 with stored 0xFF
      // sees column 1. Absolute columns drop the two flag bits.
      r[i] = offsets && RowRelative(k) ? (row + rows[k]) & 0xFFFF : rows[k];
      c[i] = offsets && ColRelative(k) ? (col + (cols[k] & 0xFF)) & 0xFF : cols[k] & 0x3FFF;
    }
    return FormulaRef{layout.threeD, ixti, r[0], r[1], c[0], c[1]};
  }

  // The fields that make the cell (row, newCol) see `ref`.
  std::vector<uint16_t> Fields(const FormulaRef& ref, int row, int newCol, bool offsets) const {
    std::vector<uint16_t> out;
    const int r[2] = {ref.firstRow, ref.lastRow}, c[2] = {ref.firstCol, ref.lastCol};
    for (std::size_t i = 0; i < fields; ++i) {
      // This is the inverse of Placed: subtracting the using cell and masking gives back the
      // stored offset. Rows are computed against the same row because only columns move. The
      // stored field's flag bits are kept.
      out.push_back(static_cast<uint16_t>(offsets && RowRelative(i) ? (r[i] - row) & 0xFFFF : r[i]));
      const int col = offsets && ColRelative(i) ? (c[i] - newCol) & 0xFF : c[i];
      out.push_back(static_cast<uint16_t>((cols[i] & 0xC000) | col));
    }
    return out;
  }

  // The relative parts of `ref`, the cells that the cell (row, col) reaches, that lie left of
  // or above that cell, one bit for each axis of each end.
  unsigned PartsReachingBack(const FormulaRef& ref, int row, int col) const {
    // Bit 2i marks end i's row and bit 2i+1 its column; absolute parts never count.
    unsigned parts = 0;
    const int r[2] = {ref.firstRow, ref.lastRow}, c[2] = {ref.firstCol, ref.lastCol};
    for (std::size_t i = 0; i < fields; ++i) {
      if (RowRelative(i) && r[i] < row) parts |= 1u << (2 * i);
      if (ColRelative(i) && c[i] < col) parts |= 2u << (2 * i);
    }
    return parts;
  }

  void Write(std::string& rgce, const std::vector<uint16_t>& values) const {
    for (std::size_t i = 0; i < fields; ++i) {
      // values comes from Fields, as row then column for each end.
      Set16(rgce, RowAt(i), values[2 * i]);
      Set16(rgce, ColAt(i), values[2 * i + 1]);
    }
  }
};

StoredRef ReadRef(std::string_view rgce, const RefLayout& layout) {
  StoredRef ref{layout, layout.area ? std::size_t{2} : std::size_t{1}};
  for (std::size_t i = 0; i < ref.fields; ++i) {
    ref.rows[i] = Get16(rgce, ref.RowAt(i));
    ref.cols[i] = Get16(rgce, ref.ColAt(i));
  }
  return ref;
}

void MarkInvalid(std::string& rgce, std::size_t pos, const RefLayout& layout) {
  const auto ptg = static_cast<uint8_t>(rgce[pos]);
  const uint8_t base = BaseToken(ptg);
  const uint8_t error = layout.threeD ? (layout.area ? kAreaErr3d : kRefErr3d)
                                      : (layout.area ? kAreaErr : kRefErr);
  // ptg - base is how far the token lies from its base form. Adding it to the error base turns the
  // token into the matching #REF! form of the same kind of reference, and its coordinate bytes are
  // left where they are.
  rgce[pos] = static_cast<char>(ptg - base + error);
}

// The outcome of a visit as the tokens will hold it.
struct Outcome {
  // Two sampled cells agree only when both invalidate the token or both need the same stored
  // fields.
  bool invalid = false;
  std::vector<uint16_t> fields;
  bool operator==(const Outcome&) const = default;
};

// The first of every stretch of [low, high] in which no break falls: where the relative
// field (or the using cell itself, for a raw of 0 and no flag) crosses a break, the outcome
// may change. Targets wrap around the sheet's `size`.
std::vector<int> Samples(int low, int high, const std::vector<int>& breaks,
                         const std::vector<int>& raws, int size) {
  // Within a stretch, the using cell, its target and their place relative to every break all stay
  // steady. For a relative offset raw, the cell at size - raw sees position 0, where the target
  // wraps, and the cell at (b - raw) mod size sees break b. For example, column size 0x100, raw
  // 0xFF, break 10 and range 0..20 give starts 0, 1, 10 and 11.
  std::vector<int> starts{low};
  auto add = [&](int at) {
    if (at > low && at <= high) starts.push_back(at);
  };
  for (int b : breaks) add(b);
  for (int raw : raws) {
    add((size - raw) % size);
    // The second modulo keeps the result non-negative when b is below raw.
    for (int b : breaks) add(((b - raw) % size + size) % size);
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

}  // namespace

bool VisitReferences(std::string& rgce, const RefVisit& visit) {
  return ForEachToken(rgce, [&](std::size_t pos) {
    const uint8_t base = BaseToken(static_cast<uint8_t>(rgce[pos]));
    // RefN and AreaN hold offsets that mean nothing without a using cell, so they are skipped.
    if (base == kRefN || base == kAreaN) return;
    const auto layout = LayoutOf(base, pos);
    if (!layout) return;
    const StoredRef stored = ReadRef(rgce, *layout);
    const uint16_t ixti = layout->threeD ? Get16(rgce, pos + 1) : 0;
    // With offsets false, fields are read as absolute whatever their flags say, and they are
    // written back the same way with the flags kept.
    FormulaRef ref = stored.Placed(ixti, 0, 0, false);
    switch (visit(ref)) {
      case RefChange::Keep: break;
      case RefChange::Invalid: MarkInvalid(rgce, pos, *layout); break;
      case RefChange::Moved: stored.Write(rgce, stored.Fields(ref, 0, 0, false)); break;
    }
  });
}

WalkResult VisitUsedReferences(std::string& rgce, const FormulaUse& use, const RefVisit& visit) {
  // The work is done on a copy, which moves into rgce only when every token is settled, so any
  // failure leaves the caller's tokens unchanged.
  std::string out = rgce;
  bool ambiguous = false, reachesBack = false;
  const bool walked = ForEachToken(out, [&](std::size_t pos) {
    const auto layout = LayoutOf(BaseToken(static_cast<uint8_t>(out[pos])), pos);
    if (!layout) return;
    const StoredRef stored = ReadRef(out, *layout);
    const uint16_t ixti = layout->threeD ? Get16(out, pos + 1) : 0;
    const bool relative = stored.AnyRelative();
    // With no using cell, a relative reference cannot be placed, so it is left as it is.
    if (relative && use.cells.empty()) return;
    std::vector<int> rowRaws, colRaws;
    for (std::size_t i = 0; i < stored.fields; ++i) {
      if (stored.RowRelative(i)) rowRaws.push_back(stored.rows[i]);
      if (stored.ColRelative(i)) colRaws.push_back(stored.cols[i] & 0xFF);
    }
    // An absolute reference has the same target from every cell, so it is visited once, as seen
    // from cell (0, 0) of a single default range.
    const std::vector<UsingCells> anywhere{UsingCells{}};
    std::optional<Outcome> agreed;
    for (const auto& [range, moves] : relative ? use.cells : anywhere) {
      // One cell stands for each stretch between sample starts, since every cell of that stretch
      // has the same outcome.
      for (int row : Samples(range.firstRow, range.lastRow, use.rowBreaks, rowRaws, 0x10000)) {
        for (int col : Samples(range.firstCol, range.lastCol, use.colBreaks, colRaws, 0x100)) {
          FormulaRef ref = stored.Placed(ixti, row, col, true);
          const unsigned backBefore = relative ? stored.PartsReachingBack(ref, row, col) : 0;
          const RefChange change = visit(ref);
          // A moving cell's fields are computed against its new column, so a target that moves
          // with its cell keeps its stored offset. If both move right by 3, every cell still
          // agrees.
          const int newCol = relative && moves ? use.newCol(row, col) : col;
          Outcome outcome;
          outcome.invalid = change == RefChange::Invalid;
          if (!outcome.invalid) outcome.fields = stored.Fields(ref, row, newCol, true);
          // Only parts that reach back after the change, and did not before, count.
          if (relative && !outcome.invalid && use.reachBackRefusal &&
              (stored.PartsReachingBack(ref, row, newCol) & ~backBefore))
            reachesBack = true;
          // The first sample sets the outcome that all the rest must match. A mismatch in any
          // token makes the whole result Ambiguous.
          if (!agreed) agreed = std::move(outcome);
          else if (*agreed != outcome) ambiguous = true;
        }
      }
    }
    // Once ambiguous or reachesBack is set, later tokens are not rewritten either; the copy is
    // then dropped.
    if (!agreed || ambiguous || reachesBack) return;
    if (agreed->invalid) MarkInvalid(out, pos, *layout);
    else stored.Write(out, agreed->fields);
  });
  // Unreadable takes precedence over Ambiguous, and Ambiguous over ReachesBack.
  if (!walked) return WalkResult::Unreadable;
  if (ambiguous) return WalkResult::Ambiguous;
  if (reachesBack) return WalkResult::ReachesBack;
  rgce = std::move(out);
  return WalkResult::Done;
}

bool HasRelativeReferences(std::string_view rgce) {
  bool relative = false;
  const bool walked = ForEachToken(rgce, [&](std::size_t pos) {
    // Unlike VisitReferences, this counts RefN and AreaN tokens too.
    if (const auto layout = LayoutOf(BaseToken(static_cast<uint8_t>(rgce[pos])), pos))
      relative = relative || ReadRef(rgce, *layout).AnyRelative();
  });
  return walked && relative;
}

bool HasTwoDReferences(std::string_view rgce) {
  bool twoD = false;
  // The walk's result is ignored: tokens that cannot be walked visit nothing, so twoD stays false.
  ForEachToken(rgce, [&](std::size_t pos) {
    const auto layout = LayoutOf(BaseToken(static_cast<uint8_t>(rgce[pos])), pos);
    twoD = twoD || (layout && !layout->threeD);
  });
  return twoD;
}

std::vector<uint32_t> NamesUsed(std::string_view rgce, const std::function<bool(uint16_t ixti)>& ownBook) {
  constexpr uint8_t kName = 0x23, kNameX = 0x39;
  std::vector<uint32_t> names;
  const bool walked = ForEachToken(rgce, [&](std::size_t pos) {
    const uint8_t base = BaseToken(static_cast<uint8_t>(rgce[pos]));
    // PtgName holds the 32-bit name index right after the token byte, while PtgNameX holds its
    // ixti first and then the index.
    if (base == kName) names.push_back(Get32(rgce, pos + 1));
    if (base == kNameX && ownBook(Get16(rgce, pos + 1))) names.push_back(Get32(rgce, pos + 3));
  });
  if (!walked) return {};
  return names;
}

std::optional<std::string> ResolveSharedFormula(std::string_view tokens, int row, int col) {
  std::string rgce(tokens);
  const bool walked = ForEachToken(rgce, [&](std::size_t pos) {
    const uint8_t ptg = static_cast<uint8_t>(rgce[pos]);
    const uint8_t base = BaseToken(ptg);
    const auto layout = LayoutOf(base, pos);
    // Plain PtgRef and PtgArea already hold absolute positions. RefN, AreaN and the 3D forms have
    // relative parts read as offsets from (row, col).
    if (!layout || base == kRef || base == kArea) return;
    // step is the byte distance from the first end's fields to the last end's, so an area adjusts
    // both ends and a cell only one.
    const std::size_t step = layout->area ? 2 : 0;
    for (std::size_t i = 0; i <= step; i += 2) {
      const std::size_t rowAt = layout->rows + i;
      const std::size_t colAt = layout->cols + i;
      const uint16_t colField = Get16(rgce, colAt);
      if (colField & 0x8000)
        Set16(rgce, rowAt, static_cast<uint16_t>(row + static_cast<int16_t>(Get16(rgce, rowAt))));
      // The column offset is the signed low byte: column 3 with 0xFE gets column 1. The flag bits
      // stay set, and VisitReferences ignores them.
      const int colValue = (colField & 0x4000)
                               ? (col + static_cast<int8_t>(colField & 0xFF)) & 0xFF
                               : colField & 0xFF;
      Set16(rgce, colAt, static_cast<uint16_t>((colField & 0xC000) | colValue));
    }
    // kRefN - kRef is 8, which turns RefN into Ref and AreaN into Area while keeping the token's
    // difference from its base. 3D tokens keep their type but now hold absolute positions.
    if (base == kRefN || base == kAreaN) rgce[pos] = static_cast<char>(ptg - (kRefN - kRef));
  });
  if (!walked) return std::nullopt;
  return rgce;
}

std::optional<std::pair<uint16_t, uint16_t>> ExpTarget(std::string_view rgce) {
  // PtgExp and PtgTbl are 5 bytes long: the token, then a 16-bit row and a 16-bit column.
  if (rgce.size() != 5 || (rgce[0] != kExp && rgce[0] != kTbl)) return std::nullopt;
  return std::pair{Get16(rgce, 1), Get16(rgce, 3)};
}

std::size_t FormulaTokenSize(std::string_view rgce, std::size_t pos) { return TokenSize(rgce, pos); }

}  // namespace xls

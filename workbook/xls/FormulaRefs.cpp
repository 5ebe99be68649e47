#include "workbook/xls/FormulaRefs.h"

#include "workbook/xls/ByteIo.h"

namespace xls {
namespace {

constexpr uint8_t kExp = 0x01, kTbl = 0x02, kRef = 0x24, kArea = 0x25, kRefErr = 0x2A,
                  kAreaErr = 0x2B, kRefN = 0x2C, kAreaN = 0x2D, kRef3d = 0x3A, kArea3d = 0x3B,
                  kRefErr3d = 0x3C, kAreaErr3d = 0x3D;

// Operand tokens come in three classes (0x20, 0x40, 0x60); this is the 0x20 form. Tokens
// from 0x80 on do not exist and map to 0, which no size is known for.
uint8_t BaseToken(uint8_t ptg) {
  if (ptg >= 0x80) return 0;
  return ptg < 0x20 ? ptg : static_cast<uint8_t>((ptg & 0x1F) | 0x20);
}

// The size of the token at `pos`; 0 for one this reader does not know.
std::size_t TokenSize(std::string_view rgce, std::size_t pos) {
  const uint8_t ptg = BaseToken(static_cast<uint8_t>(rgce[pos]));
  if (ptg < 0x20) {
    if (ptg == 0x01 || ptg == 0x02) return 5;      // PtgExp, PtgTbl
    if (ptg >= 0x03 && ptg <= 0x16) return 1;      // operators, parentheses, missing argument
    switch (ptg) {
      case 0x17: {                                  // PtgStr
        if (pos + 3 > rgce.size()) return 0;
        const std::size_t count = static_cast<uint8_t>(rgce[pos + 1]);
        return 3 + count * ((rgce[pos + 2] & 0x01) ? 2 : 1);
      }
      case 0x19: {                                  // PtgAttr
        if (pos + 4 > rgce.size()) return 0;
        if (rgce[pos + 1] & 0x04) return 4 + 2 * (std::size_t{Get16(rgce, pos + 2)} + 1);
        return 4;
      }
      case 0x1C: case 0x1D: return 2;               // PtgErr, PtgBool
      case 0x1E: return 3;                          // PtgInt
      case 0x1F: return 9;                          // PtgNum
      default: return 0;
    }
  }
  switch (ptg) {
    case 0x20: return 8;                            // PtgArray (its values follow the tokens)
    case 0x21: case 0x29: return 3;                 // PtgFunc, PtgMemFunc
    case 0x22: return 4;                            // PtgFuncVar
    case 0x23: case kRef: case kRefErr: case kRefN: return 5;
    case kArea: case kAreaErr: case kAreaN: return 9;
    case 0x26: case 0x27: case 0x28: case 0x39: case kRef3d: case kRefErr3d: return 7;
    case kArea3d: case kAreaErr3d: return 11;
    default: return 0;
  }
}

template <class Visit>
bool ForEachToken(std::string_view rgce, Visit visit) {
  for (std::size_t pos = 0; pos < rgce.size();) {
    const std::size_t size = TokenSize(rgce, pos);
    if (size == 0 || size > rgce.size() - pos) return false;
    pos += size;
  }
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

bool VisitReferences(std::string& rgce, const std::function<RefChange(FormulaRef&)>& visit) {
  return ForEachToken(rgce, [&](std::size_t pos) {
    const uint8_t ptg = static_cast<uint8_t>(rgce[pos]);
    const uint8_t base = BaseToken(ptg);
    if (base == kRefN || base == kAreaN) return;
    const auto layout = LayoutOf(base, pos);
    if (!layout) return;
    FormulaRef ref;
    ref.threeD = layout->threeD;
    ref.ixti = layout->threeD ? Get16(rgce, pos + 1) : 0;
    const std::size_t rowStep = layout->area ? 2 : 0;
    ref.firstRow = Get16(rgce, layout->rows);
    ref.lastRow = Get16(rgce, layout->rows + rowStep);
    ref.firstCol = Get16(rgce, layout->cols) & 0x3FFF;
    ref.lastCol = Get16(rgce, layout->cols + rowStep) & 0x3FFF;
    switch (visit(ref)) {
      case RefChange::Keep: break;
      case RefChange::Invalid:
        rgce[pos] = static_cast<char>(ptg + (layout->threeD ? kRefErr3d - kRef3d : kRefErr - kRef));
        break;
      case RefChange::Moved:
        Set16(rgce, layout->rows, static_cast<uint16_t>(ref.firstRow));
        Set16(rgce, layout->rows + rowStep, static_cast<uint16_t>(ref.lastRow));
        for (auto [at, col] : {std::pair{layout->cols, ref.firstCol},
                               std::pair{layout->cols + rowStep, ref.lastCol}})
          Set16(rgce, at, static_cast<uint16_t>((Get16(rgce, at) & 0xC000) | col));
        break;
    }
  });
}

std::optional<std::string> ResolveSharedFormula(std::string_view tokens, int row, int col) {
  std::string rgce(tokens);
  const bool walked = ForEachToken(rgce, [&](std::size_t pos) {
    const uint8_t ptg = static_cast<uint8_t>(rgce[pos]);
    const uint8_t base = BaseToken(ptg);
    const auto layout = LayoutOf(base, pos);
    if (!layout || base == kRef || base == kArea) return;
    const std::size_t step = layout->area ? 2 : 0;
    for (std::size_t i = 0; i <= step; i += 2) {
      const std::size_t rowAt = layout->rows + i;
      const std::size_t colAt = layout->cols + i;
      const uint16_t colField = Get16(rgce, colAt);
      if (colField & 0x8000)
        Set16(rgce, rowAt, static_cast<uint16_t>(row + static_cast<int16_t>(Get16(rgce, rowAt))));
      const int colValue = (colField & 0x4000)
                               ? (col + static_cast<int8_t>(colField & 0xFF)) & 0xFF
                               : colField & 0xFF;
      Set16(rgce, colAt, static_cast<uint16_t>((colField & 0xC000) | colValue));
    }
    if (base == kRefN || base == kAreaN) rgce[pos] = static_cast<char>(ptg - (kRefN - kRef));
  });
  if (!walked) return std::nullopt;
  return rgce;
}

std::optional<std::pair<uint16_t, uint16_t>> ExpTarget(std::string_view rgce) {
  if (rgce.size() != 5 || (rgce[0] != kExp && rgce[0] != kTbl)) return std::nullopt;
  return std::pair{Get16(rgce, 1), Get16(rgce, 3)};
}

}  // namespace xls

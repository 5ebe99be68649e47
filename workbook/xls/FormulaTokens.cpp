/*
 * Gives the byte length of each BIFF8 token, so a token array can be stepped through without
 * interpreting it. TokensWalkable calls TokenSize at each position and fails on an unknown token
 * or one that ends past the array. Operand tokens are sized by their BaseToken 0x20 form.
 */
#include "workbook/xls/FormulaTokens.h"

#include "workbook/xls/ByteIo.h"

namespace xls {

// For example, 0x44 and 0x64 both become 0x24, and tokens below 0x20 stay as they are. Tokens from
// 0x80 up give 0, which has no size, so they stop a walk.
uint8_t BaseToken(uint8_t ptg) {
  if (ptg >= 0x80) return 0;
  return ptg < 0x20 ? ptg : static_cast<uint8_t>((ptg & 0x1F) | 0x20);
}

std::size_t TokenSize(std::string_view rgce, std::size_t pos) {
  // pos must lie inside rgce, because the byte there is read unchecked.
  const uint8_t ptg = BaseToken(static_cast<uint8_t>(rgce[pos]));
  if (ptg < 0x20) {
    if (ptg == 0x01 || ptg == 0x02) return 5;      // PtgExp, PtgTbl
    if (ptg >= 0x03 && ptg <= 0x16) return 1;      // operators, parentheses, missing argument
    switch (ptg) {
      case 0x17: {                                  // PtgStr
        if (pos + 3 > rgce.size()) return 0;
        const std::size_t count = static_cast<uint8_t>(rgce[pos + 1]);
        // The size counts the three header bytes plus the characters: 5 wide characters give 3 +
        // 10 = 13. It can run past the end, which callers check.
        return 3 + count * ((rgce[pos + 2] & 0x01) ? 2 : 1);
      }
      case 0x19: {                                  // PtgAttr
        if (pos + 4 > rgce.size()) return 0;
        // With bit 0x04 set, a table of count + 1 16-bit entries follows the four bytes, so a
        // count of 2 gives 4 + 6 = 10.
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
    case 0x21: case 0x29: case 0x2E: case 0x2F: return 3;  // PtgFunc, PtgMemFunc, PtgMemAreaN, PtgMemNoMemN
    case 0x22: return 4;                            // PtgFuncVar
    case 0x23: case 0x24: case 0x2A: case 0x2C: return 5;  // PtgName, PtgRef, PtgRefErr, PtgRefN
    case 0x25: case 0x2B: case 0x2D: return 9;      // PtgArea, PtgAreaErr, PtgAreaN
    case 0x26: case 0x27: case 0x28: case 0x39: case 0x3A: case 0x3C: return 7;
    case 0x3B: case 0x3D: return 11;                // PtgArea3d, PtgAreaErr3d
    default: return 0;
  }
}

bool TokensWalkable(std::string_view rgce) {
  for (std::size_t pos = 0; pos < rgce.size();) {
    const std::size_t size = TokenSize(rgce, pos);
    // Comparing against the remaining length avoids overflowing pos + size.
    if (size == 0 || size > rgce.size() - pos) return false;
    pos += size;
  }
  return true;
}

}  // namespace xls

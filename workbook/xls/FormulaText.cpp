/*
 * Turns a BIFF8 token array into formula text using a stack. Each operand token pushes its text,
 * and each operator or function pops its operands and pushes the combined text, with parentheses
 * decided by how tightly each side binds. Renderer steps through the tokens with FormulaTokenSize,
 * handles each one in Token, and succeeds only when exactly one operand is left at the end.
 * References become A1 text through ReadEnd and RefText, which apply the FormulaBase offsets.
 * Sheet qualifiers and defined names come from the FormulaNames callbacks.
 */
#include "workbook/xls/FormulaText.h"

#include <charconv>
#include <vector>

#include "platform/Text.h"
#include "workbook/Workbook.h"
#include "workbook/xls/ByteIo.h"
#include "workbook/xls/CellValueText.h"
#include "workbook/xls/FormulaRefs.h"
#include "workbook/xls/FunctionTable.h"

namespace xls {
namespace {

// How tightly an operand's text holds together, loosest first: an operator puts an operand
// that binds less tightly than itself in parentheses.
enum Binding : int { kCompare = 1, kConcat, kAdd, kMultiply, kPower, kPercent, kNegate, kUnion, kIntersect, kRange, kAtom };

// One entry of the render stack: finished text plus its binding, which later operators compare
// against when deciding on parentheses. Literals, references and calls stay kAtom, so they are
// never wrapped.
struct Operand {
  std::string text;
  int binding = kAtom;
};

// The text written between the two operands, and the binding of the result.
struct BinaryOperator {
  const char* text;
  int binding;
};

// PtgAdd (0x03) to PtgRange (0x11).
constexpr BinaryOperator kBinary[] = {
    {"+", kAdd},       {"-", kAdd},      {"*", kMultiply}, {"/", kMultiply}, {"^", kPower},    {"&", kConcat},
    {"<", kCompare},   {"<=", kCompare}, {"=", kCompare},  {">=", kCompare}, {">", kCompare},  {"<>", kCompare},
    {" ", kIntersect}, {",", kUnion},    {":", kRange},
};

std::string NumberText(double value) {
  char buffer[32];
  // to_chars gives the shortest text that reads back as the same double; if it fails, the number
  // shows as "#NUM!".
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text = error == std::errc() ? std::string(buffer, end) : std::string("#NUM!");
  // Upper-cases the exponent letter, so 1e+20 shows as 1E+20.
  for (char& c : text)
    if (c == 'e') c = 'E';
  return text;
}

// PtgStr: a character count, a flag byte (bit 0: two bytes a character) and the characters.
std::string StringText(std::string_view rgce, std::size_t pos) {
  // The count is one byte, so a string holds at most 255 characters; a wide string takes two bytes
  // per character, read from pos + 3 on.
  const std::size_t count = Get8(rgce, pos + 1);
  const bool wide = Get8(rgce, pos + 2) & 0x01;
  std::u16string chars;
  for (std::size_t k = 0; k < count; ++k)
    chars += static_cast<char16_t>(wide ? Get16(rgce, pos + 3 + 2 * k) : Get8(rgce, pos + 3 + k));
  // Each embedded quote is doubled, so He said "hi" becomes "He said ""hi""". Working byte by byte
  // on UTF-8 is fine here because no multibyte sequence contains the quote byte.
  std::string quoted = "\"";
  for (char c : Utf16ToUtf8(chars)) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// Bijective base 26 from a 0-based column: 0 gives A and 25 gives Z. For 26, n = 27 gives A and
// then n = 1 gives A, so the result is AA. For 255, n = 256 gives V and then n = 9 gives I, so the
// result is IV.
std::string ColumnLetters(int col) {
  std::string letters;
  for (int n = col + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

// One end of a reference: the position it names and which of its parts are relative.
struct RefEnd {
  // Both positions are 0-based. A part that is not relative gets a "$" in its text.
  int row = 0, col = 0;
  bool rowRelative = false, colRelative = false;

  // For example, an absolute row 4 shows as "$5" and a relative one as "5".
  std::string RowText() const { return (rowRelative ? "" : "$") + std::to_string(row + 1); }
  std::string ColText() const { return (colRelative ? "" : "$") + ColumnLetters(col); }
};

// The row field at `rowAt` and column field (with the relative flags) at `colAt`.
RefEnd ReadEnd(std::string_view rgce, std::size_t rowAt, std::size_t colAt, const FormulaBase& base, bool offsets) {
  const uint16_t row = Get16(rgce, rowAt), col = Get16(rgce, colAt);
  // The column field keeps the column in its low 14 bits, with bit 15 marking the row relative and
  // bit 14 the column. For example, 0xC002 is column 2 with both parts relative.
  RefEnd end{row, col & 0x3FFF, (col & 0x8000) != 0, (col & 0x4000) != 0};
  // When offsets apply, a relative part is a signed offset from the base that wraps around. Row
  // field 0xFFFF from base row 10 gives (10 + 65535) & 0xFFFF = 9, one row up. A column uses only
  // its low byte: 0xFE from base column 3 gives (3 + 254) & 0xFF = 1.
  if (offsets && end.rowRelative) end.row = (base.row + row) & 0xFFFF;
  if (offsets && end.colRelative) end.col = (base.col + (col & 0xFF)) & 0xFF;
  return end;
}

// A cell, or an area, which spans whole columns ("C:D") or whole rows ("2:5") when it does.
std::string RefText(const RefEnd& first, const std::optional<RefEnd>& last) {
  if (!last) return first.ColText() + first.RowText();
  // Rows 0 through 0xFFFF span every row, so the area shows by columns. Because this test comes
  // first, an area covering the whole sheet shows as "$A:$IV".
  if (first.row == 0 && last->row == 0xFFFF) return first.ColText() + ":" + last->ColText();
  // Columns 0 through 0xFF span every column, so the area shows by rows, for example "$2:$5".
  if (first.col == 0 && last->col == 0xFF) return first.RowText() + ":" + last->RowText();
  return first.ColText() + first.RowText() + ":" + last->ColText() + last->RowText();
}

// Renders a single token array in one pass, since FStack is never cleared. It keeps a view of the
// tokens and a reference to the names, so both must outlive it, and it keeps its own copy of the
// base.
class Renderer {
 public:
  Renderer(std::string_view rgce, const FormulaNames& names, const FormulaBase& base)
      : FRgce(rgce), FNames(names), FBase(base) {}

  std::optional<std::string> Run() {
    for (std::size_t pos = 0; pos < FRgce.size();) {
      const std::size_t size = FormulaTokenSize(FRgce, pos);
      // An unknown token (size 0), a token that would run past the end, or a token that cannot be
      // shown each stop the render. The subtraction avoids overflowing pos + size.
      if (size == 0 || size > FRgce.size() - pos || !Token(pos)) return std::nullopt;
      pos += size;
    }
    // An empty array leaves no operand, and tokens with too few operators leave several; either
    // way there is no single text to return.
    if (FStack.size() != 1) return std::nullopt;
    return FStack.back().text;
  }

 private:
  void Push(std::string text, int binding = kAtom) { FStack.push_back({std::move(text), binding}); }

  // Returns nullopt on an empty stack, so an operator short of operands fails the render instead
  // of reading an empty vector.
  std::optional<Operand> Pop() {
    if (FStack.empty()) return std::nullopt;
    Operand top = std::move(FStack.back());
    FStack.pop_back();
    return top;
  }

  static std::string Wrapped(const Operand& operand, bool wrap) {
    return wrap ? "(" + operand.text + ")" : operand.text;
  }

  // A function call with the top `count` operands as its arguments.
  bool Call(std::string_view name, std::size_t count) {
    if (count > FStack.size()) return false;
    std::string text(name);
    text += '(';
    for (std::size_t k = FStack.size() - count; k < FStack.size(); ++k) {
      if (k > FStack.size() - count) text += ',';
      text += Wrapped(FStack[k], FStack[k].binding == kUnion);  // a union's comma is not a separator
    }
    FStack.resize(FStack.size() - count);
    Push(text + ")");
    return true;
  }

  // PtgFunc passes no count, so the table's fixed count is used. PtgFuncVar passes its own count,
  // which lets a number missing from the table still render as FUNCTION_n. A number that is
  // missing and has no count cannot be rendered.
  bool Function(uint16_t index, std::optional<std::size_t> count) {
    if (index & 0x8000) return false;  // a macro command
    // The deepest of the arguments is the name token's text and is removed before the call. For
    // example, count 3 over [MYFN, x, y] gives "MYFN(x,y)".
    if (index == 0x00FF && count && *count >= 1) {  // an add-in or macro function, named first
      if (*count > FStack.size()) return false;
      const std::size_t nameAt = FStack.size() - *count;
      const std::string name = FStack[nameAt].text;
      FStack.erase(FStack.begin() + static_cast<std::ptrdiff_t>(nameAt));
      return Call(name, *count - 1);
    }
    const std::optional<BuiltInFunction> function = FunctionByIndex(index);
    if (!count && (!function || function->fixedArgs < 0)) return false;  // no count to read
    const std::size_t args = count ? *count : static_cast<std::size_t>(function->fixedArgs);
    if (!function) return Call("FUNCTION_" + std::to_string(index), args);
    return Call(function->name, args);
  }

  bool Binary(const BinaryOperator& op) {
    // The right operand is popped first because it was pushed last.
    const std::optional<Operand> right = Pop(), left = Pop();
    if (!left || !right) return false;
    // The left side is wrapped only when it binds less tightly than the operator, and the right
    // side also when it binds equally. So 1 2 - 3 - gives "1-2-3", while 1 2 3 - - gives
    // "1-(2-3)".
    Push(Wrapped(*left, left->binding < op.binding) + op.text + Wrapped(*right, right->binding <= op.binding), op.binding);
    return true;
  }

  // For example, minus over "A1+B1" gives "-(A1+B1)". Percent over "-A1" stays "-A1%", because
  // kNegate sits above kPercent.
  bool Unary(std::string_view prefix, std::string_view suffix, int binding) {
    const std::optional<Operand> operand = Pop();
    if (!operand) return false;
    Push(std::string(prefix) + Wrapped(*operand, operand->binding < binding) + std::string(suffix), binding);
    return true;
  }

  // PtgParen records parentheses written in the formula, so the result is always wrapped and then
  // counts as an atom.
  bool Parenthesised() {
    const std::optional<Operand> operand = Pop();
    if (!operand) return false;
    Push("(" + operand->text + ")");
    return true;
  }

  std::optional<std::string> Sheets(uint16_t ixti) const {
    // When there is no callback, or the callback gives nullopt, the reference using this sheet
    // fails the render.
    return FNames.sheets ? FNames.sheets(ixti) : std::nullopt;
  }

  bool Reference(uint8_t base, std::size_t pos) {
    // The field offsets are fixed by the token: a Ref reads its row at pos + 1 and column at pos +
    // 3. An Area reads rows at pos + 1 and pos + 3 and columns at pos + 5 and pos + 7, so each end
    // pairs one row with one column. The 3-D forms put a 16-bit EXTERNSHEET index first, which
    // shifts every field by two.
    const bool offsets = FBase.offsets || base == 0x2C || base == 0x2D;  // PtgRefN, PtgAreaN
    switch (base) {
      case 0x24: case 0x2C: Push(RefText(ReadEnd(FRgce, pos + 1, pos + 3, FBase, offsets), std::nullopt)); return true;
      case 0x25: case 0x2D:
        Push(RefText(ReadEnd(FRgce, pos + 1, pos + 5, FBase, offsets), ReadEnd(FRgce, pos + 3, pos + 7, FBase, offsets)));
        return true;
      case 0x2A: case 0x2B: Push("#REF!"); return true;  // PtgRefErr, PtgAreaErr
      default: break;
    }
    // Every base not handled above reaches this point, including unknown ones. Those fail either
    // here or in the default branch below.
    const std::optional<std::string> sheets = Sheets(Get16(FRgce, pos + 1));
    if (!sheets) return false;
    switch (base) {
      case 0x3A: Push(*sheets + "!" + RefText(ReadEnd(FRgce, pos + 3, pos + 5, FBase, offsets), std::nullopt)); return true;
      case 0x3B:
        Push(*sheets + "!" +
             RefText(ReadEnd(FRgce, pos + 3, pos + 7, FBase, offsets), ReadEnd(FRgce, pos + 5, pos + 9, FBase, offsets)));
        return true;
      case 0x3C: case 0x3D: Push(*sheets + "!#REF!"); return true;  // PtgRefErr3d, PtgAreaErr3d
      default: return false;
    }
  }

  bool Name(std::optional<uint16_t> ixti, uint32_t index) {
    // ixti is nullopt for PtgName. As with sheets, a name that cannot be told stops the render.
    std::optional<std::string> name = FNames.names ? FNames.names(ixti, index) : std::nullopt;
    if (!name) return false;
    Push(std::move(*name));
    return true;
  }

  bool Token(std::size_t pos) {
    const auto ptg = static_cast<uint8_t>(FRgce[pos]);
    // The values 0x03 to 0x11 are fifteen tokens that index kBinary in order, so the table's order
    // must match them.
    if (ptg >= 0x03 && ptg <= 0x11) return Binary(kBinary[ptg - 0x03]);
    switch (ptg) {
      case 0x12: return Unary("+", "", kNegate);
      case 0x13: return Unary("-", "", kNegate);
      case 0x14: return Unary("", "%", kPercent);
      case 0x15: return Parenthesised();
      case 0x16: Push(""); return true;  // a missing argument
      case 0x17: Push(StringText(FRgce, pos)); return true;
      case 0x19:  // PtgAttr: only an optimised SUM shows; spaces, jumps and flags do not
        // Only the bit 0x10 form changes the stack, wrapping its single operand as SUM(...). Every
        // other PtgAttr succeeds without pushing anything.
        return !(Get8(FRgce, pos + 1) & 0x10) || Call("SUM", 1);
      case 0x1C:
        // An error code that ErrorValueText does not know fails the render.
        if (const auto error = ErrorValueText(Get8(FRgce, pos + 1))) {
          Push(std::string(*error));
          return true;
        }
        return false;
      case 0x1D: Push(Get8(FRgce, pos + 1) ? "TRUE" : "FALSE"); return true;
      // PtgInt is an unsigned 16-bit value, so it never shows a sign.
      case 0x1E: Push(std::to_string(Get16(FRgce, pos + 1))); return true;
      case 0x1F: Push(NumberText(GetDouble(FRgce, pos + 1))); return true;
      default: break;
    }
    if (ptg < 0x20 || ptg >= 0x80) return false;  // PtgExp, PtgTbl and the unknown ones
    // The three operand classes fold onto their 0x20 form, so 0x44 and 0x64 are both handled as
    // 0x24.
    const uint8_t base = static_cast<uint8_t>((ptg & 0x1F) | 0x20);
    switch (base) {
      case 0x20: Push("{...}"); return true;  // an array's values follow the tokens
      case 0x21: return Function(Get16(FRgce, pos + 1), std::nullopt);
      // PtgFuncVar keeps its argument count in the low 7 bits of the byte at pos + 1, with the
      // function number after it.
      case 0x22: return Function(Get16(FRgce, pos + 2), Get8(FRgce, pos + 1) & 0x7F);
      case 0x23: return Name(std::nullopt, Get32(FRgce, pos + 1));
      case 0x39: return Name(Get16(FRgce, pos + 1), Get32(FRgce, pos + 3));
      case 0x26: case 0x27: case 0x28: case 0x29: case 0x2E: case 0x2F:
        return true;  // PtgMem*: the tokens they wrap follow
      default: return Reference(base, pos);
    }
  }

  // A view of the caller's token bytes, read through Get8, Get16 and similar calls, which raise
  // EWorkbookError when a read falls past the end.
  std::string_view FRgce;
  const FormulaNames& FNames;
  FormulaBase FBase;
  // Operands waiting for the operator or call that uses them.
  std::vector<Operand> FStack;
};

}  // namespace

// Only EWorkbookError is turned into nullopt; any other exception reaches the caller.
std::optional<std::string> FormulaText(std::string_view rgce, const FormulaNames& names, const FormulaBase& base) {
  try {
    return Renderer(rgce, names, base).Run();
  } catch (const EWorkbookError&) {
    return std::nullopt;  // a field past the end of damaged tokens
  }
}

}  // namespace xls

// A .xls formula's tokens shown as text, as refusals name the formula: operators with the
// parentheses they need, functions by their number, references with their sheets, and
// relative parts counted from the cell that uses the formula.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "XlsTestSupport.h"
#include "workbook/InsertRefusals.h"
#include "workbook/Workbook.h"
#include "workbook/xls/FormulaText.h"

using namespace xlstest;

namespace {

// Builds a token string byte by byte. Each value is cut to its low eight bits, so callers split
// 16-bit fields into low and high bytes themselves.
std::string Tokens(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// A 0x1E tag followed by a 16-bit value, low byte first. Int(50) gives 1E 32 00, which the table
// reads back as "50".
std::string Int(int value) { return Tokens({0x1E, value & 0xFF, value >> 8}); }
// A 0x1F tag followed by the eight bytes of the double's bit pattern, least significant byte
// first, copied with memcpy so no conversion changes the bits.
std::string Number(double value) {
  std::string out = Tokens({0x1F});
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int k = 0; k < 8; ++k) out.push_back(static_cast<char>(bits >> (8 * k)));
  return out;
}
// PtgStr in 8-bit characters.
std::string Str(const std::string& text) {
  // The length takes one byte, so a text here must stay under 256 characters. The zero byte after
  // it marks 8-bit characters; a 1 there, as in the two-byte table case and the long name below,
  // marks 16-bit units.
  return Tokens({0x17, static_cast<int>(text.size()), 0}) + text;
}
// PtgRef (value class) of a cell, both parts relative unless absolute.
std::string Ref(int row, int col, bool absolute = false) {
  // The row takes two bytes, the column one byte, and the last byte holds the flags. Ref(1, 1,
  // true) clears both flags and reads back as "$B$2"; Ref(0, 0) keeps them and reads as "A1".
  return Tokens({0x44, row & 0xFF, row >> 8, col, absolute ? 0x00 : 0xC0});
}
// Both columns always carry the relative flags, so Area(1, 10, 3, 3) reads as "D2:D11". A last row
// of 0xFFFF or a last column of 0xFF gives whole columns or rows, as the "D:E,2:5" case checks.
std::string Area(int row1, int row2, int col1, int col2) {
  return Tokens({0x25, row1 & 0xFF, row1 >> 8, row2 & 0xFF, row2 >> 8, col1, 0xC0, col2, 0xC0});
}
// The EXTERNSHEET index is written as a 16-bit field whose high byte is always zero, so only
// indexes below 256 can be built here.
std::string Ref3d(int ixti, int row, int col) { return Tokens({0x5A, ixti, 0, row & 0xFF, row >> 8, col, 0xC0}); }
// Unlike Ref3d, the flags are a parameter. Passing 0 makes every part absolute, which is why the
// long name below shows "$D$2:$D$11".
std::string Area3d(int ixti, int row1, int row2, int col1, int col2, int flags = 0xC0) {
  return Tokens({0x3B, ixti, 0, row1 & 0xFF, row1 >> 8, row2 & 0xFF, row2 >> 8, col1, flags, col2, flags});
}
// A fixed-argument function carries only its number; FormulaText must know how many operands it
// takes, so an unknown number such as 400 cannot be shown.
std::string Func(int index) { return Tokens({0x41, index & 0xFF, index >> 8}); }
// Carries its own argument count before the function number, so even an unknown number can be
// shown, as "FUNCTION_400(1)".
std::string FuncVar(int args, int index) { return Tokens({0x42, args, index & 0xFF, index >> 8}); }
constexpr int kAdd = 0x03, kSub = 0x04, kMul = 0x05, kPower = 0x07, kConcat = 0x08, kNe = 0x0E, kUnion = 0x10,
              kMinus = 0x13, kPercent = 0x14, kParen = 0x15, kMissing = 0x16;
// Operators take no payload and consume their operands from the stack that the earlier tokens
// built.
std::string Op(int ptg) { return Tokens({ptg}); }

struct TextCase {
  const char* what;
  std::string tokens;
  xls::FormulaBase base;
  std::optional<std::string> text;  // nullopt: cannot be shown
};

// Tabs 0 "ClassA", 1 "Class B", EXTERNSHEET entries 0 (ClassA), 1 (ClassA:Class B), 2
// (another workbook); names 1 "Rate".
const xls::FormulaNames kNames{
    [](uint16_t ixti) -> std::optional<std::string> {
      // Indexes 0 and 1 get their qualifiers from SheetQualifier, which quotes "ClassA:Class B"
      // because of its space.
      const char* const sheets[] = {"ClassA", "ClassA:Class B"};
      // Index 2 has no name here; that is what makes the "sheet of another workbook" case
      // unshowable.
      if (ixti >= 2) return std::nullopt;
      return SheetQualifier(sheets[ixti]);
    },
    [](std::optional<uint16_t> ixti, uint32_t index) -> std::optional<std::string> {
      // A name reached through an unnamed EXTERNSHEET entry is unknown. Only index 1 resolves, to
      // "Rate", and it serves both the defined name and the add-in function case.
      if (ixti && *ixti >= 2) return std::nullopt;
      return index == 1 ? std::optional<std::string>("Rate") : std::nullopt;
    }};

TEST(XlsFormulaText, TokensReadAsASpreadsheetShowsThem) {
  // With the default base, relative flags are read as plain positions, so Ref(2, 1) shows as "B3".
  const xls::FormulaBase cell{};
  const xls::FormulaBase fromE6{5, 4, true};  // a shared formula's, validation's first cell
  const xls::FormulaBase fromA1{0, 0, true};  // a defined name's
  const TextCase cases[] = {
      {"operators by precedence", Int(1) + Int(2) + Int(3) + Op(kMul) + Op(kAdd), cell, "1+2*3"},
      {"parentheses the formula keeps", Int(1) + Int(2) + Op(kAdd) + Op(kParen) + Int(3) + Op(kMul), cell, "(1+2)*3"},
      {"parentheses the order needs", Int(1) + Int(2) + Op(kAdd) + Int(3) + Op(kMul), cell, "(1+2)*3"},
      {"left to right: a-(b-c)", Int(1) + Int(2) + Int(3) + Op(kSub) + Op(kSub), cell, "1-(2-3)"},
      {"negation, power and percent", Int(2) + Op(kMinus) + Int(2) + Op(kPower) + Int(50) + Op(kPercent) + Op(kMul),
       cell, "-2^2*50%"},
      {"comparison and concatenation", Ref(0, 0) + Str("a") + Op(kConcat) + Ref(1, 1, true) + Op(kNe), cell,
       "A1&\"a\"<>$B$2"},
      {"numbers, booleans and errors", Number(0.5) + Number(1e20) + Tokens({0x1D, 1}) + Tokens({0x1C, 0x07}) +
           FuncVar(4, 7), cell, "MAX(0.5,1E+20,TRUE,#DIV/0!)"},
      {"a string with quotes", Str("say \"hi\""), cell, "\"say \"\"hi\"\"\""},
      {"a string in two-byte characters", Tokens({0x17, 2, 1, 0xB9, 0x70, 0x70, 0x65}), cell, "\"点数\""},
      {"functions of fixed and varying arguments", Ref(0, 0) + Int(2) + Func(27) + Func(19) + Op(kMissing) +
           FuncVar(3, 1), cell, "IF(ROUND(A1,2),PI(),)"},
      {"an optimised SUM, spaces and a volatile flag left out",
       Tokens({0x19, 0x01, 0, 0}) + Area(1, 10, 3, 3) + Tokens({0x19, 0x40, 0, 1}) + Tokens({0x19, 0x10, 0, 0}), cell,
       "SUM(D2:D11)"},
      {"a union as one argument", Ref(0, 0) + Ref(0, 1) + Op(kUnion) + FuncVar(1, 4), cell, "SUM((A1,B1))"},
      {"whole columns and whole rows", Area(0, 0xFFFF, 3, 4) + Area(1, 4, 0, 0xFF) + FuncVar(2, 4), cell,
       "SUM(D:E,2:5)"},
      {"3-D references, quoted where the sheet's name needs it", Ref3d(0, 4, 2) + Area3d(1, 1, 10, 3, 3) + Op(kAdd),
       cell, "ClassA!C5+'ClassA:Class B'!D2:D11"},
      {"references made invalid", Tokens({0x2A, 0, 0, 0, 0}) + Tokens({0x3C, 0, 0, 0, 0, 0, 0}) + Op(kAdd), cell,
       "#REF!+ClassA!#REF!"},
      {"a shared formula's offsets, from its first cell", Tokens({0x4C, 1, 0, 0xFF, 0xC0}) +
           Tokens({0x2D, 0, 0, 4, 0, 0, 0xC0, 4, 0x80}) + FuncVar(1, 4) + Op(kAdd), fromE6, "D7+SUM(E6:$E10)"},
      {"a defined name's relative parts, from A1", Ref(0, 3) + Ref(2, 1, true) + Op(kMul), fromA1, "D1*$B$3"},
      {"a cell's relative flags hold positions", Ref(2, 1), cell, "B3"},
      {"a defined name and an add-in function", Tokens({0x43, 1, 0, 0, 0}) + Tokens({0x39, 0, 0, 1, 0, 0, 0}) +
           Int(3) + FuncVar(2, 255) + Op(kAdd), cell, "Rate+Rate(3)"},
      {"an unknown function of varying arguments", Int(1) + FuncVar(1, 400), cell, "FUNCTION_400(1)"},
      {"an unknown function of fixed arguments", Int(1) + Func(400), cell, std::nullopt},
      {"a constant array", Tokens({0x60, 0, 0, 0, 0, 0, 0, 0}), cell, "{...}"},
      {"a sheet of another workbook", Ref3d(2, 0, 0), cell, std::nullopt},
      {"a token this reader does not know", Int(1) + Tokens({0x18, 0}), cell, std::nullopt},
      {"a token cut short", Int(1) + Tokens({0x1E, 1}), cell, std::nullopt},
      {"an operator without operands", Int(1) + Op(kAdd), cell, std::nullopt},
      {"operands left over", Int(1) + Int(2), cell, std::nullopt},
      {"a shared formula's own cell (its tokens are elsewhere)", Tokens({0x01, 0, 0, 3, 0}), cell, std::nullopt},
  };
  // Optionals are compared whole, so a case expecting nullopt fails if any text is produced. The
  // streamed name tells which case failed.
  for (const TextCase& c : cases) EXPECT_EQ(xls::FormulaText(c.tokens, kNames, c.base), c.text) << c.what;
}

// The sum of the class sheets in Summary!C5 (=SUM(ClassA:ClassB!D2:D11)): the insert in
// ClassA's column D is refused, naming the formula and its cell.
TEST(XlsFormulaText, RefusalNamesTheFormulaAndItsCell) {
  ExpectInsertRefused(TestData("classes.xls"), 4,
                      "Cannot insert cells: the formula =SUM(ClassA:ClassB!D2:D11) in Summary!C5 refers to the moved "
                      "cells on several sheets at once.");
}

// A formula longer than 80 characters shows its first 77 and "...", never a character cut
// in two; here a defined name's, which the insert meets before the cells of other sheets.
TEST(XlsFormulaText, LongFormulaIsShownCut) {
  ScratchDir dir;
  const auto source = dir / "long.xls";
  WriteWithStream(TestData("classes.xls"), source, [](std::string& stream) {
    // Adds an entry spanning tabs 0 to 1 and returns its index, so the name's area covers both
    // class sheets.
    const uint16_t ixti = AddExternSheetEntry(stream, 0, 1);  // ClassA:ClassB
    // A 60-character string token in 16-bit units. Each character needs two bytes, which is what
    // the cut must not split.
    std::string text = Tokens({0x17, 60, 1});
    for (int k = 0; k < 60; ++k) text += Tokens({0xB9, 0x70});  // 点
    InsertRecords(stream, 0,
                  NameRecord(0, "Long", 0, Area3d(ixti, 1, 10, 3, 3, 0) + FuncVar(1, 4) + text + Op(kConcat)));
  });
  // Counting from after the "=", this prefix takes 31 characters, so 46 of the 60 characters fill
  // the 77 shown before "...".
  std::string shown = "=SUM(ClassA:ClassB!$D$2:$D$11)&\"";
  for (int k = 0; k < 46; ++k) shown += "点";
  ExpectInsertRefused(source, 4,
                      "Cannot insert cells: the defined name \"Long\" (" + shown +
                          "...) refers to the moved cells on several sheets at once.");
}

}  // namespace

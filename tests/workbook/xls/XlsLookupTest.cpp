// Lookups that count a range's columns by number keep counting the same cells when the
// insert widens the range or moves the cells they reach: VLOOKUP's and INDEX's column,
// OFFSET's columns and width, written as numbers in the formula.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "XlsTestSupport.h"
#include "workbook/xls/ByteIo.h"
#include "workbook/xls/ColumnInsert.h"
#include "workbook/xls/FormulaSpans.h"
#include "workbook/xls/LookupPositions.h"
#include "workbook/xls/XlsWorkbook.h"

using namespace xlstest;
using testing::HasSubstr;

namespace {

// Tokens of the formulas below, in their value class.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}
std::string Fields(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) xls::Put16(out, static_cast<uint16_t>(v));
  return out;
}
// A cell of the formula's own sheet, relative as a typed A1 reference is.
std::string Ref(int row, int col) { return "\x44" + Fields({row, 0xC000 | col}); }
// Absolute references to the sheet of EXTERNSHEET entry `ixti`.
std::string Ref3d(int ixti, int row, int col) { return "\x5A" + Fields({ixti, row, col}); }
std::string Area3d(int ixti, int r1, int r2, int c1, int c2) { return "\x3B" + Fields({ixti, r1, r2, c1, c2}); }
// An area of the using cell's sheet with offsets from it where `rel` flags them (0x4000 the
// column).
std::string AreaN(int r1, int r2, int c1, int c2) { return "\x2D" + Fields({r1, r2, c1, c2}); }
std::string Int(int n) { return "\x1E" + Fields({n}); }
std::string Num(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  std::string out = "\x1F";
  xls::Put32(out, static_cast<uint32_t>(bits));
  xls::Put32(out, static_cast<uint32_t>(bits >> 32));
  return out;
}
const std::string kMinus = "\x13", kAdd = "\x03", kFalse = Bytes({0x1D, 0});
std::string Name(int index) { return "\x43" + Fields({index, 0}); }
std::string Call(int args, int function) { return Bytes({0x42, args}) + Fields({function}); }
std::string FixedCall(int function) { return "\x41" + Fields({function}); }
const std::string kVolatile = Bytes({0x19, 0x01, 0, 0});

constexpr int kIndex = 29, kMatch = 64, kOffset = 78, kHlookup = 101, kVlookup = 102, kAbs = 24, kIf = 1;

// The sheet Class (EXTERNSHEET entry 0) holds No, Name, Answer, Score in A..D for students in
// rows 2..11; the insert puts cells at D (3) in rows 1..11 (0..10). Entry 1 is another sheet.
// Class's other cells are empty, or with `full` every cell holds a value.
xls::RefMove ClassMove(bool onClass, bool full = false) {
  xls::RefMove move{xls::ColumnInsert{0, 10, 3, 1},
                    [](uint16_t ixti) { return ixti == 0 ? xls::SheetScope::kThis : xls::SheetScope::kOther; },
                    [full](const xls::CellRange&) { return full; }, onClass, {}};
  move.nameTokens = [](uint32_t name) -> std::string {
    switch (name) {
      case 1: return Area3d(0, 1, 10, 0, 3);                   // Scores = Class!$A$2:$D$11
      case 2: return Area3d(1, 1, 10, 0, 3);                   // the same range of another sheet
      case 3: return "\x3B" + Fields({0, 1, 10, 0, 0xC003});  // Class!$A$2:D$11, D relative
      default: return {};
    }
  };
  return move;
}

const std::string kScores = Area3d(0, 1, 10, 0, 3);  // Class!$A$2:$D$11
const std::string kB1 = Ref(0, 1);

struct LookupCase {
  const char* name;
  std::string tokens;
  std::string moved;  // the formula afterwards, its references moved too
  bool onClass = false;  // the formula lies on Class itself, in B20 (below the rows that move)
};

// A formula of another sheet (Card), or of Class, with its references and its column numbers
// moved.
std::string MovedFormula(const std::string& tokens, bool onClass = false, bool full = false) {
  std::string body = FormulaRecord(19, 1, tokens).substr(4);
  xls::MoveRecordFormulas(xls::rt::kFormula, body, ClassMove(onClass, full), {}, "Card");
  return FormulaText(std::string_view(body).substr(22));
}

TEST(XlsLookup, ColumnNumbersCountingAcrossTheInsertFollowIt) {
  const std::vector<LookupCase> cases = {
      {"VLOOKUP of the score", kB1 + kScores + Int(4) + kFalse + Call(4, kVlookup),
       "F102(B1,#0!$A$2:$E$11,5,FALSE)"},
      {"VLOOKUP of the name, left of the insert", kB1 + kScores + Int(2) + kFalse + Call(4, kVlookup),
       "F102(B1,#0!$A$2:$E$11,2,FALSE)"},
      {"VLOOKUP of the answers, the column the insert follows", kB1 + kScores + Int(3) + Call(3, kVlookup),
       "F102(B1,#0!$A$2:$E$11,3)"},
      {"VLOOKUP with the column as a floating-point number", kB1 + kScores + Num(4) + kFalse + Call(4, kVlookup),
       "F102(B1,#0!$A$2:$E$11,5,FALSE)"},
      {"VLOOKUP over whole columns whose cells below are empty",
       kB1 + Area3d(0, 0, 0xFFFF, 0, 3) + Int(4) + kFalse + Call(4, kVlookup), "F102(B1,#0!$A$1:$E$65536,5,FALSE)"},
      {"VLOOKUP of a range wholly right of the insert",
       kB1 + Area3d(0, 1, 10, 3, 5) + Int(2) + kFalse + Call(4, kVlookup), "F102(B1,#0!$E$2:$G$11,2,FALSE)"},
      {"VLOOKUP on the answers' sheet itself",
       kB1 + "\x25" + Fields({1, 10, 0, 3}) + Int(4) + kFalse + Call(4, kVlookup), "F102(B1,$A$2:$E$11,5,FALSE)", true},
      {"VLOOKUP of another sheet", kB1 + Area3d(1, 1, 10, 0, 3) + Int(4) + kFalse + Call(4, kVlookup),
       "F102(B1,#1!$A$2:$D$11,4,FALSE)"},
      {"VLOOKUP with the column taken from a cell", kB1 + kScores + Ref(0, 2) + kFalse + Call(4, kVlookup),
       "F102(B1,#0!$A$2:$E$11,C1,FALSE)"},
      {"VLOOKUP with the column computed", kB1 + kScores + Int(2) + Int(2) + kAdd + kFalse + Call(4, kVlookup),
       "F102(B1,#0!$A$2:$E$11,2+2,FALSE)"},
      {"HLOOKUP counts rows", kB1 + kScores + Int(4) + kFalse + Call(4, kHlookup),
       "F101(B1,#0!$A$2:$E$11,4,FALSE)"},
      {"VLOOKUP through a defined name", kB1 + Name(1) + Int(4) + kFalse + Call(4, kVlookup),
       "F102(B1,NAME1,5,FALSE)"},
      {"VLOOKUP through a defined name of another sheet", kB1 + Name(2) + Int(4) + kFalse + Call(4, kVlookup),
       "F102(B1,NAME2,4,FALSE)"},
      {"VLOOKUP inside a function of fixed arguments, of one",
       kB1 + FixedCall(kAbs) + kScores + Int(4) + kFalse + Call(4, kVlookup) + FixedCall(kAbs),
       "F24(F102(F24(B1),#0!$A$2:$E$11,5,FALSE))"},
      {"VLOOKUP inside IF, with its jumps",
       kB1 + Bytes({0x19, 0x02, 20, 0}) + kB1 + kScores + Int(4) + kFalse + Call(4, kVlookup) +
           Bytes({0x19, 0x08, 7, 0}) + Int(0) + Bytes({0x19, 0x08, 3, 0}) + Call(3, kIf),
       "F1(B1,F102(B1,#0!$A$2:$E$11,5,FALSE),0)"},
      {"INDEX by MATCH and the score's column",
       kScores + kB1 + Area3d(0, 1, 10, 0, 0) + Int(0) + Call(3, kMatch) + Int(4) + Call(3, kIndex),
       "F29(#0!$A$2:$E$11,F64(B1,#0!$A$2:$A$11,0),5)"},
      {"INDEX of the header row by one position", Area3d(0, 0, 0, 0, 3) + Int(4) + Call(2, kIndex),
       "F29(#0!$A$1:$E$1,5)"},
      {"INDEX of one column by one position counts rows", Area3d(0, 1, 10, 0, 0) + Int(4) + Call(2, kIndex),
       "F29(#0!$A$2:$A$11,4)"},
      {"INDEX by row number only", kScores + Int(4) + Call(2, kIndex), "F29(#0!$A$2:$E$11,4)"},
      {"OFFSET reaching the score", kVolatile + Ref3d(0, 0, 0) + kB1 + Int(3) + Call(3, kOffset),
       "F78(#0!$A$1,B1,4)"},
      {"OFFSET reaching the answers", kVolatile + Ref3d(0, 0, 0) + kB1 + Int(2) + Call(3, kOffset),
       "F78(#0!$A$1,B1,2)"},
      {"SUM of an OFFSET of the scores",
       kVolatile + Ref3d(0, 1, 0) + Int(0) + Int(3) + Int(10) + Int(1) + Call(5, kOffset) + Call(1, 4),
       "SUM(F78(#0!$A$2,0,4,10,1))"},
      {"OFFSET from a moving cell back across the insert",
       kVolatile + Ref3d(0, 0, 4) + Int(0) + Int(2) + kMinus + Call(3, kOffset), "F78(#0!$F$1,0,-3)"},
      {"OFFSET from a moving cell to another moving one",
       kVolatile + Ref3d(0, 0, 4) + Int(0) + Int(1) + kMinus + Call(3, kOffset), "F78(#0!$F$1,0,-1)"},
      {"OFFSET from a moving cell to left of the sheet's first column",
       kVolatile + Ref3d(0, 0, 4) + Int(0) + Int(5) + kMinus + Call(3, kOffset), "F78(#0!$F$1,0,-6)"},
      {"OFFSET spanning the insert", kVolatile + Ref3d(0, 0, 0) + Int(0) + Int(2) + Int(1) + Int(3) + Call(5, kOffset),
       "F78(#0!$A$1,0,2,1,4)"},
      {"OFFSET from a cell below the rows that move",
       kVolatile + Ref3d(0, 20, 0) + Int(0) + Int(3) + Call(3, kOffset), "F78(#0!$A$21,0,3)"},
      {"OFFSET with the columns taken from a cell", kVolatile + Ref3d(0, 0, 0) + Int(0) + kB1 + Call(3, kOffset),
       "F78(#0!$A$1,0,B1)"},
      {"OFFSET of a range that widens, its width left out, across the insert",
       kVolatile + Area3d(0, 0, 0, 0, 4) + Int(0) + Int(1) + Call(3, kOffset), "F78(#0!$A$1:$F$1,0,1)"},
      {"SUM of an OFFSET from a range reaching below the rows that move, whose cells there are empty",
       kVolatile + Area3d(0, 0, 99, 0, 0) + Int(0) + Int(3) + Int(100) + Int(1) + Call(5, kOffset) + Call(1, 4),
       "SUM(F78(#0!$A$1:$A$100,0,4,100,1))"},
      {"OFFSET with the columns left out, spanning the insert",
       kVolatile + Ref3d(0, 0, 0) + Int(0) + Bytes({0x16}) + Int(1) + Int(5) + Call(5, kOffset),
       "F78(#0!$A$1,0,,1,6)"},
  };
  for (const LookupCase& c : cases) EXPECT_EQ(MovedFormula(c.tokens, c.onClass), c.moved) << c.name;
}

std::vector<xls::CellRange> Cells(const xls::CellRange& range) { return {range}; }

// A formula used by many cells (a conditional format, a validation) counts from a range that
// may depend on the cell using it: its numbers change when every cell needs the same change.
const xls::LookupRefusals kRefusals{[] { return std::string("f"); }, [] { return std::string("disagree"); }};

TEST(XlsLookup, FormulasUsedByManyCellsChangeAlikeOrAreRefused) {
  const xls::RefMove move = ClassMove(true);
  // F2:F11 look up the score in A2:D11, the range written relative to them: A..D are 5..2
  // columns left of F.
  std::string relative = Ref(0, 0) + AreaN(1, 10, 0x40FB, 0x40FE) + Int(4) + Int(0) + Call(4, kVlookup);
  xls::MoveLookupPositions(relative, xls::FormulaKind::kUsed, move, move.Use(Cells({1, 10, 5, 5})), kRefusals);
  EXPECT_EQ(FormulaText(relative), "F102(A1,R2C[-5]:R11C[-2],5,0)");

  // B2:C6 use a range from the column left of them to D: the third column is the score for
  // B (A..D) and lies left of the insert for C (B..D).
  std::string spread = Ref(0, 0) + AreaN(1, 10, 0x40FF, 3) + Int(3) + Int(0) + Call(4, kVlookup);
  try {
    xls::MoveLookupPositions(spread, xls::FormulaKind::kUsed, move, move.Use(Cells({1, 5, 1, 2})), kRefusals);
    ADD_FAILURE() << "not refused";
  } catch (const xls::EInsertRefused& e) {
    EXPECT_STREQ(e.what(), "disagree");
  }
}

void ExpectRefused(const std::string& tokens, const std::string& text, bool full = false) {
  try {
    MovedFormula(tokens, false, full);
    ADD_FAILURE() << "not refused: " << FormulaText(tokens);
  } catch (const xls::EInsertRefused& e) {
    EXPECT_THAT(e.what(), HasSubstr(text));
  }
}

// What cannot be told is refused rather than counted wrong.
TEST(XlsLookup, ColumnNumbersThatCannotBeToldAreRefused) {
  // A function this reader does not know the arguments of hides which range INDEX counts in.
  ExpectRefused(kScores + kB1 + FixedCall(0x17F) + Int(4) + Call(3, kIndex), "cannot read");
  // A defined name whose range depends on the cell using it.
  ExpectRefused(kB1 + Name(3) + Int(4) + kFalse + Call(4, kVlookup), "defined name");
  // A range reaching below the rows that move, with values there: the refusal names the formula.
  ExpectRefused(kB1 + Area3d(0, 1, 30, 0, 3) + Int(4) + kFalse + Call(4, kVlookup), "the formula in Card!B20", true);
  // OFFSET of a range that widens, its width left out, reaching past the insert: the width
  // would grow with the range.
  ExpectRefused(kVolatile + Area3d(0, 0, 0, 0, 4) + Int(0) + Int(3) + Call(3, kOffset) + Call(1, 4),
                "width left out");
  ExpectRefused(kVolatile + Area3d(0, 0, 0, 0, 4) + Int(0) + Int(3) + Int(1) + Call(4, kOffset) + Call(1, 4),
                "width left out");
  // OFFSET reaching cells below the rows that move, with values there.
  ExpectRefused(kVolatile + Area3d(0, 0, 99, 0, 0) + Int(0) + Int(3) + Int(100) + Int(1) + Call(5, kOffset) +
                    Call(1, 4),
                "the formula in Card!B20 (which cannot be shown) refers to D1:D100", true);
}

// The report card: the sheet Card looks up scores, answers and headers on the sheet Class by
// column number; with the answer column inserted right of Class's answers, every lookup
// still finds what it found.
TEST(XlsLookup, ReportCardReadsTheSameAfterTheInsert) {
  ScratchDir dir;
  const auto source = TestData("report_card.xls");
  const auto copy = CheckExport(dir, source, 0, 3, true);
  EXPECT_EQ(FormulaTexts(WorkbookStream(copy), 2, xls::rt::kFormula),
            (std::vector<std::string>{
                "F102(B1,#0!$A$2:$E$11,5,FALSE)",
                "F29(#0!$A$2:$E$11,F64(B1,#0!$A$2:$A$11,0),5)",
                "F78(#0!$A$1,B1,4)",
                "SUM(F78(#0!$A$2,0,4,10,1))",
                "F29(#0!$A$1:$E$1,5)",
                "F102(B1,NAME1,5,FALSE)",
                "F102(B1,#0!$A$2:$E$11,2,FALSE)",
                "F78(#0!$F$1,B1,-3)",
            }));
  EXPECT_EQ(FormulaTexts(WorkbookStream(copy), 0, xls::rt::kName), (std::vector<std::string>{"#0!$A$2:$E$11"}));
  EXPECT_EQ(XlrdGrid(copy, 1), XlrdGrid(source, 1));
}

}  // namespace

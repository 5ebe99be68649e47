#include "workbook/xlsx/FormulaRefs.h"

#include <gtest/gtest.h>

#include <vector>

#include "workbook/xlsx/CellShift.h"

namespace {

using namespace xlsx;

// Inserting one cell at column C in rows 1 to 10 of "Sheet1", whose last used row is 10.
std::string Shift(const std::string& formula, const std::string& ownSheet = "Sheet1") {
  const CellShift shift(1, 10, 3, 1, 10);
  return RewriteFormulaRefs(formula, ownSheet, [&](const RefTarget& target, FormulaRef& ref) {
    if (target.external || target.sheet != "Sheet1") return RefEdit::Keep;
    return shift.ShiftRef(ref);
  });
}

TEST(FormulaRefs, ReferencesToMovedCellsFollowThem) {
  const struct {
    const char* formula;
    const char* shifted;
  } cases[] = {
      {"C1+E5", "D1+F5"},
      {"A1+B2", "A1+B2"},                              // left of the insertion
      {"$C$1*C$2+$C3", "$D$1*D$2+$D3"},                // absolute markers kept
      {"SUM(C1:E3)", "SUM(D1:F3)"},
      {"SUM(A1:C3)", "SUM(A1:D3)"},                    // spans the column: widens
      {"SUM(C1:C20)", "SUM(D1:D20)"},                  // below the last used row too
      {"SUM(C:C)+SUM($E:$F)", "SUM(D:D)+SUM($F:$G)"},  // whole columns
      {"SUM(1:2)", "SUM(1:2)"},                        // whole rows do not change
      {"IF(C1=\"C1\",\"x\"\"C1\",C1)", "IF(D1=\"C1\",\"x\"\"C1\",D1)"},  // literals kept
      {"Sheet1!C1+'Sheet1'!C2", "Sheet1!D1+'Sheet1'!D2"},
      {"Other!C1+'My Sheet'!C1", "Other!C1+'My Sheet'!C1"},  // other sheets
      {"[1]Sheet1!C1", "[1]Sheet1!C1"},                      // another workbook
      {"Sheet1:Sheet3!C1", "Sheet1:Sheet3!C1"},              // 3-D reference
      {"LOG10(C1)+ATAN2(C1,D1)", "LOG10(D1)+ATAN2(D1,E1)"},  // function names kept
      {"Table1[Col]+MyName+TRUE", "Table1[Col]+MyName+TRUE"},
      {"_xlfn.XLOOKUP(C1,C2:C9,E2:E9)", "_xlfn.XLOOKUP(D1,D2:D9,F2:F9)"},
      {"1.5E+3+C1", "1.5E+3+D1"},
      {"#REF!+C1", "#REF!+D1"},
      {"XFD1", "#REF!"},  // pushed off the sheet
      // the sheet named again at the far end: one range, both names kept
      {"SUM(Sheet1!C2:Sheet1!C11)", "SUM(Sheet1!D2:Sheet1!D11)"},
      {"SUM(Sheet1!A2:'sheet1'!C3)", "SUM(Sheet1!A2:'sheet1'!D3)"},
      {"SUM(C2:Sheet1!$C$30)", "SUM(D2:Sheet1!$D$30)"},
      {"SUM(Other!C2:Other!C11)", "SUM(Other!C2:Other!C11)"},
      {"SUM(Sheet1!C2:Other!C11)", "SUM(Sheet1!C2:Other!C11)"},  // unreadable: kept
  };
  for (const auto& c : cases) EXPECT_EQ(Shift(c.formula), c.shifted) << c.formula;
  // From another sheet, only references qualified with the moved sheet change.
  EXPECT_EQ(Shift("C1+Sheet1!C1", "Other"), "C1+Sheet1!D1");
}

TEST(FormulaRefs, ReferenceNamingTwoSheetsIsReportedForEach) {
  std::vector<std::string> seen;
  const std::string text = RewriteFormulaRefs("A1+SUM(C2:'My Sheet'!C11)", "Own", [&](const RefTarget& target, FormulaRef&) {
    seen.push_back(std::string(target.sheet) + "|" + std::string(target.unreadable));
    return RefEdit::Changed;
  });
  EXPECT_EQ(text, "A1+SUM(C2:'My Sheet'!C11)");
  EXPECT_EQ(seen, (std::vector<std::string>{"Own|", "Own|C2:'My Sheet'!C11", "My Sheet|C2:'My Sheet'!C11"}));
}

TEST(FormulaRefs, WordsThatMayBeNamesAreReported) {
  std::vector<std::string> seen;
  ForEachNameInFormula("Rate*C1+Sheet1!Local+'My Sheet'!Other+SUM(Scores[x])+TRUE+[1]Book!Far+\"Text\"+_Ans",
                       [&](std::string_view sheet, std::string_view name) {
                         seen.push_back(std::string(sheet) + "!" + std::string(name));
                       });
  EXPECT_EQ(seen, (std::vector<std::string>{"!Rate", "Sheet1!Local", "My Sheet!Other", "!_Ans"}));
}

TEST(FormulaRefs, TranslationMovesRelativePartsOnly) {
  EXPECT_EQ(TranslateFormula("B$1+$A2+SUM(F:G)+C3:D4", 2, 1), "C$1+$A4+SUM(G:H)+D5:E6");
  EXPECT_EQ(TranslateFormula("A1", -1, 0), "#REF!");
  EXPECT_EQ(TranslateFormula("\"A1\"&A1", 0, 0), "\"A1\"&A1");
}

}  // namespace

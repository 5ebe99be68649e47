/*
 * Checks that when one cell is inserted at column D in rows 1 to 11 of "Class", column positions
 * written as plain numbers in lookups follow the cells they count. Move joins a reference visitor,
 * which shifts every reference to Class, with a LookupPositions built from the same shift and the
 * Names resolver, and FormulaMove applies both. The other tests use LookupPositions directly:
 * Follow rewrites only the numbers, and Check sorts a formula into a LookupFollow value.
 * RangesCountedByNumber picks out the ranges whose columns a literal counts, and ReadSoleReference
 * reads a text that holds nothing but one reference. kShift and Names are shared by every test.
 */
#include "workbook/xlsx/LookupPositions.h"

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "workbook/xlsx/CellShift.h"

namespace {

using namespace xlsx;

// Inserting one cell at column D in rows 1 to 11 of "Class" (No, Name, Answer, Score in A
// to D), whose last used row is 20: references below row 11 stay. "Scores" names
// Class!$A$2:$D$11.
const CellShift kShift(1, 11, 4, 1, 20);

// Resolves only the word "Scores", to its reference on Class; any other word gives nullopt, and
// the second argument is not read.
std::optional<SoleRef> Names(std::string_view text, std::string_view) {
  if (text == "Scores") return ReadSoleReference("Class!$A$2:$D$11", {});
  return std::nullopt;
}

// The default sheet "Card" means unqualified references belong to a sheet the insert leaves alone,
// so only references qualified with Class move.
std::string Move(const std::string& formula, const std::string& ownSheet = "Card") {
  const LookupPositions lookups("Class", kShift, Names);
  const RefVisitor refs = [](const RefTarget& target, FormulaRef& ref) {
    // SameText lets "class!" match the sheet "Class", which the lowercase vlookup case relies on;
    // external references are never touched.
    return target.external || !SameText(target.sheet, "Class") ? RefEdit::Keep : kShift.ShiftRef(ref);
  };
  // FormulaMove applies both the reference edits and the position edits, so one call yields both
  // the widened range and the renumbered position.
  return FormulaMove{refs, lookups}(formula, ownSheet);
}

// Worked example: VLOOKUP over A2:D11 with 4 reads column D. The insert pushes D to E, so the
// range becomes A2:E11 and 4 becomes 5. A 2 reads B, which is left of the insert, so it stays.
// Positions taken from cells, IF or MATCH are never rewritten.
TEST(LookupPositions, ColumnPositionsWrittenAsNumbersFollowTheInsert) {
  const struct {
    const char* formula;
    const char* moved;
  } cases[] = {
      {"VLOOKUP(B1,Class!$A$2:$D$11,4,FALSE)", "VLOOKUP(B1,Class!$A$2:$E$11,5,FALSE)"},
      {"INDEX(Class!$A$2:$D$11,MATCH(B1,Class!$A$2:$A$11,0),4)",
       "INDEX(Class!$A$2:$E$11,MATCH(B1,Class!$A$2:$A$11,0),5)"},
      {"OFFSET(Class!$A$1,B1,3)", "OFFSET(Class!$A$1,B1,4)"},
      {"SUM(OFFSET(Class!$A$2,0,3,10,1))", "SUM(OFFSET(Class!$A$2,0,4,10,1))"},
      {"INDEX(Class!$A$1:$D$1,4)", "INDEX(Class!$A$1:$E$1,5)"},           // one position over one row
      {"INDEX(Class!$2:$2,4)", "INDEX(Class!$2:$2,5)"},                   // whole row: cells move inside it
      {"OFFSET(Class!$E$1,0,-2)", "OFFSET(Class!$F$1,0,-3)"},             // reaching back across the insert
      {"SUM(OFFSET(Class!$A$2,0,1,10,3))", "SUM(OFFSET(Class!$A$2,0,1,10,4))"},  // width spanning it
      {"VLOOKUP(B1,Scores,4,FALSE)", "VLOOKUP(B1,Scores,5,FALSE)"},       // a defined name
      {"_xlfn.VLOOKUP(B1, 'Class'!$A$2:$D$11 , 4 ,FALSE)", "_xlfn.VLOOKUP(B1, 'Class'!$A$2:$E$11 , 5 ,FALSE)"},
      {"vlookup(b1,class!a2:d11,4,false)", "vlookup(b1,class!A2:E11,5,false)"},
      {"\"VLOOKUP(B1,Class!A2:D11,4)\"&VLOOKUP(B1,Class!A2:D11,4,0)", "\"VLOOKUP(B1,Class!A2:D11,4)\"&VLOOKUP(B1,Class!A2:E11,5,0)"},
      {"SUM('Old (1,2)'!A1,T[[#Data],[a,b]],{1,2})+INDEX(Class!A2:D11,1,4)",
       "SUM('Old (1,2)'!A1,T[[#Data],[a,b]],{1,2})+INDEX(Class!A2:E11,1,5)"},
      // no width: the ref's, written as it was where the insert falls outside the cells reached
      {"SUM(OFFSET(Class!$A$1:$E$1,0,3))", "SUM(OFFSET(Class!$A$1:$F$1,0,4,1,5))"},
      {"SUM(OFFSET(Class!$A$1:$E$1,0,3,1))", "SUM(OFFSET(Class!$A$1:$F$1,0,4,1,5))"},
      {"SUM(OFFSET(Class!$A$1:$E$1,0,3,1, ))", "SUM(OFFSET(Class!$A$1:$F$1,0,4,1,5))"},
      {"SUM(OFFSET(Class!$A$1:$E$1,0,1))", "SUM(OFFSET(Class!$A$1:$F$1,0,1))"},  // the width grows with it
      {"VLOOKUP(1,Class!$A$1:Class!$E$3,5,FALSE)", "VLOOKUP(1,Class!$A$1:Class!$F$3,6,FALSE)"},
      {"VLOOKUP(1,( (Class!$A$1:$E$3) ),(5),FALSE)", "VLOOKUP(1,( (Class!$A$1:$F$3) ),(6),FALSE)"},
      {"OFFSET(Class!$F$1,0,-6)", "OFFSET(Class!$G$1,0,-7)"},  // off the sheet's edge, before and after
      // left as they are
      {"VLOOKUP(B1,Class!$A$2:$D$11,2,FALSE)", "VLOOKUP(B1,Class!$A$2:$E$11,2,FALSE)"},  // left of the insert
      {"VLOOKUP(B1,Class!$A$2:$D$11,C1,FALSE)", "VLOOKUP(B1,Class!$A$2:$E$11,C1,FALSE)"},  // from another cell
      {"VLOOKUP(B1,Class!$A$2:$D$11,IF(C1,4,3),FALSE)", "VLOOKUP(B1,Class!$A$2:$E$11,IF(C1,4,3),FALSE)"},
      {"INDEX(Class!$A$2:$D$11,2,MATCH(\"Score\",Class!$A$1:$D$1,0))",
       "INDEX(Class!$A$2:$E$11,2,MATCH(\"Score\",Class!$A$1:$E$1,0))"},
      {"HLOOKUP(\"Score\",Class!$A$1:$D$11,4,FALSE)", "HLOOKUP(\"Score\",Class!$A$1:$E$11,4,FALSE)"},
      {"INDEX(Class!$A$2:$D$11,4)", "INDEX(Class!$A$2:$E$11,4)"},  // one position over rows counts rows
      {"INDEX(Class!$D$2:$D$11,4)", "INDEX(Class!$E$2:$E$11,4)"},  // one column
      {"VLOOKUP(B1,Other!$A$2:$D$11,4,FALSE)", "VLOOKUP(B1,Other!$A$2:$D$11,4,FALSE)"},
      {"VLOOKUP(B1,Class!$A$2:$D$30,4,FALSE)", "VLOOKUP(B1,Class!$A$2:$D$30,4,FALSE)"},  // rows that stay too
      {"VLOOKUP(B1,{1,2;3,4},2,FALSE)", "VLOOKUP(B1,{1,2;3,4},2,FALSE)"},
      {"OFFSET(Class!$A$1,0,1)+OFFSET(Class!$E$1,0,1)", "OFFSET(Class!$A$1,0,1)+OFFSET(Class!$F$1,0,1)"},
      {"OFFSET(Class!$A$1,0,B1,1,3)", "OFFSET(Class!$A$1,0,B1,1,3)"},
      {"VLOOKUP(B1,Class!$A$2:$D$11,4", "VLOOKUP(B1,Class!$A$2:$E$11,4"},  // damaged: never closed
      {"))}VLOOKUP(B1,Class!$A$2:$D$11,4,\"", "))}VLOOKUP(B1,Class!$A$2:$E$11,4,\""},
  };
  // Each failure message shows the formula that produced it.
  for (const auto& c : cases) EXPECT_EQ(Move(c.formula), c.moved) << c.formula;
  // Unqualified, on the moved sheet itself.
  EXPECT_EQ(Move("VLOOKUP(B1,$A$2:$D$11,4,FALSE)", "Class"), "VLOOKUP(B1,$A$2:$E$11,5,FALSE)");
}

// Follow changes the numbers but not the range text. The relative A2:D11 in a name counts from
// each use, so its 4 is left alone; the absolute range gets 5 while its own text stays $D$11.
TEST(LookupPositions, DefinedNameLeavesRangesCountedFromItsUses) {
  const LookupPositions lookups("Class", kShift, Names);
  EXPECT_EQ(lookups.Follow("VLOOKUP(B1,Class!A2:D11,4,FALSE)", {}, false), "VLOOKUP(B1,Class!A2:D11,4,FALSE)");
  EXPECT_EQ(lookups.Follow("VLOOKUP(B1,Class!$A$2:$D$11,4,FALSE)", {}, false), "VLOOKUP(B1,Class!$A$2:$D$11,5,FALSE)");
}

TEST(LookupPositions, NumbersThatCannotFollowAreFound) {
  // This extra resolver turns "Marks[" structured references into Class!$A$1:$D$11, so that Check
  // can see which cells they cover.
  const LookupPositions lookups("Class", kShift, Names, [](std::string_view text, std::string_view) {
    return text.starts_with("Marks[") ? ReadSoleReference("Class!$A$1:$D$11", {}) : std::nullopt;
  });
  const struct {
    const char* formula;
    bool relativeKnown;
    // Cases resolve to kRelativeRange when the range is relative and the position needs a change,
    // and to kUnreadable when a needed change meets a number written as 5.0, +3 or 0.5E1, or a
    // range chosen by IF. A 2.0 follows because column B is left of the insert and needs no
    // change.
    LookupFollow found;
  } cases[] = {
      {"VLOOKUP(1,Class!$A1:$E1,5,FALSE)", false, LookupFollow::kRelativeRange},
      {"VLOOKUP(1,A1:E1,2,FALSE)", false, LookupFollow::kRelativeRange},  // its columns counted from the use
      {"VLOOKUP(1,Class!$A1:$E1,2,FALSE)", false, LookupFollow::kFollows},
      {"VLOOKUP(1,Other!A1:E1,5,FALSE)", false, LookupFollow::kFollows},
      {"VLOOKUP(1,Class!$A$1:$E$3,5.0,FALSE)", true, LookupFollow::kUnreadable},
      {"OFFSET(Class!$A$1,0,+3)", true, LookupFollow::kUnreadable},
      {"VLOOKUP(1,Class!$A$1:$E$3,0.5E1,FALSE)", true, LookupFollow::kUnreadable},
      {"VLOOKUP(1,Class!$A$1:$E$3,2.0,FALSE)", true, LookupFollow::kFollows},
      {"VLOOKUP(1,IF(B1,Class!$A$1:$E$3,Class!$A$4:$E$6),2,FALSE)", true, LookupFollow::kUnreadable},
      {"VLOOKUP(1,IF(B1,Class!$A$1:$E$3),C1,FALSE)", true, LookupFollow::kFollows},
      {"VLOOKUP(1,CHOOSE(B1,Class!$E$1:$F$3),2,FALSE)", true, LookupFollow::kFollows},  // moves whole
      {"VLOOKUP(B1,Marks[[#This Row],[No]:[Score]],4,FALSE)", true, LookupFollow::kUnreadable},
      {"VLOOKUP(B1,Marks,4,FALSE)", true, LookupFollow::kFollows},
  };
  // relativeKnown is false only in the relative-range cases and true in every other case.
  for (const auto& c : cases) EXPECT_EQ(lookups.Check(c.formula, {}, c.relativeKnown), c.found) << c.formula;
}

// A position reached through MATCH or a cell counts no range. HLOOKUP's number counts rows, so it
// is left out. OFFSET counts either by its column offset or by a literal width.
TEST(LookupPositions, RangesCountedByNumberAreThoseWhoseColumnsANumberCounts) {
  const struct {
    const char* formula;
    std::vector<std::string_view> ranges;
  } cases[] = {
      {"VLOOKUP(B1, Near ,4,FALSE)", {"Near"}},
      {"INDEX(Near,MATCH(B1,Class!$A$2:$A$11,0),4)+INDEX(Row,4)", {"Near", "Row"}},
      {"SUM(OFFSET(Near,0,-3),OFFSET(Wide,0,C1,1,2))", {"Near", "Wide"}},  // columns, or width
      {"VLOOKUP(B1,Near,MATCH(\"Score\",Class!$A$1:$D$1,0),FALSE)", {}},
      {"VLOOKUP(B1,Near,C1,FALSE)&OFFSET(Near,4,C1)&HLOOKUP(B1,Near,4,FALSE)", {}},
  };
  // An empty vector means that no range in the formula is counted by a literal.
  for (const auto& c : cases) EXPECT_EQ(RangesCountedByNumber(c.formula), c.ranges) << c.formula;
}

// Only a text that is exactly one reference reads. It may be padded with blanks, have a quoted
// sheet name with doubled quotes, or name the same sheet at both ends in any case. An unqualified
// reference takes the sheet passed in, here "Own".
TEST(FormulaRefs, SoleReferenceIsReadOnlyFromAWholeReference) {
  const auto sheetOf = [](const char* text) {
    const std::optional<SoleRef> ref = ReadSoleReference(text, "Own");
    // Prints the sheet and the first and last column numbers, for example "Class 1:4" for
    // $A$2:$D$11, or "-" when nothing was read.
    return ref ? ref->sheet + " " + std::to_string(ref->ref.col1) + ":" + std::to_string(ref->ref.col2) : "-";
  };
  EXPECT_EQ(sheetOf(" Class!$A$2:$D$11 "), "Class 1:4");
  EXPECT_EQ(sheetOf("'Class ''2'''!b2"), "Class '2' 2:2");
  EXPECT_EQ(sheetOf("C:D"), "Own 3:4");
  EXPECT_EQ(sheetOf("Class!$A$1:class!$E$3"), "Class 1:5");
  EXPECT_EQ(sheetOf("'Class ''2'''!A1:'Class ''2'''!B2"), "Class '2' 1:2");
  // Expressions, parentheses, unions, functions, names, external books and ranges spanning two
  // sheets all give nullopt.
  for (const char* other : {"1+A1", "(A1)", "A1:B2 B2", "SUM(A1)", "Scores", "[1]Class!A1", "A1:Other!B2", "X!A1+Y!"}) {
    EXPECT_EQ(sheetOf(other), "-") << other;
  }
}

}  // namespace

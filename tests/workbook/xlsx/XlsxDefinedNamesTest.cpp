// Defined names whose references are relative: the stored text counts from the cell that
// uses the name as if it were A1, so after an insert every use must still reach the cells it
// reached, in their moved places.

#include <gtest/gtest.h>

#include "XlsxTestSupport.h"
#include "workbook/Workbook.h"
#include "workbook/xlsx/CellShift.h"
#include "workbook/xlsx/DefinedNames.h"

namespace {

using namespace xlsx;

TEST(DefinedNames, RelativePartsCountFromTheUseBeforeAndAfter) {
  // One cell inserted at D in rows 1 to 11 of "Ans", whose last used row is 30: references
  // follow the moved cells in rows 1 to 11 only.
  const CellShift shift(1, 11, 4, 1, 30);
  const RefVisitor visit = [&](const RefTarget& target, FormulaRef& ref) {
    return target.sheet == "Ans" ? shift.ShiftRef(ref) : RefEdit::Keep;
  };
  const struct {
    const char* what;
    const char* text;
    const char* sheet;  // of the using cell
    CellPos use;
    const char* after;
    // After the insert a relative part reaches left of or above the use where it did not.
    bool reachesBack = false;
  } cases[] = {
      {"user stays, target moves", "Ans!D1", "Ans", {2, 1}, "Ans!E1"},
      {"user and target move", "Ans!D1", "Ans", {2, 5}, "Ans!D1"},
      {"three left, both move", "Ans!XFB1", "Ans", {2, 7}, "Ans!XFB1"},
      {"three left, user moves alone", "Ans!XFB1", "Ans", {2, 6}, "Ans!XFA1"},
      {"one row up, both move", "Ans!A1048576", "Ans", {3, 5}, "Ans!A1048576"},
      {"column absolute, row in the band", "Ans!$D1", "Other", {5, 8}, "Ans!$E1"},
      {"column absolute, row below the band", "Ans!$D1", "Ans", {20, 8}, "Ans!$D1"},
      {"user moves, target on another sheet", "Other!D1", "Ans", {2, 5}, "Other!C1"},
      {"user on another sheet, unqualified", "D1", "Other", {2, 1}, "D1"},
      {"area reached from the left", "SUM(Ans!D1:E1)", "Ans", {2, 1}, "SUM(Ans!E1:F1)"},
      {"area the insert falls inside", "SUM(Ans!B1:D1)", "Ans", {2, 1}, "SUM(Ans!B1:E1)"},
      {"absolute parts move as references do", "Ans!$D$2+Ans!D1", "Ans", {2, 5}, "Ans!$E$2+Ans!D1"},
      {"target pushed off the sheet", "Ans!XFD1", "Ans", {2, 1}, "Ans!#REF!"},
      // The user moves right past the cell it reaches, which stays.
      {"same column, target on another sheet", "Other!A1", "Ans", {2, 7}, "Other!XFD1", true},
      {"same column, target below the band", "Ans!A$20", "Ans", {2, 7}, "Ans!XFD$20", true},
      {"area from the use's column on", "SUM(Other!A1:C1)", "Ans", {2, 7}, "SUM(Other!XFD1:B1)", true},
      {"one row up already, same column newly", "Other!A1048576", "Ans", {3, 5}, "Other!XFD1048576", true},
      {"one row up and one column left already", "Other!XFD1048576", "Ans", {3, 5}, "Other!XFC1048576"},
      {"same column, the user staying", "Other!A1", "Ans", {2, 3}, "Other!A1"},
      {"same column, the user on a sheet that stays", "Ans!A$20", "Other", {2, 7}, "Ans!A$20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool moves = c.sheet == std::string("Ans") && shift.MovesCell(c.use.row, c.use.col);
    const NameForUse result = NameTextForUse(c.text, c.sheet, c.use, c.use.col + (moves ? 1 : 0), "Ans", shift, visit);
    EXPECT_EQ(result.text, c.after);
    EXPECT_EQ(result.reachesBack, c.reachesBack);
  }
}

std::string Cell(const std::string& ref, const std::string& formula) {
  return "<c r=\"" + ref + "\"><f>" + formula + "</f></c>";
}

// Sheet1 holds the row number in A and the scores 101 to 111 in D of rows 1 to 11; `left`
// and `right` add cells left and right of D to a row (`left` in B or C, `right` from E on).
// The sheet Other holds `otherCells` in row 2. `names` are the workbook's definedName
// elements.
ZipEntries NamesWorkbook(const std::string& names, const std::map<int, std::string>& left,
                         const std::map<int, std::string>& right, const std::string& otherCells = "",
                         const std::string& afterSheetData = "") {
  std::string rows;
  for (int r = 1; r <= 11; ++r) {
    const std::string n = std::to_string(r);
    const auto at = [&](const std::map<int, std::string>& cells) {
      const auto it = cells.find(r);
      return it == cells.end() ? std::string() : it->second;
    };
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c>" + at(left) + "<c r=\"D" + n + "\"><v>" +
            std::to_string(100 + r) + "</v></c>" + at(right) + "</row>";
  }
  ZipEntries entries = MinimalWorkbook(rows, afterSheetData);
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  InsertBefore(entries, "xl/workbook.xml", "</sheets>", "<sheet name=\"Other\" sheetId=\"2\" r:id=\"rId9\"/>");
  InsertBefore(entries, "xl/workbook.xml", "</workbook>", "<definedNames>" + names + "</definedNames>");
  AddRelationship(entries, "xl/workbook.xml", "rId9", rel + "/worksheet", "worksheets/sheet2.xml");
  AddPart(entries, "xl/worksheets/sheet2.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
          "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"2\">" +
              otherCells + "</row></sheetData></worksheet>");
  return entries;
}

std::string Name(const std::string& name, const std::string& text, const std::string& attributes = "") {
  return "<definedName name=\"" + name + "\"" + attributes + ">" + text + "</definedName>";
}

// The cells of rows 2 to 11 in `col` that each hold `formula`.
std::map<int, std::string> Column(const std::string& col, const std::string& formula) {
  std::map<int, std::string> cells;
  for (int r = 2; r <= 11; ++r) cells[r] = Cell(col + std::to_string(r), formula);
  return cells;
}

// Every cell "=Name" of the source and of the copy, evaluated as a spreadsheet program does
// (a relative part counts from the cell, wrapping at the sheet's edges): prints how many
// uses reach the same number in both, and each use that does not.
std::string CompareUses(const std::filesystem::path& source, const std::filesystem::path& copy, int insertCol) {
  return RunPython(
      "import openpyxl, re\n"
      "from openpyxl.utils import column_index_from_string\n"
      "def load(p):\n"
      "    wb = openpyxl.load_workbook(p)\n"
      "    return wb, {d.name: d.attr_text for d in wb.defined_names.definedName}\n"
      "def reach(wb, names, cell):\n"
      "    sheet, ref = names[cell.value[1:]].rsplit('!', 1)\n"
      "    m = re.fullmatch(r'(\\$?)([A-Z]+)(\\$?)(\\d+)', ref)\n"
      "    col, row = column_index_from_string(m[2]), int(m[4])\n"
      "    if not m[1]: col = (cell.column + col - 2) % 16384 + 1\n"
      "    if not m[3]: row = (cell.row + row - 2) % 1048576 + 1\n"
      "    return wb[sheet].cell(row, col).value\n"
      "src, sn = load('" + source.string() + "'); cp, cn = load('" + copy.string() + "')\n"
      "same, differ = 0, []\n"
      "for ws in src.worksheets:\n"
      "    for cell in (c for row in ws.iter_rows() for c in row):\n"
      "        if not (isinstance(cell.value, str) and cell.value.startswith('=')): continue\n"
      "        moved = ws.title == 'Sheet1' and cell.column >= " + std::to_string(insertCol) + "\n"
      "        after = cp[ws.title].cell(cell.row, cell.column + (1 if moved else 0))\n"
      "        a, b = reach(src, sn, cell), reach(cp, cn, after)\n"
      "        if a is not None and a == b: same += 1\n"
      "        else: differ.append((ws.title, cell.coordinate, a, b))\n"
      "print(same, differ)\n");
}

// Names whose uses agree: each keeps or changes its relative parts as every use needs.
TEST(XlsxDefinedNames, RelativeNamesFollowWhatTheirUsesReach) {
  ScratchDir dir;
  std::map<int, std::string> right = Column("E", "Left1");  // E reaches D: both move
  for (auto& [r, cells] : Column("F", "ScoreHere")) right[r] += cells;
  for (auto& [r, cells] : Column("G", "Left3")) right[r] += cells;
  right[2] += Cell("H2", "OtherLeft");  // reaches G2 of Other, which stays
  WriteZip(dir / "n.xlsx",
           NamesWorkbook(Name("Plus2", "Sheet1!C1") + Name("Left1", "Sheet1!XFD1") + Name("Left3", "Sheet1!XFB1") +
                             Name("ScoreHere", "Sheet1!$D1") + Name("Unused", "Sheet1!D1") +
                             Name("OtherLeft", "Other!XFD1") +
                             Name("_xlnm.Print_Area", "Sheet1!D1:E11", " localSheetId=\"0\""),
                         Column("B", "Plus2"), right,
                         Cell("B2", "ScoreHere") + Cell("C2", "Plus2") + "<c r=\"G2\"><v>7</v></c>",
                         "<conditionalFormatting sqref=\"E2:E11\"><cfRule type=\"expression\" priority=\"1\">"
                         "<formula>Left1&gt;105</formula></cfRule></conditionalFormatting>"));
  Export(dir / "n.xlsx", dir / "n2.xlsx", 4, true);
  const std::string names = ZipEntry(dir / "n2.xlsx", "xl/workbook.xml");
  for (const char* text : {">Sheet1!D1</definedName>",        // Plus2: its users stay, D moves
                           ">Sheet1!XFD1</definedName>",      // Left1: users and scores move alike
                           ">Sheet1!XFB1</definedName>",      // Left3: the same, three columns left
                           ">Sheet1!$E1</definedName>",       // ScoreHere: the column moves
                           ">Other!XFC1</definedName>",       // OtherLeft: counted back already, farther
                           "\"Unused\">Sheet1!D1</definedName>",  // nothing uses it: kept
                           ">Sheet1!E1:F11</definedName>"}) {     // print area, counted from A1
    EXPECT_NE(names.find(text), std::string::npos) << text << "\n" << names;
  }
  EXPECT_EQ(CompareUses(dir / "n.xlsx", dir / "n2.xlsx", 4), "43 []\n");
}

TEST(XlsxDefinedNames, UsesNeedingDifferentChangesAreRefused) {
  const struct {
    const char* what;
    std::string names;
    std::map<int, std::string> left, right;
    std::string otherCells;
    std::string afterSheetData;
  } cases[] = {
      {"a cell left of the insert and one moving with the scores", Name("Plus2", "Sheet1!C1"),
       {{2, Cell("B2", "Plus2")}}, {{2, Cell("E2", "Plus2")}}, "", ""},
      {"one use through another name", Name("Plus2", "Sheet1!C1") + Name("Via", "Plus2*2"),
       {{2, Cell("B2", "Plus2")}}, {{3, Cell("E3", "Via")}}, "", ""},
      {"a cell of another sheet and one moving with the scores", Name("Plus2", "Sheet1!C1"), {},
       {{2, Cell("E2", "Plus2")}}, Cell("B2", "Plus2"), ""},
      {"a conditional format over cells on both sides of the insert", Name("Plus2", "Sheet1!C1"), {}, {}, "",
       "<conditionalFormatting sqref=\"B2:E2\"><cfRule type=\"expression\" priority=\"1\">"
       "<formula>Plus2&gt;105</formula></cfRule></conditionalFormatting>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteZip(dir / "m.xlsx", NamesWorkbook(c.names, c.left, c.right, c.otherCells, c.afterSheetData));
    try {
      Export(dir / "m.xlsx", dir / "m2.xlsx", 4, true);
      ADD_FAILURE() << "exported";
    } catch (const EWorkbookError& error) {
      EXPECT_EQ(error.Message(), "Cannot insert cells: the defined name \"Plus2\" (=Sheet1!C1) counts its cells from "
                                 "each cell that uses it, and its uses would need different changes.");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "m2.xlsx"));
  }
}

// A name that would come to reach left of its users, as SumSame = Other!A1 ("this column of
// Other") does when its users in G move to H and Other!G stays: its text could say so only
// as Other!XFD1, wrapping round the sheet's edge, which Excel reads and LibreOffice does not.
// Refused, naming the name and its formula, however the users reach it.
TEST(XlsxDefinedNames, NameThatWouldReachBackFromItsUsesIsRefused) {
  const std::string sumSame = Name("SumSame", "Other!A1");
  const struct {
    const char* what;
    std::string names;
    std::map<int, std::string> right;
    std::string afterSheetData;
    std::string formula;  // as the refusal shows it
  } cases[] = {
      {"cells moving past the cells they reach", sumSame, Column("G", "SumSame"), "", "=Other!A1"},
      {"one use through another name", sumSame + Name("Via", "SumSame*2"), {{3, Cell("G3", "Via")}}, "", "=Other!A1"},
      {"a conditional format's cells", sumSame, {},
       "<conditionalFormatting sqref=\"G2:G11\"><cfRule type=\"expression\" priority=\"1\">"
       "<formula>SumSame&gt;105</formula></cfRule></conditionalFormatting>",
       "=Other!A1"},
      {"a row already reached back, the column newly", Name("SumSame", "Other!A1048576"), Column("G", "SumSame"), "",
       "=Other!A1048576"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteZip(dir / "w.xlsx", NamesWorkbook(c.names, {}, c.right, "", c.afterSheetData));
    try {
      Export(dir / "w.xlsx", dir / "w2.xlsx", 4, true);
      ADD_FAILURE() << "exported";
    } catch (const EWorkbookError& error) {
      EXPECT_EQ(error.Message(), "Cannot insert cells: the defined name \"SumSame\" (" + c.formula +
                                     ") has a relative reference that would have to reach left of or above the "
                                     "cells that use it, which not every spreadsheet program can read.");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "w2.xlsx"));
  }
}

}  // namespace

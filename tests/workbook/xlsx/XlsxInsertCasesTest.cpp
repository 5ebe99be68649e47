// The export of small workbooks that each show one thing an inserted column must move,
// keep or refuse: every copy is read back with our reader and with openpyxl, and where a
// number depends on a formula, by the formula's text.

#include <gtest/gtest.h>

#include <functional>

#include "XlsxTestSupport.h"
#include "workbook/Workbook.h"

namespace {

// One cell to read back from the copy, by 1-based row and column (3 is C, 16384 is XFD). The text
// is empty for a blank cell.
struct CellExpectation {
  int row, col;
  std::string text;  // as our reader gives it
};

// The parameter of CopyReadsBackAsExpected: `build` makes the source package, and `col` and
// `insert` go to Export. The other fields are what the copy must show. A nonempty `refusal` makes
// the test expect an EWorkbookError and skip every other check.
struct InsertCase {
  std::string name;
  std::function<ZipEntries()> build;
  // A 1-based column. With `insert` true, the expectations show cells from this column rightward
  // moving one column in rows 1 to 3, with the answers landing in this column. With `insert`
  // false, the answers are written over it.
  int col;
  bool insert;
  // A part of the refusal's message; empty when the export succeeds.
  std::string refusal;
  // Checked through Workbook::CellText on the copy, so these test our reader; the openpyxl check
  // runs separately.
  std::vector<CellExpectation> cells;
  // Run with `ws`, the copy's active sheet as openpyxl reads it, and `wb`, its workbook.
  std::string python;
  // Compared whole with what the script prints, trailing newline included, so Python's print
  // format matters: single quotes inside lists and a space after each comma.
  std::string pythonOut;
  // Texts that parts of the copy must hold (part name, text).
  std::vector<std::pair<std::string, std::string>> parts;
};

// gtest finds this by argument-dependent lookup, so a failing parameter prints as its case name
// instead of the struct's raw bytes.
void PrintTo(const InsertCase& c, std::ostream* out) { *out << c.name; }

// This and the cell helpers below paste their arguments into XML unescaped. Callers write &gt; or
// &amp; themselves, as the conditional format and long formula cases do.
std::string Row(int row, const std::string& cells) {
  return "<row r=\"" + std::to_string(row) + "\">" + cells + "</row>";
}
std::string Num(const std::string& ref, const std::string& value) {
  return "<c r=\"" + ref + "\"><v>" + value + "</v></c>";
}
// The cached <v> value lets a reader show a result without computing it, so it has to agree with
// the formula by hand: 60 for SUM(C:C) over 10, 20 and 30.
std::string Formula(const std::string& ref, const std::string& formula, const std::string& value) {
  return "<c r=\"" + ref + "\"><f>" + formula + "</f><v>" + value + "</v></c>";
}

// Rows 1 to 3: A holds 1 to 3, C 10 to 30.
std::string ThreeRows(const std::string& extraRow1 = "", const std::string& extraRow2 = "") {
  // extraRow1 and extraRow2 land after C1 and C2 inside their rows. Every extra cell passed here
  // lies right of C (D, E, F or XFD), which keeps each row's cells in column order.
  return Row(1, Num("A1", "1") + Num("C1", "10") + extraRow1) + Row(2, Num("A2", "2") + Num("C2", "20") + extraRow2) +
         Row(3, Num("A3", "3") + Num("C3", "30"));
}

// --- only the requested rows move ---

ZipEntries RowsBelowTheBand() {
  return MinimalWorkbook(ThreeRows(Formula("D1", "SUM(C:C)", "60"), "<c r=\"XFD2\"/>") +
                             Row(1048574, "<c r=\"XFD1048574\"/>"),
                         "<mergeCells count=\"1\"><mergeCell ref=\"D5:E5\"/></mergeCells>"
                         "<conditionalFormatting sqref=\"C1:C10\"><cfRule type=\"cellIs\" priority=\"1\" "
                         "operator=\"greaterThan\"><formula>15</formula></cfRule></conditionalFormatting>"
                         "<dataValidations count=\"1\"><dataValidation type=\"whole\" sqref=\"C2:C8 C9\">"
                         "<formula1>0</formula1></dataValidation></dataValidations>"
                         "<hyperlinks><hyperlink ref=\"C6\" location=\"Sheet1!A1\"/></hyperlinks>");
}

ZipEntries MergeAcrossTheBand() {
  // C3:C4 spans row 3, the last row that moves, and row 4, which does not. An insert at or left of
  // C would split it; the insert at D leaves it whole.
  return MinimalWorkbook(ThreeRows(), "<mergeCells count=\"1\"><mergeCell ref=\"C3:C4\"/></mergeCells>");
}

ZipEntries LinkAcrossTheBand() {
  // The link C2:C5 spans rows 2 to 5, so it crosses the boundary below row 3 in the same way.
  return MinimalWorkbook(ThreeRows(), "<hyperlinks><hyperlink ref=\"C2:C5\" location=\"Sheet1!A1\"/></hyperlinks>");
}

// --- whole columns and rows, and ranges at the last column ---

// Column C formatted whole, C:D validated, and errors ignored in rows 2:11 and every
// column: range lists as spreadsheet programs write them for whole columns and rows.
ZipEntries WholeColumnsAndRows() {
  // The expectations trace C:C becoming D1:D3 C4:C1048576 and C:D becoming D1:E3 C4:D1048576. The
  // part check requires 2:11 A:XFD to be written exactly as it was.
  return MinimalWorkbook(ThreeRows(),
                         "<conditionalFormatting sqref=\"C:C\"><cfRule type=\"cellIs\" priority=\"1\" "
                         "operator=\"greaterThan\"><formula>15</formula></cfRule></conditionalFormatting>"
                         "<dataValidations count=\"1\"><dataValidation type=\"whole\" sqref=\"C:D\">"
                         "<formula1>0</formula1></dataValidation></dataValidations>"
                         "<ignoredErrors><ignoredError sqref=\"2:11 A:XFD\" numberStoredAsText=\"1\"/></ignoredErrors>");
}

// A range of the sheet (`afterSheetData`) that the insert at column D would push past XFD.
ZipEntries AtTheLastColumn(const std::string& afterSheetData) {
  // With the insert at D in rows 1 to 3, a range there that ends at XFD (column 16384) would need
  // column 16385, so every case built from this expects a refusal.
  return MinimalWorkbook(ThreeRows(), afterSheetData);
}

// --- array formulas ---

// D1:E1 holds TRANSPOSE(C1:C2), F1:F2 holds C1:C2*2.
ZipEntries ArrayFormulas() {
  // An insert at C moves both arrays whole, one at E splits D1:E1, and answers written into F
  // touch F1 and F2. The cached 10, 20, 20 and 40 are the arrays' results over C1 = 10 and C2 =
  // 20.
  return MinimalWorkbook(ThreeRows("<c r=\"D1\"><f t=\"array\" ref=\"D1:E1\">TRANSPOSE(C1:C2)</f><v>10</v></c>"
                                   "<c r=\"E1\"><v>20</v></c>"
                                   "<c r=\"F1\"><f t=\"array\" ref=\"F1:F2\">C1:C2*2</f><v>20</v></c>",
                                   "<c r=\"F2\"><v>40</v></c>"));
}

// --- charts ---

// A chart of C1:C3 by A1:A3 on the sheet, and one of C2:C3 on another sheet.
ZipEntries Charts() {
  // The script saves the workbook to `out`. The Summary chart names Sheet1 from another sheet, so
  // its series shows whether references on other sheets follow the moved cells. The categories in
  // A stay for inserts at B and at D.
  return OpenpyxlWorkbook(
      "from openpyxl.chart import BarChart, Reference\n"
      "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sheet1'\n"
      "for r in range(1, 4): ws.cell(r, 1, r); ws.cell(r, 3, r * 10)\n"
      "chart = BarChart(); chart.add_data(Reference(ws, min_col=3, min_row=1, max_row=3))\n"
      "chart.set_categories(Reference(ws, min_col=1, min_row=1, max_row=3)); ws.add_chart(chart, 'E2')\n"
      "other = BarChart(); other.add_data(Reference(ws, min_col=3, min_row=2, max_row=3))\n"
      "wb.create_sheet('Summary').add_chart(other, 'A1')\n"
      "wb.save(out)\n");
}

// refs(sheet) lists a (categories, values) formula pair for each series of each chart, with None
// for a series without categories. It reads openpyxl's private _charts list as loaded.
const char* const kChartRefs =
    "def refs(sheet):\n"
    "    return [(s.cat.numRef.f if s.cat else None, s.val.numRef.f) for c in sheet._charts for s in c.series]\n";

// --- references over several sheets ---

// The sheets First, Sheet1 (active), Mid and Last each hold 10 to 30 in C1:C3; Last sums
// them through a run of sheets with `formula` in E1, and Mid:Last in E2.
ZipEntries SheetRun(const std::string& formula) {
  // wb.active = 1 makes Sheet1, the second tab, active. The run First:Sheet1 then ends on the
  // sheet whose cells move, while E2's run Mid:Last never includes it.
  return OpenpyxlWorkbook(
      "wb = openpyxl.Workbook(); wb.active.title = 'First'\n"
      "for name in ('Sheet1', 'Mid', 'Last'): wb.create_sheet(name)\n"
      "for ws in wb.worksheets:\n"
      "    for r in range(1, 4): ws.cell(r, 1, r); ws.cell(r, 3, r * 10)\n"
      "wb['Last']['E1'] = \"=" + formula + "\"; wb['Last']['E2'] = '=SUM(Mid:Last!C1:C3)'\n"
      "wb.active = 1\n"
      "wb.save(out)\n");
}

// --- conditional formats and validations of other sheets ---

// Other's A1:A5 are formatted by Sheet1!$C$2 and B1:B5 take a value from the list
// Sheet1!$C$1:$C$3.
ZipEntries OtherSheetFormats() {
  // The format rule and the list source are absolute references to Sheet1 made from the sheet
  // Other. The cases check that they follow an insert at B (C becoming D) and stay for one at D.
  return OpenpyxlWorkbook(
      "from openpyxl.formatting.rule import FormulaRule\n"
      "from openpyxl.styles import PatternFill\n"
      "from openpyxl.worksheet.datavalidation import DataValidation\n"
      "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sheet1'\n"
      "for r in range(1, 4): ws.cell(r, 1, r); ws.cell(r, 3, r * 10)\n"
      "other = wb.create_sheet('Other')\n"
      "other.conditional_formatting.add('A1:A5', FormulaRule(formula=['Sheet1!$C$2>15'], "
      "fill=PatternFill('solid', start_color='FFFF00')))\n"
      "dv = DataValidation(type='list', formula1='Sheet1!$C$1:$C$3'); other.add_data_validation(dv); dv.add('B1:B5')\n"
      "wb.save(out)\n");
}

// The rule formulas print as one list per formatted range, which is why the expected output nests
// them: [['Sheet1!$D$2>15']].
const char* const kOtherSheetFormats =
    "o = wb['Other']\n"
    "print([r.formula for cf in o.conditional_formatting for r in cf.rules], "
    "[dv.formula1 for dv in o.data_validations.dataValidation])\n";

// --- pivot tables ---

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves both as the r: namespace and as the base of the relationship types built by appending
// /pivotTable, /table and /pivotCacheDefinition.
const std::string kRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Adds a pivot table at `location` that sums the third column of its cache's source (the
// attributes of a worksheetSource) by the first.
void AddPivotTable(ZipEntries& entries, const std::string& source, const std::string& location) {
  // cacheId 1, repeated by the pivot table part below, ties the table to this cache through the
  // workbook relationship rId7.
  InsertBefore(entries, "xl/workbook.xml", "</workbook>", "<pivotCaches><pivotCache cacheId=\"1\" r:id=\"rId7\"/></pivotCaches>");
  AddRelationship(entries, "xl/workbook.xml", "rId7", kRels + "/pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml");
  // The worksheetSource takes the caller's attributes: a ref and sheet, or a table name. The three
  // cacheFields line up with the source columns id, the empty Column2 and score. No records are
  // stored, and refreshOnLoad is set.
  AddPart(entries, "xl/pivotCache/pivotCacheDefinition1.xml",
          "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml",
          "<pivotCacheDefinition xmlns=\"" + kMain + "\" xmlns:r=\"" + kRels + "\" refreshOnLoad=\"1\" recordCount=\"0\">"
          "<cacheSource type=\"worksheet\"><worksheetSource " + source + "/></cacheSource>"
          "<cacheFields count=\"3\"><cacheField name=\"id\" numFmtId=\"0\"><sharedItems containsNumber=\"1\" "
          "containsInteger=\"1\" minValue=\"1\" maxValue=\"2\" count=\"2\"><n v=\"1\"/><n v=\"2\"/></sharedItems>"
          "</cacheField><cacheField name=\"Column2\" numFmtId=\"0\"><sharedItems/></cacheField>"
          "<cacheField name=\"score\" numFmtId=\"0\"><sharedItems containsNumber=\"1\" containsInteger=\"1\" "
          "minValue=\"10\" maxValue=\"20\"/></cacheField></cacheFields></pivotCacheDefinition>");
  // The sheet's relationship rId9 leads to the table part. Within it, the row field is field 0
  // (id), the data field is fld 2 (score), and location gives the cells the table stands on.
  AddRelationship(entries, "xl/worksheets/sheet1.xml", "rId9", kRels + "/pivotTable", "../pivotTables/pivotTable1.xml");
  // The part names and ids are fixed, so a workbook can take this call only once.
  AddPart(entries, "xl/pivotTables/pivotTable1.xml",
          "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml",
          "<pivotTableDefinition xmlns=\"" + kMain + "\" name=\"Scores\" cacheId=\"1\" dataCaption=\"Values\">"
          "<location ref=\"" + location + "\" firstHeaderRow=\"1\" firstDataRow=\"1\" firstDataCol=\"1\"/>"
          "<pivotFields count=\"3\"><pivotField axis=\"axisRow\" showAll=\"0\"><items count=\"3\"><item x=\"0\"/>"
          "<item x=\"1\"/><item t=\"default\"/></items></pivotField><pivotField showAll=\"0\"/>"
          "<pivotField dataField=\"1\" showAll=\"0\"/></pivotFields><rowFields count=\"1\"><field x=\"0\"/></rowFields>"
          "<dataFields count=\"1\"><dataField name=\"Sum of score\" fld=\"2\" baseField=\"0\" baseItem=\"0\"/>"
          "</dataFields></pivotTableDefinition>");
}

// A pivot table at `location` that sums column C of A1:C3 by column A.
ZipEntries PivotTable(const std::string& location) {
  // Row 1 holds the inline headers id and score, so the cache's field names match the sheet, and
  // column B stays empty. The data rows pair 1 and 2 with 10 and 20, the minValue and maxValue the
  // cache states.
  ZipEntries entries = MinimalWorkbook(
      Row(1, "<c r=\"A1\" t=\"inlineStr\"><is><t>id</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>score</t></is></c>") +
          Row(2, Num("A2", "1") + Num("C2", "10")) + Row(3, Num("A3", "2") + Num("C3", "20")),
      "");
  AddPivotTable(entries, "ref=\"A1:C3\" sheet=\"Sheet1\"", location);
  return entries;
}

// One line shows the name, the location and the cache's source range, so a case can see whether
// the table and its source moved together.
const char* const kPivot = "p = ws._pivots[0]\nprint(p.name, p.location.ref, p.cache.cacheSource.worksheetSource.ref)\n";

// --- tables ---

std::string Text(const std::string& ref, const std::string& text) {
  // An inline string cell; like the others, its text is pasted unescaped.
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// The table "Scores" over A1:D4 (id, name, score, double = C*2, filtered on score), and
// F1 = SUM(Scores[score]).
ZipEntries Table() {
  // A1:D1 head the table. F1, outside it, sums the score column by structured reference, cached as
  // 60 = 10 + 20 + 30.
  std::string rows = Row(1, Text("A1", "id") + Text("B1", "name") + Text("C1", "score") + Text("D1", "double") +
                                Formula("F1", "SUM(Scores[score])", "60"));
  // For r = 2 to 4: A holds r, B "student r", C 10r - 10 (10, 20, 30), and D the formula C*2
  // cached as 20r - 20 (20, 40, 60).
  for (int r = 2; r <= 4; ++r) {
    const std::string n = std::to_string(r);
    rows += Row(r, Num("A" + n, n) + Text("B" + n, "student " + n) + Num("C" + n, std::to_string(r * 10 - 10)) +
                       Formula("D" + n, "C" + n + "*2", std::to_string(r * 20 - 20)));
  }
  // The tablePart's rId1 has to match the sheet relationship added next.
  ZipEntries entries = MinimalWorkbook(rows, "<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>");
  AddRelationship(entries, "xl/worksheets/sheet1.xml", "rId1", kRels + "/table", "../tables/table1.xml");
  // The filter's colId 2 counts from 0 within the table, so it points at score. The
  // calculatedColumnFormula is written for row 2 and becomes D2*2 when a column enters the table
  // left of C.
  AddPart(entries, "xl/tables/table1.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml",
          "<table xmlns=\"" + kMain + "\" id=\"1\" name=\"Scores\" displayName=\"Scores\" ref=\"A1:D4\">"
          "<autoFilter ref=\"A1:D4\"><filterColumn colId=\"2\"><customFilters><customFilter operator=\"greaterThan\" "
          "val=\"5\"/></customFilters></filterColumn></autoFilter><tableColumns count=\"4\">"
          "<tableColumn id=\"1\" name=\"id\"/><tableColumn id=\"2\" name=\"name\"/><tableColumn id=\"3\" name=\"score\"/>"
          "<tableColumn id=\"4\" name=\"double\"><calculatedColumnFormula>C2*2</calculatedColumnFormula></tableColumn>"
          "</tableColumns><tableStyleInfo name=\"TableStyleMedium2\" showRowStripes=\"1\"/></table>");
  return entries;
}

// The table "Scores" and a pivot table that reads it by its name.
ZipEntries PivotOnTable() {
  // The pivot table stands at H1:I4, right of every cell of Table, and reads the table by its name
  // instead of a range.
  ZipEntries entries = Table();
  AddPivotTable(entries, "name=\"Scores\"", "H1:I4");
  return entries;
}

// The first printed line gives the table's range, filter range, filter column ids, column names
// and calculated formula. The second gives row 1 from A to G and E3's formula, showing where the
// table went and what its new column is called.
const char* const kTable =
    "t = ws.tables['Scores']\n"
    "print(t.ref, t.autoFilter.ref, [f.colId for f in t.autoFilter.filterColumn], [c.name for c in t.tableColumns],\n"
    "      [c.calculatedColumnFormula.attr_text for c in t.tableColumns if c.calculatedColumnFormula])\n"
    "print([ws.cell(1, c).value for c in range(1, 8)], ws['E3'].value)\n";

// The function-local static builds the list once, and ValuesIn copies from it when the suite is
// instantiated. Each name becomes a gtest test name, so names must stay unique and made of letters
// and digits.
const std::vector<InsertCase>& Cases() {
  // The first case inserts at column C of rows 1 to 3. Its expectations trace the move: C1 takes
  // "answer 1", 10 and 30 move to D1 and D3, and D1's formula moves to E1 as =SUM(D:D), still 60.
  // XFD2 keeps its place, so ws.max_column stays 16384, and row 1048574's cell is written back as
  // it was. C1:C10 becomes D1:D3 C4:C10, and C2:C8 C9 becomes D2:D3 C4:C8 C9, while D5:E5 and the
  // link at C6, below row 3, stay.
  static const std::vector<InsertCase> cases = {
      {"RangesBelowTheRowsStayAndStraddlingListsSplit", RowsBelowTheBand, 3, true, "",
       {{1, 3, "answer 1"}, {1, 4, "10"}, {3, 4, "30"}, {1, 5, "60"}, {2, 16384, ""}},
       "print(ws['E1'].value, sorted(str(r) for r in ws.merged_cells.ranges), ws['C6'].hyperlink.location,\n"
       "      [str(cf.sqref) for cf in ws.conditional_formatting], [str(dv.sqref) for dv in ws.data_validations.dataValidation],\n"
       "      ws.max_column)\n",
       "=SUM(D:D) ['D5:E5'] Sheet1!A1 ['D1:D3 C4:C10'] ['D2:D3 C4:C8 C9'] 16384\n",
       {{"xl/worksheets/sheet1.xml", "<c r=\"XFD1048574\"/>"}}},
      {"RangesBelowTheRowsStayWithoutInsert", RowsBelowTheBand, 3, false, "",
       {{1, 3, "answer 1"}, {1, 4, "60"}}, "print(ws['D1'].value)\n", "=SUM(C:C)\n", {}},
      {"MergeAcrossTheRowsIsRefused", MergeAcrossTheBand, 2, true, "merged range C3:C4", {}, "", "", {}},
      {"MergeAcrossTheRowsLeftOfTheInsertStays", MergeAcrossTheBand, 4, true, "",
       {{3, 3, "30"}, {3, 4, "answer 3"}}, "print([str(r) for r in ws.merged_cells.ranges])\n", "['C3:C4']\n", {}},
      {"LinkAcrossTheRowsIsRefused", LinkAcrossTheBand, 3, true, "hyperlink C2:C5", {}, "", "", {}},
      {"WholeColumnsSplitAtTheRowsAndWholeRowsStay", WholeColumnsAndRows, 3, true, "",
       {{1, 4, "10"}},
       "print([str(cf.sqref) for cf in ws.conditional_formatting], [str(dv.sqref) for dv in ws.data_validations.dataValidation])\n",
       "['D1:D3 C4:C1048576'] ['D1:E3 C4:D1048576']\n",
       {{"xl/worksheets/sheet1.xml", "<ignoredError sqref=\"2:11 A:XFD\""}}},
      {"MergePushedPastTheLastColumnIsRefused",
       [] { return AtTheLastColumn("<mergeCells count=\"1\"><mergeCell ref=\"XFC3:XFD3\"/></mergeCells>"); }, 4, true,
       "merged range XFC3:XFD3 past the last column", {}, "", "", {}},
      {"LinkReachingTheLastColumnIsRefused",
       [] { return AtTheLastColumn("<hyperlinks><hyperlink ref=\"D2:XFD2\" location=\"Sheet1!A1\"/></hyperlinks>"); }, 4,
       true, "hyperlink D2:XFD2 past the last column", {}, "", "", {}},
      {"FormatReachingTheLastColumnIsRefused",
       [] {
         return AtTheLastColumn("<conditionalFormatting sqref=\"A1 D2:XFD2\"><cfRule type=\"cellIs\" priority=\"1\" "
                                "operator=\"greaterThan\"><formula>15</formula></cfRule></conditionalFormatting>");
       },
       4, true, "conditional format A1 D2:XFD2 past the last column", {}, "", "", {}},
      {"RangeNamingItsSheetAtBothEndsMovesAsOne",
       [] { return MinimalWorkbook(ThreeRows(Formula("D1", "SUM(Sheet1!C1:Sheet1!C3)", "60"))); }, 3, true, "",
       {{1, 5, "60"}}, "print(ws['E1'].value)\n", "=SUM(Sheet1!D1:Sheet1!D3)\n", {}},
      {"RangeNamingTwoSheetsIsRefused",
       [] { return MinimalWorkbook(ThreeRows(Formula("D1", "SUM(Sheet1!C1:Other!C3)", "60"))); }, 3, true,
       "Cannot insert cells: the reference Sheet1!C1:Other!C3 of the formula =SUM(Sheet1!C1:Other!C3) in Sheet1!D1 "
       "names a different sheet at each end",
       {}, "", "", {}},
      {"FormatRangeNamingTwoSheetsIsRefused",
       [] {
         return MinimalWorkbook(ThreeRows(), "<conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" "
                                             "priority=\"1\"><formula>SUM(C1:Other!C3)&gt;1</formula></cfRule>"
                                             "</conditionalFormatting>");
       },
       3, true,
       "Cannot insert cells: the reference C1:Other!C3 of the conditional format of Sheet1!A1 (=SUM(C1:Other!C3)>1) "
       "names a different sheet at each end",
       {}, "", "", {}},
      {"ArrayFormulaRightOfTheInsertMoves", ArrayFormulas, 3, true, "",
       {{1, 5, "10"}, {1, 6, "20"}, {1, 7, "20"}, {2, 7, "40"}, {1, 4, "10"}},
       "print(ws.formula_attributes['E1']['ref'], ws['E1'].value, ws.formula_attributes['G1']['ref'], ws['G1'].value)\n",
       "E1:F1 =TRANSPOSE(D1:D2) G1:G2 =D1:D2*2\n", {}},
      {"ArrayFormulaTheInsertCrossesIsRefused", ArrayFormulas, 5, true, "array formula in D1:E1", {}, "", "", {}},
      {"AnswerIntoPartOfAnArrayIsRefused", ArrayFormulas, 6, false, "array formula in F1:F2", {}, "", "", {}},
      {"ChartSeriesFollowTheMovedCells", Charts, 2, true, "",
       {{1, 4, "10"}},
       std::string(kChartRefs) + "print(refs(ws), refs(wb['Summary']))\n",
       "[(\"'Sheet1'!$A$1:$A$3\", \"'Sheet1'!$D$1:$D$3\")] [(None, \"'Sheet1'!$D$2:$D$3\")]\n", {}},
      {"ChartSeriesStayWhenTheirCellsDo", Charts, 4, true, "",
       {{1, 3, "10"}}, std::string(kChartRefs) + "print(refs(ws), refs(wb['Summary']))\n",
       "[(\"'Sheet1'!$A$1:$A$3\", \"'Sheet1'!$C$1:$C$3\")] [(None, \"'Sheet1'!$C$2:$C$3\")]\n", {}},
      {"RunOfSheetsThroughTheMovedCellsIsRefused", [] { return SheetRun("SUM(First:Sheet1!C1:C3)"); }, 2, true,
       "Cannot insert cells: the formula =SUM(First:Sheet1!C1:C3) in Last!E1 refers to the moved cells on several "
       "sheets at once.",
       {}, "", "", {}},
      {"QuotedRunOfSheetsThroughTheMovedCellsIsRefused", [] { return SheetRun("SUM('First:Last'!C2)"); }, 3, true,
       "Cannot insert cells: the formula =SUM('First:Last'!C2) in Last!E1 refers to the moved cells on several sheets "
       "at once.",
       {}, "", "", {}},
      {"RunOfSheetsBesideTheMovedCellsStays", [] { return SheetRun("SUM(First:Sheet1!C1:C3)"); }, 4, true, "",
       {{1, 3, "10"}}, "print(wb['Last']['E1'].value, wb['Last']['E2'].value)\n",
       "=SUM(First:Sheet1!C1:C3) =SUM(Mid:Last!C1:C3)\n", {}},
      {"RunOfSheetsWithoutTheActiveSheetStays", [] { return SheetRun("SUM(Mid:Last!C1)"); }, 2, true, "",
       {{1, 4, "10"}}, "print(wb['Last']['E1'].value)\n", "=SUM(Mid:Last!C1)\n", {}},
      {"OtherSheetsFormatsAndValidationsFollowTheMovedCells", OtherSheetFormats, 2, true, "",
       {{1, 4, "10"}}, kOtherSheetFormats, "[['Sheet1!$D$2>15']] ['Sheet1!$D$1:$D$3']\n", {}},
      {"OtherSheetsFormatsAndValidationsStayBesideTheMovedCells", OtherSheetFormats, 4, true, "",
       {{1, 3, "10"}}, kOtherSheetFormats, "[['Sheet1!$C$2>15']] ['Sheet1!$C$1:$C$3']\n", {}},
      {"PivotTableAndItsSourceRightOfTheInsertMove", [] { return PivotTable("E1:F3"); }, 1, true, "",
       {{1, 2, "id"}}, kPivot, "Scores F1:G3 B1:D3\n", {}},
      {"PivotTableAndItsSourceLeftOfTheInsertStay", [] { return PivotTable("E1:F3"); }, 7, true, "",
       {{1, 3, "score"}}, kPivot, "Scores E1:F3 A1:C3\n", {}},
      {"PivotSourceTheInsertFallsInsideIsRefused", [] { return PivotTable("E1:F3"); }, 2, true,
       "inside the range A1:C3, which a pivot table reads", {}, "", "", {}},
      {"PivotSourceTableThatWouldGrowIsRefused", PivotOnTable, 2, true,
       "inside the table \"Scores\", which a pivot table reads", {}, "", "", {}},
      {"PivotTableTheInsertCrossesIsRefused", [] { return PivotTable("E1:F3"); }, 6, true,
       "pivot table \"Scores\" (E1:F3)", {}, "", "", {}},
      {"AnswerIntoAPivotTableIsRefused", [] { return PivotTable("D2:E3"); }, 4, false,
       "D2: it is part of the pivot table \"Scores\" (D2:E3)", {}, "", "", {}},
      {"AnswerBesideAPivotTableIsWritten", [] { return PivotTable("E2:F3"); }, 4, false, "",
       {{3, 4, "answer 3"}}, kPivot, "Scores E2:F3 A1:C3\n", {}},
      {"PivotTableAcrossTheRowsIsRefused", [] { return PivotTable("E2:F5"); }, 2, true,
       "pivot table \"Scores\" (E2:F5)", {}, "", "", {}},
      {"TableGrowsByTheColumnInsertedInside", Table, 2, true, "",
       {{1, 2, "answer 1"}, {3, 2, "answer 3"}, {3, 3, "student 3"}, {3, 4, "20"}, {3, 5, "40"}, {1, 7, "60"}},
       kTable,
       "A1:E4 A1:E4 [3] ['id', 'answer 1', 'name', 'score', 'double'] ['D2*2']\n"
       "['id', 'answer 1', 'name', 'score', 'double', None, '=SUM(Scores[score])'] =D3*2\n",
       {{"xl/tables/table1.xml", "<tableColumns count=\"5\">"}}},
      {"AnswerOverAnExistingTableHeaderIsRefused", Table, 2, false,
       "B1: it heads the column \"name\" of the table \"Scores\"", {}, "", "", {}},
      {"TableRightOfTheInsertMoves", Table, 1, true, "",
       {{1, 2, "id"}, {3, 4, "20"}},
       kTable,
       "B1:E4 B1:E4 [2] ['id', 'name', 'score', 'double'] ['D2*2']\n"
       "['answer 1', 'id', 'name', 'score', 'double', None, '=SUM(Scores[score])'] =D3*2\n", {}},
  };
  return cases;
}

// The sheets tabs[0] (active) and tabs[1], each holding numbers in D2:D11, and tabs[2], whose
// sheetData holds `summaryCells` followed by `afterSummary`; `names` are definedName elements.
ZipEntries ClassSheets(const std::vector<std::string>& tabs, const std::string& summaryCells,
                       const std::string& afterSummary = "", const std::string& names = "") {
  // D2:D11 hold 2 to 11 on both class sheets.
  std::string scores;
  for (int r = 2; r <= 11; ++r) scores += Row(r, Num("D" + std::to_string(r), std::to_string(r)));
  // MinimalWorkbook yields a single sheet, Sheet1, which the next loop renames to tabs[0].
  ZipEntries entries = MinimalWorkbook(scores);
  for (auto& [name, xml] : entries) {
    // 13 is the length of name="Sheet1", so the whole attribute is replaced. If find returned
    // npos, replace would throw std::out_of_range.
    if (name == "xl/workbook.xml") xml.replace(xml.find("name=\"Sheet1\""), 13, "name=\"" + tabs[0] + "\"");
  }
  // `after` follows sheetData, where the validation and extLst cases put their XML.
  const auto worksheet = [](const std::string& cells, const std::string& after) {
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + cells +
           "</sheetData>" + after + "</worksheet>";
  };
  // tabs needs at least three names. The second class sheet gets the same scores as the first.
  AddSheet(entries, tabs[1], worksheet(scores, ""));
  AddSheet(entries, tabs[2], worksheet(summaryCells, afterSummary));
  // A definedNames element is written only when names are given.
  if (!names.empty()) InsertBefore(entries, "xl/workbook.xml", "</workbook>", "<definedNames>" + names + "</definedNames>");
  return entries;
}

// A refusal caused by a formula names it and where it stands: a cell by its sheet (quoted as
// a reference quotes it), a shared formula's cell with the text it reads there, a validation
// by its range, another part of a sheet by its sheet, a defined name by its name; a formula
// past 80 characters is cut, never inside a character.
TEST(XlsxInsert, RefusalNamesTheFormulaAndWhereItStands) {
  const std::vector<std::string> classes = {"ClassA", "ClassB", "Summary"};
  // longText is XML-escaped for the part (&amp; stands for &), while longShown is the text the
  // message shows. The formula ends with & and a string of 60 CJK characters, closed by the quote
  // added in the case. The message keeps 46 of them, each whole, before "...".
  std::string longText = "SUM(ClassA:ClassB!$D$2:$D$11)&amp;\"";
  std::string longShown = "=SUM(ClassA:ClassB!$D$2:$D$11)&\"";
  for (int k = 0; k < 60; ++k) longText += "点";
  for (int k = 0; k < 46; ++k) longShown += "点";
  // The common tail of every expected message but the last.
  const std::string severalSheets = " refers to the moved cells on several sheets at once.";
  const struct {
    const char* what;
    ZipEntries workbook;
    // The first row of the insert, which always runs to row 11 at column D. The shared formula
    // case starts at 2: C5 reads D1, above the moving rows, and passes, while C6 reads D2 and is
    // named with that text.
    int firstRow;
    std::string message;
  } cases[] = {
      {"the sum of the class sheets", ClassSheets(classes, Row(5, Formula("C5", "SUM(ClassA:ClassB!D2:D11)", "110"))),
       1, "Cannot insert cells: the formula =SUM(ClassA:ClassB!D2:D11) in Summary!C5" + severalSheets},
      {"sheet names that need quotes",
       ClassSheets({"Class A", "Class B", "Summary 1"}, Row(5, Formula("C5", "SUM('Class A:Class B'!D2:D11)", "110"))),
       1, "Cannot insert cells: the formula =SUM('Class A:Class B'!D2:D11) in 'Summary 1'!C5" + severalSheets},
      {"a long formula", ClassSheets(classes, Row(5, Formula("C5", longText + "\"", "0"))), 1,
       "Cannot insert cells: the formula " + longShown + "... in Summary!C5" + severalSheets},
      {"a shared formula's cell, its first cell reaching above the moving rows",
       ClassSheets(classes, Row(5, "<c r=\"C5\"><f t=\"shared\" ref=\"C5:C6\" si=\"0\">SUM(ClassA:ClassB!D1)</f></c>") +
                                Row(6, "<c r=\"C6\"><f t=\"shared\" si=\"0\"/></c>")),
       2, "Cannot insert cells: the formula =SUM(ClassA:ClassB!D2) in Summary!C6" + severalSheets},
      {"a validation",
       ClassSheets(classes, "",
                   "<dataValidations count=\"1\"><dataValidation type=\"custom\" sqref=\"E2:E11 G2\">"
                   "<formula1>SUM(ClassA:ClassB!$D$2:$D$11)&gt;0</formula1></dataValidation></dataValidations>"),
       1, "Cannot insert cells: the validation of Summary!E2:E11 (=SUM(ClassA:ClassB!$D$2:$D$11)>0)" + severalSheets},
      {"a sparkline's data",
       ClassSheets(classes, "",
                   "<extLst><ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\"><x14:sparklineGroups><x14:sparklineGroup>"
                   "<x14:sparklines><x14:sparkline><xm:f>ClassA:ClassB!D2:D11</xm:f><xm:sqref>E5</xm:sqref>"
                   "</x14:sparkline></x14:sparklines></x14:sparklineGroup></x14:sparklineGroups></ext></extLst>"),
       1, "Cannot insert cells: a formula on the sheet Summary (=ClassA:ClassB!D2:D11)" + severalSheets},
      {"a defined name",
       ClassSheets(classes, "", "", "<definedName name=\"Total\">SUM(ClassA:ClassB!$D$2:$D$11)</definedName>"), 1,
       "Cannot insert cells: the defined name \"Total\" (=SUM(ClassA:ClassB!$D$2:$D$11))" + severalSheets},
      {"a lookup counting by number in a name counted from its uses",
       ClassSheets(classes, Row(5, Formula("C5", "VLOOKUP(1,Near,4,FALSE)", "2")), "",
                   "<definedName name=\"Near\">ClassA!A1:D10</definedName>"),
       1,
       "Cannot insert cells: the formula =VLOOKUP(1,Near,4,FALSE) in Summary!C5 counts columns by number in a defined "
       "name whose cells depend on the cell using it."},
  };
  // Each case gets its own ScratchDir and file, so no case reads another's workbook.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteZip(dir / "c.xlsx", c.workbook);
    const auto workbook = Workbook::Open(dir / "c.xlsx");
    try {
      // Rows firstRow to 11 at column D, one column, on the active class sheet. The scores in D
      // move there but not on the other class sheet, which is why a run over both sheets is
      // refused.
      workbook->InsertCellsShiftRight(c.firstRow, 11, 4, 1);
      // ADD_FAILURE records the failure and lets the loop go on to the next case. An exception
      // other than EWorkbookError escapes and fails the whole test.
      ADD_FAILURE() << "inserted";
    } catch (const EWorkbookError& error) {
      // Here the message must match whole, where CopyReadsBackAsExpected only looks for a
      // fragment.
      EXPECT_EQ(error.Message(), c.message);
    }
  }
}

TEST(XlsxInsert, ArrayFormulaAcrossTheRowsIsRefused) {
  ScratchDir dir;
  WriteZip(dir / "a.xlsx", ArrayFormulas());
  const auto workbook = Workbook::Open(dir / "a.xlsx");
  EXPECT_THROW(workbook->InsertCellsShiftRight(1, 1, 6, 1), EWorkbookError);  // F1 moves, F2 stays
  workbook->InsertCellsShiftRight(3, 3, 4, 1);  // below both arrays
  // G1 lies outside both arrays, so writing it is accepted. F2 still reads 40 because row 2 did
  // not move.
  workbook->SetCellText(1, 7, "single cells can take an answer");
  EXPECT_EQ(workbook->CellText(2, 6), "40");
}

TEST(XlsxInsert, WholeColumnsMoveWholeWhenEveryRowMoves) {
  ScratchDir dir;
  WriteZip(dir / "w.xlsx", WholeColumnsAndRows());
  const auto workbook = Workbook::Open(dir / "w.xlsx");
  // Every row from 1 to 1048576 moves by two at column D. The checks require C:C, left of D, to
  // stay as written and C:D to grow to C:F as whole columns, not split by rows.
  workbook->InsertCellsShiftRight(1, 1048576, 4, 2);
  workbook->SaveCopy(dir / "w2.xlsx");
  // The part is read raw, so the check sees the exact range text written, not a reader's version
  // of it.
  const std::string sheet = ZipEntry(dir / "w2.xlsx", "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<conditionalFormatting sqref=\"C:C\">"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("sqref=\"C:F\""), std::string::npos) << sheet;
}

// The first insert, at C in the table's rows 1 to 4, adds a column headed Column1. The second, at
// A, moves the table to B1:F4 and that header to D1, which then takes each case's text.
TEST(XlsxInsert, NewTableColumnIsNamedByItsHeaderCell) {
  const struct {
    const char* what;
    std::string header;
    std::string cell;      // what the header cell then reads
    std::string attribute; // the column's name as the table part keeps it
  } cases[] = {
      {"free name", "answers", "answers", "name=\"answers\""},
      {"name another column has", "SCORE", "SCORE2", "name=\"SCORE2\""},
      {"empty text", "", "Column1", "name=\"Column1\""},
      {"line break", "two\nlines", "two\nlines", "name=\"two_x000a_lines\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteZip(dir / "t.xlsx", Table());
    const auto workbook = Workbook::Open(dir / "t.xlsx");
    workbook->InsertCellsShiftRight(1, 4, 3, 1);
    EXPECT_EQ(workbook->CellText(1, 3), "Column1");
    workbook->InsertCellsShiftRight(1, 4, 1, 1);  // the new column's header moves on to D1
    workbook->SetCellText(1, 4, c.header);
    // "SCORE" matches the column "score" apart from case and turns into SCORE2 in both cell and
    // part. Empty text falls back to Column1. A line break stays in the cell but is written as
    // _x000a_ in the attribute.
    EXPECT_EQ(workbook->CellText(1, 4), c.cell);
    workbook->SaveCopy(dir / "t2.xlsx");
    const std::string table = ZipEntry(dir / "t2.xlsx", "xl/tables/table1.xml");
    EXPECT_NE(table.find("ref=\"B1:F4\""), std::string::npos) << table;
    EXPECT_NE(table.find(c.attribute), std::string::npos) << table;
  }
}

// Rewriting a header with its own name is accepted, while another name throws and leaves the
// header as it was. Data cells of the table take any text.
TEST(XlsxInsert, HeaderOfAnExistingTableColumnKeepsItsName) {
  ScratchDir dir;
  WriteZip(dir / "t.xlsx", Table());
  const auto workbook = Workbook::Open(dir / "t.xlsx");
  workbook->SetCellText(1, 2, "name");  // the name it has
  EXPECT_THROW(workbook->SetCellText(1, 2, "renamed"), EWorkbookError);
  workbook->SetCellText(2, 2, "a data cell takes any text");
  EXPECT_EQ(workbook->CellText(1, 2), "name");
}

// The fixture adds nothing; it only makes InsertCase the test parameter.
class XlsxInsertCase : public ::testing::TestWithParam<InsertCase> {};

TEST_P(XlsxInsertCase, CopyReadsBackAsExpected) {
  const InsertCase& c = GetParam();
  ScratchDir dir;
  WriteZip(dir / "source.xlsx", c.build());
  const std::filesystem::path copy = dir / "source2.xlsx";
  // After a refusal the copy must not exist, so a refused export leaves no file behind.
  if (!c.refusal.empty()) {
    try {
      Export(dir / "source.xlsx", copy, c.col, c.insert);
      ADD_FAILURE() << "exported";
    } catch (const EWorkbookError& error) {
      // The message is searched for c.refusal, so a case gives only a fragment of it.
      EXPECT_NE(error.Message().find(c.refusal), std::string::npos) << error.Message();
    }
    EXPECT_FALSE(std::filesystem::exists(copy));
    return;
  }
  Export(dir / "source.xlsx", copy, c.col, c.insert);
  // The copy is opened again from disk, so the checks see what was written, not the exporter's
  // state.
  const auto workbook = Workbook::Open(copy);
  for (const CellExpectation& cell : c.cells) {
    EXPECT_EQ(workbook->CellText(cell.row, cell.col), cell.text) << cell.row << "," << cell.col;
  }
  // Raw checks on package parts for text that neither reader reports, such as an untouched cell at
  // XFD1048574 or a table's column count.
  for (const auto& [part, text] : c.parts) {
    EXPECT_NE(ZipEntry(copy, part).find(text), std::string::npos) << part << ": " << text;
  }
  if (!c.python.empty()) {
    // The prefix loads the copy and binds wb and ws before the case's lines. Standard output must
    // then equal pythonOut exactly.
    EXPECT_EQ(RunPython("import openpyxl\nwb = openpyxl.load_workbook('" + copy.string() + "')\nws = wb.active\n" +
                        c.python),
              c.pythonOut);
  }
}

// The fourth argument names each instance after its case, which is why names need to be valid test
// names.
INSTANTIATE_TEST_SUITE_P(Workbooks, XlsxInsertCase, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<InsertCase>& info) { return info.param.name; });

}  // namespace

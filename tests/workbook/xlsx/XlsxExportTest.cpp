// Exporting: inserting cells, writing texts and saving a copy of .xlsx/.xlsm workbooks.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

#include "XlsxTestSupport.h"
#include "workbook/CheckedCopy.h"
#include "workbook/Workbook.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace {

using Grid = std::vector<std::vector<std::string>>;

// Reads the top-left block of rows by cols into a zero-based grid. CellText takes a one-based row
// and column, so cell (r, c) lands at grid[r - 1][c - 1]. Zero rows or columns give an empty grid.
Grid ReadGrid(const Workbook& workbook, int rows, int cols) {
  Grid grid(static_cast<std::size_t>(rows), std::vector<std::string>(static_cast<std::size_t>(cols)));
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) grid[r - 1][c - 1] = workbook.CellText(r, c);
  }
  return grid;
}

// For each fixture, the grid read before the export is the reference. The export inserts at column
// 2 and writes the answers there. Afterwards column 1 must be unchanged, column 2 must hold the
// answers, and every original column from 2 on must sit one column further right.
TEST(XlsxExport, InsertMovesEveryCellAndAnswersLandInTheNewColumn) {
  for (const char* name : {"merge_cells.xlsx", "formula.issue.xlsx", "date.xlsx",
                           "nonstandard-xml-ns-prefix.xlsx", "inlineStr_with_value.xlsx",
                           "issue_567_absolute_shared.xlsx", "hyperlinks.xlsx", "issues.xlsx",
                           "errors.xlsx", "issue221.xlsm"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    const std::filesystem::path source = Fixture(name);
    const auto before = Workbook::Open(source);
    const int rows = before->RowCount(), cols = before->ColCount();
    const Grid grid = ReadGrid(*before, rows, cols);
    // The copy keeps the source's extension, so the .xlsm fixture is saved as .xlsm. A macro
    // workbook saved under .xlsx is refused, as MacroWorkbookKeepsItsMacros shows.
    const auto after = Workbook::Open(Export(source, dir / ("copy" + source.extension().string()), 2, true));
    EXPECT_EQ(after->RowCount(), rows);
    // The answer column is always column 2, so a sheet of one column or none still ends with two.
    // For example, cols = 1 gives max(2, 2) = 2, cols = 0 gives max(1, 2) = 2, and cols = 5 gives
    // 6.
    EXPECT_EQ(after->ColCount(), std::max(cols + 1, 2));
    for (int r = 1; r <= rows; ++r) {
      EXPECT_EQ(after->CellText(r, 1), grid[r - 1][0]);
      EXPECT_EQ(after->CellText(r, 2), Answer(r));
      // Original column c is read at c + 1. The streamed row and column name the original cell
      // when one differs.
      for (int c = 2; c <= cols; ++c) EXPECT_EQ(after->CellText(r, c + 1), grid[r - 1][c - 1]) << r << "," << c;
    }
  }
}

// With insert set to false, the answers overwrite column 3 in place. The sheet keeps its width,
// and every other cell of the 4 by 4 block reads as before.
TEST(XlsxExport, WithoutInsertOnlyTheAnswerColumnChanges) {
  ScratchDir dir;
  const auto before = Workbook::Open(Fixture("merge_cells.xlsx"));
  const Grid grid = ReadGrid(*before, 4, 4);
  const auto after = Workbook::Open(Export(Fixture("merge_cells.xlsx"), dir / "c.xlsx", 3, false));
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(after->CellText(r, c), c == 3 ? Answer(r) : grid[r - 1][c - 1]);
  }
  // The written cell keeps its style.
  EXPECT_NE(ZipEntry(dir / "c.xlsx", "xl/worksheets/sheet1.xml").find("<c r=\"C2\" s=\"2\" t=\"inlineStr\">"),
            std::string::npos);
}

// Each text goes to column 5 of row k + 1, so the order of the list fixes where each one is read
// back. The list covers blanks at both ends, both line-break forms, markup characters, control
// characters, a literal in the OOXML _xHHHH_ escape form, non-ASCII text, the empty string and an
// emoji.
TEST(XlsxExport, TextsReadBackAsWritten) {
  const std::vector<std::string> texts = {
      "plain", "  blanks around  ", "line1\nline2", "cr\r\nlf", "<b>&amp; \"q\" 'a'</b>",
      "\x01\x1F control", "_x0041_ stays literal", "tab\there", "日本語の答え", "",
      "\xEF\xBF\xBE\xEF\xBF\xBF", "emoji \xF0\x9F\x98\x80",
  };
  ScratchDir dir;
  const auto workbook = Workbook::Open(Fixture("date.xlsx"));
  for (std::size_t k = 0; k < texts.size(); ++k) workbook->SetCellText(static_cast<int>(k) + 1, 5, texts[k]);
  workbook->SetCellText(1, 1, "over a date");  // keeps its date style, holds text
  // SaveCopy writes a new file and leaves the opened workbook usable, as the SetCellText calls
  // after it show.
  workbook->SaveCopy(dir / "t.xlsx");
  const auto copy = Workbook::Open(dir / "t.xlsx");
  for (std::size_t k = 0; k < texts.size(); ++k) EXPECT_EQ(copy->CellText(static_cast<int>(k) + 1, 5), texts[k]) << k;
  EXPECT_EQ(copy->CellText(1, 1), "over a date");
  // A2 is untouched, so it still reads through its date format, while A1 now holds plain text.
  EXPECT_EQ(copy->CellText(2, 1), "2021-01-02");
  // Rows and columns are one-based, so zero for either is refused. A text that is not valid UTF-8
  // is refused too.
  EXPECT_THROW(workbook->SetCellText(0, 1, "x"), EWorkbookError);
  EXPECT_THROW(workbook->SetCellText(1, 0, "x"), EWorkbookError);
  EXPECT_THROW(workbook->SetCellText(1, 1, "bad \xFF utf-8"), EWorkbookError);

  // An independent reader sees the plain texts, blanks and line breaks included.
  const std::string out = RunPython(
      "import openpyxl\n"
      "ws = openpyxl.load_workbook('" + (dir / "t.xlsx").string() + "').active\n"
      "print(repr([ws.cell(r, 5).value for r in (1, 2, 3, 5, 8, 9)]), repr(ws['A1'].value))\n");
  // Only rows 1, 2, 3, 5, 8 and 9 are compared with openpyxl. Every text is already checked
  // through CellText above.
  EXPECT_EQ(out, "['plain', '  blanks around  ', 'line1\\nline2', '<b>&amp; \"q\" \\'a\\'</b>', "
                 "'tab\\there', '日本語の答え'] 'over a date'\n");
}

// The cases straddle a limit of 32767 UTF-16 code units. 32767 letters fit and 32768 do not. 16383
// emoji count 32766 units, so one more letter makes 32767 and fits, while a 16384th emoji makes
// 32768 and is refused. The 32767 kana take three UTF-8 bytes each, 98301 bytes in all, yet fit,
// so the limit counts code units, not bytes.
TEST(XlsxExport, TextLongerThanACellHoldsIsRefusedBeforeWriting) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 code units
  std::string emojis;
  for (int k = 0; k < 16383; ++k) emojis += emoji;
  const struct {
    const char* what;
    std::string text;
    bool fits;
  } cases[] = {
      {"32767 letters", std::string(32767, 'a'), true},
      {"32768 letters", std::string(32768, 'a'), false},
      {"16383 pairs and a letter", emojis + "a", true},
      {"16384 pairs", emojis + emoji, false},
      {"32767 kana", [] { std::string s; for (int k = 0; k < 32767; ++k) s += "\xE3\x81\x82"; return s; }(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const auto workbook = Workbook::Open(Fixture("date.xlsx"));
    // A refused text must leave the cell as it was. B1 of the fixture still reads "15", so nothing
    // was written before the length check failed.
    if (!c.fits) {
      try {
        workbook->SetCellText(1, 2, c.text);
        ADD_FAILURE() << "written";
      } catch (const EWorkbookError& error) {
        EXPECT_NE(error.Message().find("too long"), std::string::npos) << error.Message();
      }
      EXPECT_EQ(workbook->CellText(1, 2), "15");
      continue;
    }
    workbook->SetCellText(1, 2, c.text);
    workbook->SaveCopy(dir / "long.xlsx");
    // Using EXPECT_TRUE on the comparison keeps gtest from printing texts of tens of thousands of
    // characters when they differ.
    EXPECT_TRUE(Workbook::Open(dir / "long.xlsx")->CellText(1, 2) == c.text);
  }
}

// Each fixture is exported with the answers inserted at the given column, and openpyxl then reads
// the merged ranges and formulas. The expected output gives each merged range, formula and
// whole-column reference as it reads after the move. The answers land in the inserted column, as
// in C1 of f.xlsx and s.xlsx.
TEST(XlsxExport, MergesFormulasAndNamesFollowTheMovedCells) {
  ScratchDir dir;
  Export(Fixture("merge_cells.xlsx"), dir / "m.xlsx", 2, true);
  Export(Fixture("formula.issue.xlsx"), dir / "f.xlsx", 3, true);
  Export(Fixture("issue_567_absolute_shared.xlsx"), dir / "s.xlsx", 3, true);
  Export(Fixture("column_row_ranges.xlsx"), dir / "w.xlsx", 2, true);
  // Inserting at column 1 moves every cell of the sheet, so a defined name pointing into Sheet1
  // must be rewritten in workbook.xml too.
  Export(Fixture("issues.xlsx"), dir / "n.xlsx", 1, true);
  const std::string out = RunPython(
      "import openpyxl\n"
      "def ws(n): return openpyxl.load_workbook('" + (dir / "").string() + "' + n).active\n"
      "m = ws('m.xlsx'); print(sorted(str(r) for r in m.merged_cells.ranges))\n"
      "f = ws('f.xlsx'); print(f['A1'].value, f['K14'].value, f['D1'].value, f['C1'].value)\n"
      "s = ws('s.xlsx'); print([s.cell(1, c).value for c in range(1, 7)], s['B2'].value, s['F3'].value)\n"
      "w = ws('w.xlsx'); print(w['A1'].value, w['C1'].value, w['D5'].value)\n");
  EXPECT_EQ(out,
            "['A1:C1', 'A2:A4', 'C2:E4']\n"
            "=D1+F5 =IF(OR(R22=\"\",R22=\"United States\"),\"US\",\"Foreign\") 23 answer 1\n"
            "['=A$1', '=B$1', 'answer 1', '=D$1', '=E$1', '=F$1'] =B$1 =F$1\n"
            "=SUM(F:G) =SUM(G:H) =SUM(H:I)\n");
  // A defined name pointing into the sheet follows too.
  EXPECT_NE(ZipEntry(dir / "n.xlsx", "xl/workbook.xml").find(">Sheet1!$B$1</definedName>"), std::string::npos);
}

// A cached calculation chain names cells by their old positions. The copy therefore drops the
// chain part, together with its relationship and its content-type entry. It asks for a full
// recalculation on load instead.
TEST(XlsxExport, CalculationChainIsDroppedAndRecalculationAsked) {
  ScratchDir dir;
  Export(Fixture("issue_567_absolute_shared.xlsx"), dir / "c.xlsx", 2, true);
  std::map<std::string, std::string> entries;
  for (auto& [name, data] : ReadZip(dir / "c.xlsx")) entries[name] = data;
  EXPECT_EQ(entries.count("xl/calcChain.xml"), 0u);
  EXPECT_EQ(entries["xl/_rels/workbook.xml.rels"].find("calcChain"), std::string::npos);
  EXPECT_EQ(entries["[Content_Types].xml"].find("calcChain"), std::string::npos);
  EXPECT_NE(entries["xl/workbook.xml"].find("fullCalcOnLoad=\"1\""), std::string::npos);
}

// The fixture is first copied into the scratch directory so its bytes can be compared before and
// after. The export must read it without writing to it.
TEST(XlsxExport, UnchangedEntriesAreCopiedAsStoredAndTheSourceIsNeverWritten) {
  ScratchDir dir;
  const std::filesystem::path source = dir / "source.xlsx";
  std::filesystem::copy_file(Fixture("picture.xlsx"), source);
  const std::string sourceBytes = ReadBytes(source);
  Export(source, dir / "source2.xlsx", 2, true);
  EXPECT_EQ(ReadBytes(source), sourceBytes);

  // ReadZipRaw gives the entries in archive order with their stored bytes. Equal data therefore
  // means the entry was copied as stored.
  const ZipEntries before = ReadZipRaw(source), after = ReadZipRaw(dir / "source2.xlsx");
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t k = 0; k < before.size(); ++k) {
    EXPECT_EQ(after[k].first, before[k].first);  // same order
    // The sheet moves its cells and workbook.xml gains the recalculation flag, so only these two
    // entries may differ.
    if (before[k].first == "xl/worksheets/sheet1.xml" || before[k].first == "xl/workbook.xml") continue;
    EXPECT_TRUE(after[k].second == before[k].second) << before[k].first;
  }

  // A copy without changes is the source itself.
  Workbook::Open(source)->SaveCopy(dir / "same.xlsx");
  // Saving a workbook with no edits yields a file byte-for-byte identical to the source.
  EXPECT_EQ(ReadBytes(dir / "same.xlsx"), sourceBytes);
}

// An existing target is left untouched. An extension of another format is refused before any file
// is created.
TEST(XlsxExport, ExistingTargetOrOtherFormatIsRefused) {
  ScratchDir dir;
  const auto workbook = Workbook::Open(Fixture("date.xlsx"));
  workbook->SetCellText(1, 3, "x");
  WriteBytes(dir / "taken.xlsx", "keep me");
  EXPECT_THROW(workbook->SaveCopy(dir / "taken.xlsx"), Exception);
  EXPECT_EQ(ReadBytes(dir / "taken.xlsx"), "keep me");
  EXPECT_THROW(workbook->SaveCopy(dir / "copy.xls"), EWorkbookError);
  EXPECT_FALSE(std::filesystem::exists(dir / "copy.xls"));
  // The directory must end holding only the file the test wrote, so neither refused save left a
  // partial or temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / ""), {}), 1);
}

// A .xlsm is built by adding a vbaProject.bin entry to the issue3.xlsm fixture, so the test knows
// the exact macro bytes to look for in the copy.
TEST(XlsxExport, MacroWorkbookKeepsItsMacros) {
  ScratchDir dir;
  ZipEntries entries = ReadZip(Fixture("issue3.xlsm"));
  // The explicit length of 24 keeps every byte of the literal, including those after its embedded
  // null characters.
  const std::string macros("\xCC\x61\x00\x01vba project bytes\x00\xFF", 24);
  entries.emplace_back("xl/vbaProject.bin", macros);
  WriteZip(dir / "m.xlsm", entries);
  const auto workbook = Workbook::Open(dir / "m.xlsm");
  // Inserts one cell at column 1 on every row of the sheet, then overwrites the new A1.
  workbook->InsertCellsShiftRight(1, workbook->RowCount(), 1, 1);
  workbook->SetCellText(1, 1, "answer");
  // A macro workbook cannot be saved under .xlsx. Under .xlsm, its macro part is copied unchanged
  // and its content type stays macro-enabled.
  EXPECT_THROW(workbook->SaveCopy(dir / "m2.xlsx"), EWorkbookError);
  workbook->SaveCopy(dir / "m2.xlsm");
  EXPECT_EQ(ZipEntry(dir / "m2.xlsm", "xl/vbaProject.bin"), macros);
  EXPECT_NE(ZipEntry(dir / "m2.xlsm", "[Content_Types].xml").find("macroEnabled.main+xml"), std::string::npos);
  // The insert at column 1 moved the original B1 to C1.
  EXPECT_EQ(Workbook::Open(dir / "m2.xlsm")->CellText(1, 3), "a");

  // A plain workbook saved as .xlsm gets the macro-enabled workbook type.
  Workbook::Open(Fixture("date.xlsx"))->SaveCopy(dir / "d.xlsm");
  EXPECT_NE(ZipEntry(dir / "d.xlsm", "[Content_Types].xml").find("macroEnabled.main+xml"), std::string::npos);
}

// The shared formula is stored once in B1 and reused by the other cells. Writing text over B1 must
// leave C1 to E3 with their own formulas.
TEST(XlsxExport, OverwritingASharedFormulaKeepsTheOthers) {
  ScratchDir dir;
  const auto workbook = Workbook::Open(Fixture("issue_567_absolute_shared.xlsx"));
  workbook->SetCellText(1, 2, "x");  // B1 holds the formula that C1:E3 share
  workbook->SaveCopy(dir / "o.xlsx");
  EXPECT_EQ(RunPython("import openpyxl\nws = openpyxl.load_workbook('" + (dir / "o.xlsx").string() +
                      "').active\nprint(ws['B1'].value, ws['C1'].value, ws['E3'].value)\n"),
            "x =C$1 =E$1\n");
}

TEST(XlsxExport, InsertRefusesToPushCellsOffTheSheet) {
  ScratchDir dir;
  WriteZip(dir / "w.xlsx", MinimalWorkbook("<row r=\"1\"><c r=\"XFD1\"><v>1</v></c></row>"));
  const auto workbook = Workbook::Open(dir / "w.xlsx");
  // The sheet already has a cell in XFD, the last of its 16384 columns. Shifting row 1 right by
  // one would push it off the sheet, so the insert is refused and the cell stays in place.
  EXPECT_THROW(workbook->InsertCellsShiftRight(1, 1, 2, 1), EWorkbookError);
  EXPECT_EQ(workbook->CellText(1, 16384), "1");
  // Row 0 is refused, since rows are one-based.
  EXPECT_THROW(workbook->InsertCellsShiftRight(0, 1, 2, 1), EWorkbookError);
  // A count as large as the int range allows is refused as well.
  EXPECT_THROW(workbook->InsertCellsShiftRight(1, 1, 2, std::numeric_limits<int>::max()), EWorkbookError);
}

TEST(XlsxExport, CopyOfAFullHeightSheetReopens) {
  // Every row of the sheet holds a number; the export adds an answer beside each.
  constexpr int kRows = 1048576;
  // The row XML is built by hand: one cell in column A holding its own row number, across the
  // 1048576 rows a sheet can hold.
  std::string rows;
  // The reserve is only a capacity hint. Rows with long numbers take more than 48 bytes, and the
  // string grows past it.
  rows.reserve(std::size_t{48} * kRows);
  for (int r = 1; r <= kRows; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c></row>";
  }
  ScratchDir dir;
  WriteZip(dir / "full.xlsx", MinimalWorkbook(rows));
  // Assigning an empty string releases the large row XML before the export runs.
  rows = std::string();
  // Inserting at column 1 puts the answers there and moves each number to column 2.
  Export(dir / "full.xlsx", dir / "full2.xlsx", 1, true);
  const auto copy = Workbook::Open(dir / "full2.xlsx");
  EXPECT_EQ(copy->RowCount(), kRows);
  EXPECT_EQ(copy->ColCount(), 2);
  // The first, middle and last rows are sampled instead of all of them.
  for (const int row : {1, 524288, kRows}) {
    EXPECT_EQ(copy->CellText(row, 1), Answer(row));
    EXPECT_EQ(copy->CellText(row, 2), std::to_string(row));
  }
}

// The sheet carries 200000 nested elements inside an extension list. Reading and rewriting the
// sheet after the insert must cope with that depth and keep the cell data intact.
TEST(XlsxExport, DeeplyNestedPartsDoNotExhaustTheStack) {
  ScratchDir dir;
  std::string nested;
  for (int k = 0; k < 200000; ++k) nested += "<x>";
  for (int k = 0; k < 200000; ++k) nested += "</x>";
  WriteZip(dir / "deep.xlsx", MinimalWorkbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
                                              "<extLst><ext>" + nested + "</ext></extLst>"));
  const auto workbook = Workbook::Open(dir / "deep.xlsx");
  // The insert changes the sheet, so the sheet, nested extension included, is written into the
  // copy anew.
  workbook->InsertCellsShiftRight(1, 1, 1, 1);
  workbook->SaveCopy(dir / "deep2.xlsx");
  EXPECT_EQ(Workbook::Open(dir / "deep2.xlsx")->CellText(1, 2), "1");
}

}  // namespace

namespace {

// A workbook whose sheet holds a table over `ref`, with a header row and one data row.
void WriteTableWorkbook(const std::filesystem::path& path, const std::string& ref) {
  // Cells C1:D2 hold the table, with headers H1 and H2 in row 1 and the numbers 1 and 2 in row 2.
  // The second argument links the sheet to the table through the relationship rId1.
  ZipEntries entries = MinimalWorkbook(
      "<row r=\"1\"><c r=\"A1\"><v>0</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>H1</t></is></c>"
      "<c r=\"D1\" t=\"inlineStr\"><is><t>H2</t></is></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>0</v></c><c r=\"C2\"><v>1</v></c><c r=\"D2\"><v>2</v></c></row>",
      "<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>");
  // The table part needs its own content-type override, added just before the closing Types tag.
  for (auto& [name, data] : entries) {
    if (name == "[Content_Types].xml") {
      data.insert(data.find("</Types>"),
                  "<Override PartName=\"/xl/tables/table1.xml\" ContentType=\"application/"
                  "vnd.openxmlformats-officedocument.spreadsheetml.table+xml\"/>");
    }
  }
  entries.emplace_back("xl/worksheets/_rels/sheet1.xml.rels",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas."
                       "openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/table\" "
                       "Target=\"../tables/table1.xml\"/></Relationships>");
  // The table's ref and its autoFilter ref start equal, so the tests can check that both move
  // together.
  entries.emplace_back("xl/tables/table1.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><table xmlns=\"http://schemas."
                       "openxmlformats.org/spreadsheetml/2006/main\" id=\"1\" name=\"T1\" displayName=\"T1\" "
                       "ref=\"" + ref + "\"><autoFilter ref=\"" + ref + "\"/><tableColumns count=\"2\">"
                       "<tableColumn id=\"1\" name=\"H1\"/><tableColumn id=\"2\" name=\"H2\"/>"
                       "</tableColumns></table>");
  WriteZip(path, entries);
}

// Exporting at column 2, left of the table, moves the whole table one column right: C1:D2 becomes
// D1:E2, along with its cells.
TEST(XlsxExport, TablesMoveWithTheirCellsOrGrow) {
  ScratchDir dir;
  WriteTableWorkbook(dir / "t.xlsx", "C1:D2");
  Export(dir / "t.xlsx", dir / "t2.xlsx", 2, true);
  EXPECT_EQ(RunPython("import openpyxl\nws = openpyxl.load_workbook('" + (dir / "t2.xlsx").string() +
                      "').active\nt = ws.tables['T1']\nprint(t.ref, t.autoFilter.ref, ws['D1'].value, ws['E2'].value)\n"),
            "D1:E2 D1:E2 H1 2\n");

  // Cells inserted inside the table make a new column of it.
  const auto workbook = Workbook::Open(dir / "t.xlsx");
  // Inserting at column 4 on rows 1 and 2 falls between the table's two columns. The table
  // therefore widens to C1:E2 instead of moving.
  workbook->InsertCellsShiftRight(1, 2, 4, 1);
  workbook->SaveCopy(dir / "t3.xlsx");
  EXPECT_EQ(RunPython("import openpyxl\nws = openpyxl.load_workbook('" + (dir / "t3.xlsx").string() +
                      "').active\nt = ws.tables['T1']\nprint(t.ref, t.autoFilter.ref, len(t.tableColumns), "
                      "[c.name for c in t.tableColumns], ws['D1'].value, ws['E1'].value)\n"),
            "C1:E2 C1:E2 3 ['H1', 'Column1', 'H2'] Column1 H2\n");
  // The new column takes id 3, the next unused id after 1 and 2, while its position puts it
  // between H1 and H2. The header cell D1 gets its name, Column1.
  EXPECT_NE(ZipEntry(dir / "t3.xlsx", "xl/tables/table1.xml").find("<tableColumns count=\"3\"><tableColumn id=\"1\" "
                                                                    "name=\"H1\"/><tableColumn id=\"3\" name=\"Column1\"/>"),
            std::string::npos);
}

}  // namespace

namespace {

// A sheet whose texts hold carriage returns, in an inline string, a formula's cached text
// and an attribute, and another sheet written anew (its formula follows the insert) whose
// B1 holds `otherText`.
ZipEntries LineBreaksWorkbook(const std::string& otherText) {
  // XML parsers turn a literal carriage return in element text into a line feed, and turn tabs and
  // line breaks in attribute values into spaces. These texts are therefore written as character
  // references. They sit in an inline string, a rich string of two runs, a formula's cached value
  // and a data-validation prompt.
  ZipEntries entries = MinimalWorkbook(
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>one&#13;two</t></is></c>"
      "<c r=\"C1\" t=\"str\"><f>\"x\"&amp;CHAR(13)&amp;\"y\"</f><v>x&#13;y</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>2</v></c>"
      "<c r=\"B2\" t=\"inlineStr\"><is><r><t>rich&#13;</t></r><r><t>&#13;&#10;text</t></r></is></c></row>",
      "<dataValidations count=\"1\"><dataValidation type=\"whole\" sqref=\"B1:B2\" "
      "prompt=\"tab&#9;cr&#13;lf&#10;end\"><formula1>0</formula1></dataValidation></dataValidations>");
  // The second sheet's formula points at Sheet1!B1, which the insert moves, so this sheet is
  // written anew too and its B1 text must survive that.
  AddSheet(entries, "Sum",
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
           "<row r=\"1\"><c r=\"A1\"><f>Sheet1!B1</f><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>" +
               otherText + "</t></is></c></row></sheetData></worksheet>");
  return entries;
}

TEST(XlsxExport, CarriageReturnsOfSheetsWrittenAnewReadBack) {
  ScratchDir dir;
  WriteZip(dir / "cr.xlsx", LineBreaksWorkbook("sum&#13;note"));
  Export(dir / "cr.xlsx", dir / "cr2.xlsx", 2, true);  // checked: every cell reads back
  const auto copy = Workbook::Open(dir / "cr2.xlsx");
  const struct {
    // tab is zero-based, matching wb.worksheets, while row and col are one-based as in CellTextOn.
    int tab, row, col;
    const char *text, *python;
  } cells[] = {
      {0, 1, 3, "one\rtwo", "'one\\rtwo'"},
      {0, 1, 4, "x\ry", "'x\\ry'"},
      {0, 2, 3, "rich\r\r\ntext", "'rich\\r\\r\\ntext'"},
      {1, 1, 2, "sum\rnote", "'sum\\rnote'"},
  };
  // With data_only=True, openpyxl reads cached values, so the formula cell, now at D1, is read
  // through its cached text.
  std::string script = "import openpyxl\nwb = openpyxl.load_workbook('" + (dir / "cr2.xlsx").string() +
                       "', data_only=True)\n";
  std::string expected;
  for (const auto& cell : cells) {
    EXPECT_EQ(copy->CellTextOn(cell.tab, cell.row, cell.col), cell.text) << cell.row << "," << cell.col;
    script += "print(repr(wb.worksheets[" + std::to_string(cell.tab) + "].cell(" + std::to_string(cell.row) + ", " +
              std::to_string(cell.col) + ").value))\n";
    expected += std::string(cell.python) + "\n";
  }
  script += "print(repr(wb.worksheets[0].data_validations.dataValidation[0].prompt))\n";
  expected += "'tab\\tcr\\rlf\\nend'\n";
  EXPECT_EQ(RunPython(script), expected);
}

// A cell nobody wrote that reads back otherwise, stood in for by a source that changed after
// the workbook was read from it: the check reads the source again.
TEST(XlsxExport, ACellOfAnotherSheetWrittenAnewThatReadsBackOtherwiseRemovesTheCopy) {
  ScratchDir dir;
  WriteZip(dir / "cr.xlsx", LineBreaksWorkbook("sum&#13;note"));
  auto book = Workbook::Open(dir / "cr.xlsx");
  // In order: the source path, the first and last rows of the insert, its column, its count, and
  // the cells written with their texts.
  ExportEdits edits{dir / "cr.xlsx", 1, 2, 2, 1, {{1, 2, "a"}, {2, 2, "b"}}};
  book->InsertCellsShiftRight(edits.firstRow, edits.lastRow, edits.col, edits.count);
  for (const WrittenCell& cell : edits.written) book->SetCellText(cell.row, cell.col, cell.text);
  std::filesystem::remove(dir / "cr.xlsx");
  WriteZip(dir / "cr.xlsx", LineBreaksWorkbook("other"));
  try {
    SaveCheckedCopy(std::move(book), dir / "cr2.xlsx", edits);
    ADD_FAILURE() << "kept";
  } catch (const EWorkbookError& error) {
    // The message names the sheet, the cell, both texts and the copy's path, and the copy must not
    // be left on disk.
    EXPECT_EQ(error.Message(), "The cell B1 of the sheet \"Sum\" reads back from the saved copy as \"sum\rnote\", "
                               "not as \"other\": the copy " + (dir / "cr2.xlsx").string() + " was not kept");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "cr2.xlsx"));
}

// Another sheet refers into Sheet1 through a plain formula, a shared formula over B1:C1 and a
// hyperlink location. After inserting at column 2 of Sheet1, each reference into Sheet1 at B1 or
// further right moves one column, while Other's own B1 keeps its address.
TEST(XlsxExport, FormulasAndLinksOfOtherSheetsFollowTheMovedCells) {
  ScratchDir dir;
  ZipEntries entries = MinimalWorkbook(
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c><c r=\"C1\"><v>3</v></c></row>");
  // Inserts text just before the first occurrence of `before` in the named entry.
  const auto patch = [&](const std::string& name, const std::string& before, const std::string& insert) {
    for (auto& [entry, data] : entries) {
      if (entry == name) data.insert(data.find(before), insert);
    }
  };
  // The second sheet needs three pieces to be found: a sheet element, a workbook relationship with
  // the Id it names, and a content-type override.
  patch("xl/workbook.xml", "</sheets>", "<sheet name=\"Other\" sheetId=\"2\" r:id=\"rId9\"/>");
  patch("xl/_rels/workbook.xml.rels", "</Relationships>",
        "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"worksheets/sheet2.xml\"/>");
  patch("[Content_Types].xml", "</Types>",
        "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>");
  // C1 shares B1's formula, so its effective formula is Sheet1!B1, and after the move it reads
  // =Sheet1!C1. B1's own =Sheet1!A1 stays, since A1 is left of the insert.
  entries.emplace_back(
      "xl/worksheets/sheet2.xml",
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
      "<row r=\"1\"><c r=\"A1\"><f>Sheet1!B1+B1</f><v>0</v></c>"
      "<c r=\"B1\"><f t=\"shared\" ref=\"B1:C1\" si=\"0\">Sheet1!A1</f><v>0</v></c>"
      "<c r=\"C1\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row></sheetData>"
      "<hyperlinks><hyperlink ref=\"A1\" location=\"Sheet1!B1\"/></hyperlinks></worksheet>");
  WriteZip(dir / "o.xlsx", entries);
  Export(dir / "o.xlsx", dir / "o2.xlsx", 2, true);
  EXPECT_EQ(RunPython("import openpyxl\nws = openpyxl.load_workbook('" + (dir / "o2.xlsx").string() +
                      "')['Other']\nprint(ws['A1'].value, ws['B1'].value, ws['C1'].value, ws['A1'].hyperlink.location)\n"),
            "=Sheet1!C1+B1 =Sheet1!A1 =Sheet1!C1 Sheet1!C1\n");
}

}  // namespace

namespace {

// Every sheet-level range is checked in the raw XML after inserting at column 2. The dimension and
// row spans widen to column 4. Formulas, conditional formats, validations and hyperlinks referring
// to column B or later move one column, absolute references included. References to column A stay.
TEST(XlsxExport, RangesOfTheSheetFollowTheMovedCells) {
  ScratchDir dir;
  WriteZip(dir / "r.xlsx",
           MinimalWorkbook("<row r=\"1\" spans=\"1:3\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c>"
                           "<c r=\"C1\"><v>3</v></c></row>"
                           "<row r=\"2\" spans=\"1:3\"><c r=\"A2\"><v>4</v></c><c r=\"C2\"><f>B1+A2</f><v>6</v></c></row>",
                           "<conditionalFormatting sqref=\"B1:C2\"><cfRule type=\"expression\" priority=\"1\">"
                           "<formula>B1&gt;A1</formula></cfRule></conditionalFormatting>"
                           "<dataValidations count=\"1\"><dataValidation type=\"list\" sqref=\"C1 A2\">"
                           "<formula1>$B$1:$C$1</formula1></dataValidation></dataValidations>"
                           "<hyperlinks><hyperlink ref=\"B1\" location=\"Sheet1!A1\"/></hyperlinks>"));
  // The minimal sheet has no dimension: give it one.
  ZipEntries entries = ReadZip(dir / "r.xlsx");
  for (auto& [name, data] : entries) {
    // The dimension goes before sheetData, where the schema places it.
    if (name == "xl/worksheets/sheet1.xml") data.insert(data.find("<sheetData>"), "<dimension ref=\"A1:C2\"/>");
  }
  WriteZip(dir / "d.xlsx", entries);
  Export(dir / "d.xlsx", dir / "d2.xlsx", 2, true);
  const std::string sheet = ZipEntry(dir / "d2.xlsx", "xl/worksheets/sheet1.xml");
  for (const char* moved : {"<dimension ref=\"A1:D2\"/>", "<row r=\"1\" spans=\"1:4\">", "<row r=\"2\" spans=\"1:4\">",
                            "<c r=\"D2\"><f>C1+A2</f>", "<conditionalFormatting sqref=\"C1:D2\">",
                            "<formula>C1&gt;A1</formula>", "sqref=\"D1 A2\"", "<formula1>$C$1:$D$1</formula1>",
                            "<hyperlink ref=\"C1\""}) {
    EXPECT_NE(sheet.find(moved), std::string::npos) << moved << "\n" << sheet;
  }
}

}  // namespace

namespace {

// What follows each occurrence of `opening` in the text, up to the first `closing`
// character, in order: the values of an attribute (`ref="` and '"') or of an element
// (`<x:Row>` and '<').
std::vector<std::string> Matches(const std::string& text, const std::string& opening, char closing) {
  std::vector<std::string> found;
  // The search resumes past each opening, so each occurrence is taken once. When `closing` never
  // follows, end is npos and substr takes the rest of the text.
  for (std::size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at)) {
    at += opening.size();
    const std::size_t end = text.find(closing, at);
    found.push_back(text.substr(at, end - at));
  }
  return found;
}

// The note parts checked below: the legacy comments, the VML drawing of their boxes, and the
// threaded comments.
constexpr const char* kComments = "xl/comments1.xml";
constexpr const char* kBoxes = "xl/drawings/vmlDrawing1.vml";
constexpr const char* kThreaded = "xl/threadedComments/threadedComment1.xml";

// Notes sit on B2, A5, C5 and C9. The insert covers rows 1 to 5 at column 2, so B2 and C5 move to
// C2 and D5. A5, left of the insert, and C9, below it, stay.
TEST(XlsxExport, NotesAndLinksFollowTheMovedCells) {
  ScratchDir dir;
  WriteZip(dir / "n.xlsx", NotesWorkbook({"B2", "A5", "C5", "C9"},
                                         {"Sheet1!C5", "C5", "'Sheet1'!$B$2:$C$3", "A1", "Other!C5", "MyName",
                                          "#Sheet1!C5", "C9"}));
  const auto workbook = Workbook::Open(dir / "n.xlsx");
  workbook->InsertCellsShiftRight(1, 5, 2, 1);  // rows 6 to 9 stay
  workbook->SetCellText(5, 2, "answer");
  workbook->SaveCopy(dir / "n2.xlsx");

  struct Case {
    const char* part;
    const char* opening;
    char closing;
    std::vector<std::string> expected;
  };
  // In the VML, x:Row and x:Column are zero-based, so C2 reads 1 and 2 and D5 reads 4 and 3. Each
  // anchor gives the box's left column first and its right column fifth. These shift by one only
  // for moved notes, so the moved B2 note now shares columns 3 to 5 with the unmoved C9 note.
  const Case cases[] = {
      {kComments, "<comment ref=\"", '"', {"C2", "A5", "D5", "C9"}},
      {kThreaded, "<threadedComment ref=\"", '"', {"C2", "A5", "D5", "C9"}},
      {kBoxes, "<x:Row>", '<', {"1", "4", "4", "8"}},
      {kBoxes, "<x:Column>", '<', {"2", "0", "3", "2"}},
      {kBoxes, "<x:Anchor>", '<',
       {"\n    3, 15, 1, 2, 5, 15, 5, 16", "\n    1, 15, 4, 2, 3, 15, 8, 16", "\n    4, 15, 4, 2, 6, 15, 8, 16",
        "\n    3, 15, 8, 2, 5, 15, 12, 16"}},
      {"xl/worksheets/sheet1.xml", "location=\"", '"',
       {"Sheet1!D5", "D5", "'Sheet1'!$C$2:$D$3", "A1", "Other!C5", "MyName", "#Sheet1!D5", "C9"}},
  };
  // Among the hyperlink locations, Sheet1!C5, C5 and #Sheet1!C5 point into the moved block and
  // become D5, and the range $B$2:$C$3 moves as a whole. A1 lies left of the insert, C9 below it,
  // Other!C5 on another sheet, and MyName is a name, so those stay.
  for (const Case& c : cases) {
    EXPECT_EQ(Matches(ZipEntry(dir / "n2.xlsx", c.part), c.opening, c.closing), c.expected)
        << c.part << " " << c.opening;
  }

  // An independent reader finds each note beside its own data, none on the answer.
  EXPECT_EQ(RunPython("import openpyxl\nws = openpyxl.load_workbook('" + (dir / "n2.xlsx").string() +
                      "').active\nprint([(c, ws[c].comment.text if ws[c].comment else None, ws[c].value)"
                      " for c in ('C2', 'A5', 'B5', 'C5', 'D5', 'C9')])\n"),
            "[('C2', 'note on B2', None), ('A5', 'note on A5', 5), ('B5', None, 'answer'), ('C5', None, None), "
            "('D5', 'note on C5', 50), ('C9', 'note on C9', 90)]\n");
}

// A note part is rewritten only when a note in it moves. Inserting right of C5 leaves all three
// parts byte-identical, while inserting at its column rewrites them. When the drawing is not
// well-formed, its boxes are copied as they are while the comments still move.
TEST(XlsxExport, NotePartsChangeOnlyWhenTheirNotesMove) {
  ScratchDir dir;
  ZipEntries entries = NotesWorkbook({"C5"}, {});
  WriteZip(dir / "n.xlsx", entries);
  // Old files may leave tags open in the drawing: the boxes then stay, the notes still move.
  for (auto& [name, data] : entries) {
    // The unclosed br tag leaves the VML drawing without well-formed markup.
    if (name == kBoxes) data.insert(data.find("</div>"), "<br>");
  }
  WriteZip(dir / "br.xlsx", entries);

  // Returns the stored bytes of an entry, or "missing" when the archive has none, so two absent
  // entries compare equal.
  const auto rawEntry = [](const std::filesystem::path& file, const std::string& entry) {
    for (auto& [name, data] : ReadZipRaw(file)) {
      if (name == entry) return data;
    }
    return std::string("missing");
  };
  struct Case {
    const char* source;
    int col;
    std::vector<const char*> rewritten;  // the note parts that differ from the source
  };
  const Case cases[] = {
      {"n.xlsx", 4, {}},  // right of the note
      {"n.xlsx", 3, {kComments, kBoxes, kThreaded}},
      {"br.xlsx", 2, {kComments, kThreaded}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " at " + std::to_string(c.col));
    const std::filesystem::path copy = dir / ("copy" + std::to_string(c.col) + c.source);
    Export(dir / c.source, copy, c.col, true);
    for (const char* part : {kComments, kBoxes, kThreaded}) {
      const bool rewritten = std::find(c.rewritten.begin(), c.rewritten.end(), part) != c.rewritten.end();
      EXPECT_EQ(rawEntry(copy, part) != rawEntry(dir / c.source, part), rewritten) << part;
    }
    // An insert at column 3 or further left moves the note from C5 to D5. Column 4 is right of it,
    // so the note stays.
    EXPECT_EQ(Matches(ZipEntry(copy, kComments), "ref=\"", '"'),
              std::vector<std::string>{c.col <= 3 ? "D5" : "C5"});
  }

  // A note, like a cell, is never pushed off the sheet.
  WriteZip(dir / "edge.xlsx", NotesWorkbook({"XFD3"}, {}));
  const auto workbook = Workbook::Open(dir / "edge.xlsx");
  // XFD3 holds a note, and an insert over rows 1 to 9 at column 2 would push it past the last
  // column. The insert is refused, and C3 keeps its value.
  EXPECT_THROW(workbook->InsertCellsShiftRight(1, 9, 2, 1), EWorkbookError);
  EXPECT_EQ(workbook->CellText(3, 3), "30");
}

}  // namespace

// A workbook whose active sheet is small but whose other parts take most of what opening it
// costs (here its shared strings): the export lets the edited workbook go and opens the copy
// and the source again side by side. Whatever the budget, the workbook is refused when it
// opens, or its export and check go through: never refused late, after every answer is
// written, nor with a sound copy blamed for it.
TEST(XlsxExport, AWorkbookOpenedWithinItsBudgetExportsWithinIt) {
  // 20000 shared strings make the shared-string part the costly one, while the sheet has only five
  // cells, each referring to one of those strings.
  std::vector<std::string> strings;
  for (int k = 0; k < 20000; ++k) strings.push_back("student text " + std::to_string(k));
  std::string rows;
  for (int row = 1; row <= 5; ++row) {
    rows += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\" t=\"s\"><v>" +
            std::to_string(row) + "</v></c></row>";
  }
  ScratchDir dir;
  const auto source = dir / "strings.xlsx";
  WriteZip(source, MinimalWorkbook(rows, "", strings));
  // One shared buffer of the file's bytes feeds every constructor, so each budget opens the same
  // workbook.
  const auto bytes = std::make_shared<const std::string>(ReadBytes(source));
  int opened = 0;
  // Budgets run from 1 MiB to 12 MiB in steps of 256 KiB, 45 in all. Each must either fail in the
  // constructor, which is allowed, or carry the whole insert, the writing and the checked save
  // without an error.
  for (std::uint64_t budget = 1 << 20; budget <= (12 << 20); budget += 256 << 10) {
    std::unique_ptr<Workbook> book;
    try {
      book = std::make_unique<xlsx::XlsxWorkbook>(bytes, budget);
    } catch (const EWorkbookError&) {
      continue;
    }
    ++opened;
    const auto copy = dir / ("strings" + std::to_string(budget) + ".xlsx");
    // The written cells are collected with the edits, so the checked save knows which cells hold
    // new texts.
    ExportEdits edits{source, 1, book->RowCount(), 2, 1, {}};
    try {
      book->InsertCellsShiftRight(edits.firstRow, edits.lastRow, edits.col, edits.count);
      for (int row = 1; row <= edits.lastRow; ++row) {
        edits.written.push_back({row, 2, Answer(row)});
        book->SetCellText(row, 2, Answer(row));
      }
      SaveCheckedCopy(std::move(book), copy, edits);
    } catch (const EWorkbookError& error) {
      ADD_FAILURE() << "budget " << budget << ": " << error.Message();
    }
  }
  // At least one budget must be large enough to open the workbook, or the loop checks nothing.
  EXPECT_GT(opened, 0);
}

// An insert that runs out of budget while it parses the sheet whole leaves the workbook
// refusing every later read, never reading its cells as empty.
TEST(XlsxExport, ASheetThatRanOutOfBudgetWhileParsedNeverReadsEmpty) {
  std::string rows;
  for (int row = 1; row <= 400; ++row) {
    rows += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>" +
            std::to_string(row) + "</v></c><c r=\"B" + std::to_string(row) + "\"><v>7</v></c></row>";
  }
  ScratchDir dir;
  const auto source = dir / "rows.xlsx";
  WriteZip(source, MinimalWorkbook(rows));
  const auto bytes = std::make_shared<const std::string>(ReadBytes(source));
  int failedInserts = 0;
  // Budgets run from 16 KiB to 1 MiB in 2 KiB steps. A budget where the open fails, or where the
  // open and the insert both succeed, is skipped. Only a budget that lets the workbook open but
  // makes the insert fail goes on to read.
  for (std::uint64_t budget = 16 << 10; budget <= (1 << 20); budget += 2 << 10) {
    std::unique_ptr<xlsx::XlsxWorkbook> book;
    try {
      book = std::make_unique<xlsx::XlsxWorkbook>(bytes, budget);
      book->InsertCellsShiftRight(1, 400, 2, 1);
      continue;
    } catch (const EWorkbookError&) {
      if (!book) continue;
    }
    ++failedInserts;
    try {
      // Reading after the failed insert may throw, which the empty catch accepts. If it returns,
      // it must give the original "1", not an empty text.
      EXPECT_EQ(book->CellText(1, 1), "1") << "budget " << budget;
    } catch (const EWorkbookError&) {
    }
  }
  // At least one budget must fall in the window where opening succeeds and the insert fails, or
  // the read is never checked.
  EXPECT_GT(failedInserts, 0);
}

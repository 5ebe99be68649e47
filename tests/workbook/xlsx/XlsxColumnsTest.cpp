// The properties of whole columns (width, hidden, outline level, style) follow the cells an
// insert moves, as openpyxl reads them back.

#include <gtest/gtest.h>

#include <string>

#include "XlsxTestSupport.h"
#include "workbook/Workbook.h"

namespace {

const char* const kSheet = "xl/worksheets/sheet1.xml";

// Names in A, the answers in C, scores in D, a hidden private memo in E (grouped) and notes
// in F. The answer column and the scores share one narrow run, which the insert after C
// splits; a run reaches from F to the sheet's last column.
void WriteMemoWorkbook(const std::filesystem::path& path) {
  std::string rows;
  for (int r = 1; r <= 3; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>name" + n + "</t></is></c><c r=\"C" + n +
            "\" t=\"inlineStr\"><is><t>answer" + n + "</t></is></c><c r=\"D" + n + "\"><v>" + n + "</v></c><c r=\"E" +
            n + "\" t=\"inlineStr\"><is><t>Private memo</t></is></c><c r=\"F" + n + "\"><v>9</v></c></row>";
  }
  ZipEntries entries = MinimalWorkbook(rows);
  InsertBefore(entries, kSheet, "<sheetData",
               "<cols><col min=\"1\" max=\"2\" width=\"12\" customWidth=\"1\"/>"
               "<col min=\"3\" max=\"4\" width=\"6\" style=\"0\" customWidth=\"1\"/>"
               "<col min=\"5\" max=\"5\" width=\"30\" hidden=\"1\" outlineLevel=\"1\" customWidth=\"1\"/>"
               "<col min=\"6\" max=\"16384\" width=\"20\" customWidth=\"1\"/></cols>");
  WriteZip(path, entries);
}

// Each run as openpyxl reads it: "min-max width hidden outline level".
std::string ColumnRuns(const std::filesystem::path& path) {
  return RunPython("import openpyxl\nws = openpyxl.load_workbook('" + path.string() +
                   "').active\n"
                   "for d in sorted(ws.column_dimensions.values(), key=lambda d: d.min):\n"
                   "    print(d.min, d.max, d.width, int(d.hidden), d.outline_level, end='; ')\n");
}

TEST(XlsxColumns, HiddenAndSizedColumnsMoveWithTheirCells) {
  ScratchDir dir;
  WriteMemoWorkbook(dir / "m.xlsx");
  ASSERT_EQ(ColumnRuns(dir / "m.xlsx"), "1 2 12.0 0 0; 3 4 6.0 0 0; 5 5 30.0 1 1; 6 16384 20.0 0 0; ");

  // The answers written into the new D take the answer column's width and are shown; the
  // scores keep theirs in E, the memo stays hidden in F.
  Export(dir / "m.xlsx", dir / "m2.xlsx", 4, true);
  EXPECT_EQ(ColumnRuns(dir / "m2.xlsx"),
            "1 2 12.0 0 0; 3 3 6.0 0 0; 4 4 6.0 0 0; 5 5 6.0 0 0; 6 6 30.0 1 1; 7 16384 20.0 0 0; ");
  EXPECT_NE(ZipEntry(dir / "m2.xlsx", kSheet).find("<col min=\"4\" max=\"4\" width=\"6\" style=\"0\" customWidth=\"1\"/>"),
            std::string::npos);

  // Inserted right of the hidden memo, the new column takes its width but is shown, and stays
  // out of the memo's group, which ends there.
  const auto workbook = Workbook::Open(dir / "m.xlsx");
  workbook->InsertCellsShiftRight(1, 3, 6, 2);
  workbook->SaveCopy(dir / "m3.xlsx");
  EXPECT_EQ(ColumnRuns(dir / "m3.xlsx"),
            "1 2 12.0 0 0; 3 4 6.0 0 0; 5 5 30.0 1 1; 6 7 30.0 0 0; 8 16384 20.0 0 0; ");
}

// An insert over some rows only leaves the columns to the cells that stay.
TEST(XlsxColumns, InsertOverSomeRowsKeepsTheColumns) {
  ScratchDir dir;
  WriteMemoWorkbook(dir / "m.xlsx");
  const auto workbook = Workbook::Open(dir / "m.xlsx");
  workbook->InsertCellsShiftRight(1, 2, 4, 1);
  workbook->SaveCopy(dir / "m2.xlsx");
  const std::string before = ZipEntry(dir / "m.xlsx", kSheet), after = ZipEntry(dir / "m2.xlsx", kSheet);
  const auto cols = [](const std::string& xml) { return xml.substr(xml.find("<cols>"), xml.find("</cols>") - xml.find("<cols>")); };
  EXPECT_EQ(cols(after), cols(before));
}

}  // namespace

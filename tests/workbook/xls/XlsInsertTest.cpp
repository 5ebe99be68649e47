// Inserting cells with a shift to the right: cells, rows, merged ranges and formulas move,
// and the copy reads as expected in our reader and in xlrd.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "XlsTestSupport.h"
#include "workbook/xls/ByteIo.h"
#include "workbook/xls/XlsWorkbook.h"

using namespace xlstest;
using testing::HasSubstr;

namespace {

// The grid after `count` cells were inserted at 0-based column `col` in every row.
Grid Shifted(const Grid& grid, int col, int count) {
  Grid out;
  for (const auto& [at, value] : grid)
    out[{at.first, at.second >= col ? at.second + count : at.second}] = value;
  return out;
}

// The export's steps on a copy: insert a column's worth of cells in rows 1..RowCount at
// `col`, write answers there, save; then the whole grid must be the source's, shifted,
// plus the answers.
void ExportWithInsert(const std::string& fixture, int sheetIndex, int col) {
  TempDir dir;
  const auto source = Fixture(fixture);
  const std::string sourceBytes = ReadBytes(source);
  const auto target = dir / "copy.xls";
  const auto book = OpenXls(source);
  const int rows = book->RowCount(), cols = book->ColCount();
  book->InsertCellsShiftRight(1, rows, col, 1);
  for (int row = 1; row <= rows; row += 2) book->SetCellText(row, col, "answer " + std::to_string(row));
  book->SaveCopy(target);
  EXPECT_EQ(ReadBytes(source), sourceBytes);

  const auto original = OpenXls(source);
  const auto copy = OpenXls(target);
  EXPECT_EQ(copy->RowCount(), rows);
  EXPECT_EQ(copy->ColCount(), std::max(cols + 1, col));
  for (int row = 1; row <= rows; ++row) {
    for (int c = 1; c <= cols; ++c)
      EXPECT_EQ(copy->CellText(row, c >= col ? c + 1 : c), original->CellText(row, c)) << row << "," << c;
    EXPECT_EQ(copy->CellText(row, col), row % 2 ? "answer " + std::to_string(row) : "");
  }

  Grid expected = Shifted(XlrdGrid(source, sheetIndex), col - 1, 1);
  for (int row = 1; row <= rows; row += 2) expected[{row - 1, col - 1}] = "1:answer " + std::to_string(row);
  EXPECT_EQ(XlrdGrid(target, sheetIndex), expected);
  EXPECT_EQ(OtherStreams(target), OtherStreams(source));
  EXPECT_THAT(StreamPositionFaults(WorkbookStream(target)), testing::IsEmpty());
}

TEST(XlsInsert, MergedCellsGridMovesAndMergesFollow) {
  ExportWithInsert("merge_cells.xls", 0, 2);
  TempDir dir;
  const auto book = OpenXls(Fixture("merge_cells.xls"));
  book->InsertCellsShiftRight(1, book->RowCount(), 2, 1);
  book->SaveCopy(dir / "m.xls");
  // A1:B1 spans the insert and widens; A2:A4 lies left of it; B2:D4 moves right.
  EXPECT_THAT(XlrdMerged(dir / "m.xls", 0),
              testing::ElementsAre("0,1,0,3", "1,4,0,1", "1,4,2,5"));
}

TEST(XlsInsert, SheetWithSharedFormulasAndMacros) { ExportWithInsert("optional_records.xls", 0, 3); }

TEST(XlsInsert, ActiveSecondSheetOfAMacroWorkbook) { ExportWithInsert("issues.xls", 1, 1); }

TEST(XlsInsert, ColumnRightOfTheData) { ExportWithInsert("date.xls", 0, 3); }

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// A FORMULA record at (row, col) with a cached 0 and the given tokens.
std::string Formula(int row, int col, const std::string& tokens) {
  std::string body;
  for (int v : {row, col, 15}) xls::Put16(body, static_cast<uint16_t>(v));
  body += std::string(8, '\0') + Bytes({0, 0, 0, 0, 0, 0});
  xls::Put16(body, static_cast<uint16_t>(tokens.size()));
  return RecordBytes(xls::rt::kFormula, body + tokens);
}

// The body of the one FORMULA record of a file's last sheet.
std::string FormulaBody(const std::filesystem::path& path) {
  const std::string stream = WorkbookStream(path);
  const auto layout = xls::SplitStream(stream);
  const auto& sheet = layout.substreams.back();
  for (const auto& record : xls::ParseRecords(std::string_view(stream).substr(sheet.offset, sheet.length)))
    if (record.type == xls::rt::kFormula) return record.data;
  return "";
}

// =B1+A1+SUM(A1:C3)+B5 in D1, cells inserted at column B in rows 1 to 3: the formula moves
// to E1, B1 becomes C1, A1 stays, A1:C3 widens to A1:D3, B5 (outside the rows) stays.
TEST(XlsInsert, FormulaReferencesFollowTheCells) {
  TempDir dir;
  const auto source = dir / "formula.xls";
  const std::string tokens = Bytes({0x44, 0, 0, 1, 0xC0, 0x44, 0, 0, 0, 0xC0, 0x03,
                                    0x25, 0, 0, 2, 0, 0, 0xC0, 2, 0xC0, 0x19, 0x10, 0, 0, 0x03,
                                    0x44, 4, 0, 1, 0xC0, 0x03});
  WriteWithStream(Fixture("date.xls"), source,
                  [&](std::string& stream) { AppendToLastSheet(stream, Formula(0, 3, tokens)); });
  const auto book = OpenXls(source);
  book->InsertCellsShiftRight(1, 3, 2, 1);
  book->SaveCopy(dir / "out.xls");

  const std::string body = FormulaBody(dir / "out.xls");
  ASSERT_GE(body.size(), 22u);
  EXPECT_EQ(xls::Get16(body, 0), 0);
  EXPECT_EQ(xls::Get16(body, 2), 4);
  EXPECT_EQ(body.substr(22), Bytes({0x44, 0, 0, 2, 0xC0, 0x44, 0, 0, 0, 0xC0, 0x03,
                                    0x25, 0, 0, 2, 0, 0, 0xC0, 3, 0xC0, 0x19, 0x10, 0, 0, 0x03,
                                    0x44, 4, 0, 1, 0xC0, 0x03}));
  EXPECT_EQ(OpenXls(dir / "out.xls")->CellText(1, 5), "0");
  EXPECT_EQ(XlrdGrid(dir / "out.xls", 0).at({0, 4}), "2:0.0");
}

// Cells never fall off the last column: the insert is refused and nothing changes.
TEST(XlsInsert, NoRoomForAnotherColumn) {
  TempDir dir;
  const auto source = dir / "full.xls";
  std::string lastColumn;
  for (int v : {1, 255, 15}) xls::Put16(lastColumn, static_cast<uint16_t>(v));
  WriteWithStream(Fixture("date.xls"), source, [&](std::string& stream) {
    AppendToLastSheet(stream, RecordBytes(xls::rt::kBlank, lastColumn));
  });
  const auto book = OpenXls(source);
  try {
    book->InsertCellsShiftRight(1, 3, 1, 1);
    FAIL() << "inserted";
  } catch (const EWorkbookError& error) {
    EXPECT_THAT(error.Message(), HasSubstr("no room for another column"));
  }
  EXPECT_EQ(book->CellText(1, 1), "2021-01-01");
  EXPECT_EQ(book->ColCount(), 256);
  book->InsertCellsShiftRight(1, 1, 1, 1);  // row 2 holds the full row, row 1 has room
  EXPECT_EQ(book->CellText(1, 2), "2021-01-01");
  EXPECT_EQ(book->CellText(2, 1), "2021-01-02");
  EXPECT_THROW(book->InsertCellsShiftRight(0, 3, 1, 1), EWorkbookError);
  EXPECT_THROW(book->InsertCellsShiftRight(1, 3, 0, 1), EWorkbookError);
  book->InsertCellsShiftRight(1, 0, 1, 1);  // no rows: nothing to do
  EXPECT_EQ(book->CellText(1, 2), "2021-01-01");
}

}  // namespace

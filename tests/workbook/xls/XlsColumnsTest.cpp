// The properties of whole columns (COLINFO: width, hidden, outline level, format) follow the
// cells an insert moves, as xlrd reads them back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "XlsTestSupport.h"
#include "workbook/xls/ByteIo.h"
#include "workbook/xls/XlsWorkbook.h"

using namespace xlstest;

namespace {

constexpr std::size_t kAnswerSheet = 1;  // the substream of scores.xls's active sheet, answers in C

std::string ColInfo(int first, int last, int width, uint16_t flags) {
  std::string body;
  for (int value : {first, last, width, 15, static_cast<int>(flags), 0}) xls::Put16(body, static_cast<uint16_t>(value));
  return RecordBytes(xls::rt::kColInfo, body);
}

// scores.xls with the answers in C and the scores in D in one narrow run, which the insert
// after C splits, a hidden private memo in E (grouped), and a run from F to the last column.
std::filesystem::path MemoWorkbook(const ScratchDir& dir) {
  const std::filesystem::path path = dir / "memo.xls";
  WriteWithStream(TestData("scores.xls"), path, [](std::string& stream) {
    ReplaceRecord(stream, kAnswerSheet, xls::rt::kColInfo,
                  ColInfo(0, 1, 3000, 0x0002) + ColInfo(2, 3, 1500, 0x0002) + ColInfo(4, 4, 7000, 0x0103) +
                      ColInfo(5, 255, 4000, 0x0002));
  });
  return path;
}

std::vector<xls::Record> ColInfoRecords(const std::filesystem::path& path) {
  std::vector<xls::Record> records = SubstreamRecords(WorkbookStream(path), kAnswerSheet);
  std::erase_if(records, [](const xls::Record& record) { return record.type != xls::rt::kColInfo; });
  return records;
}

TEST(XlsColumns, HiddenAndSizedColumnsMoveWithTheirCells) {
  ScratchDir dir;
  const std::filesystem::path source = MemoWorkbook(dir);
  ASSERT_EQ(XlrdColumns(source, 0), "0-1 3000 0 0; 2-3 1500 0 0; 4-4 7000 1 1; 5-255 4000 0 0; ");

  // The answers written into the new D take the answer column's width and are shown; the
  // scores keep theirs in E, the memo stays hidden in F.
  const std::filesystem::path copy = CheckExport(dir, source, 0, 3, true);
  EXPECT_EQ(XlrdColumns(copy, 0), "0-1 3000 0 0; 2-4 1500 0 0; 5-5 7000 1 1; 6-255 4000 0 0; ");
  const std::vector<xls::Record> runs = ColInfoRecords(copy);
  ASSERT_EQ(runs.size(), 6u);
  EXPECT_EQ(runs[0].data, ColInfoRecords(source)[0].data);  // left of the insert: as it was
  EXPECT_EQ(runs[2].data, ColInfo(3, 3, 1500, 0x0002).substr(4));

  // Inserted right of the hidden memo, the new columns take its width but are shown, and stay
  // out of the memo's group, which ends there.
  const auto book = OpenXls(source);
  book->InsertCellsShiftRight(1, book->RowCount(), 6, 2);
  book->SaveCopy(dir / "m3.xls");
  EXPECT_EQ(XlrdColumns(dir / "m3.xls", 0), "0-1 3000 0 0; 2-3 1500 0 0; 4-4 7000 1 1; 5-6 7000 0 0; 7-255 4000 0 0; ");
  EXPECT_THAT(StreamFaults(WorkbookStream(dir / "m3.xls")), testing::IsEmpty());
}

// An insert over some rows only leaves the columns to the cells that stay.
TEST(XlsColumns, InsertOverSomeRowsKeepsTheColumns) {
  ScratchDir dir;
  const std::filesystem::path source = MemoWorkbook(dir);
  const auto book = OpenXls(source);
  book->InsertCellsShiftRight(1, book->RowCount() - 1, 4, 1);
  book->SaveCopy(dir / "m2.xls");
  const std::vector<xls::Record> before = ColInfoRecords(source), after = ColInfoRecords(dir / "m2.xls");
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].data, before[i].data) << i;
}

}  // namespace

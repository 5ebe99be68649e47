// Writing texts into a copy of a .xls workbook: the copy reads back right, in our reader
// and in xlrd, and everything the edit did not touch stays as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "XlsTestSupport.h"
#include "workbook/xls/ByteIo.h"
#include "workbook/xls/XlsWorkbook.h"

using namespace xlstest;
using testing::HasSubstr;

namespace {

// Texts that must read back exactly, in xlrd too: blanks, line breaks, markup characters,
// 8-bit and 16-bit characters, characters outside the BMP, the empty text, a long text.
const std::vector<std::string> kTexts = {
    "  leading and trailing  ", "line one\nline two\r\nthree", "<a href=\"x\">&amp;</a>",
    "caf\xC3\xA9 \xC3\xBC", "\xE6\xAD\xA3\xE8\xA7\xA3\xE3\x81\xA7\xE3\x81\x99", "\xF0\x9F\x98\x80 emoji",
    "", std::string(9000, 'x') + "\xE3\x81\x82",  // longer than one record: SST continues
};

TEST(XlsExport, WrittenTextsReadBackInBothReadersAndTheRestIsKept) {
  ScratchDir dir;
  const auto source = Fixture("merge_cells.xls");
  const std::string sourceBytes = ReadBytes(source);
  const auto target = dir / "merge_cells2.xls";
  {
    const auto book = OpenXls(source);
    // New cells below and beside the data, and existing cells (a text, a merged blank).
    for (std::size_t i = 0; i < kTexts.size(); ++i) book->SetCellText(static_cast<int>(i) + 6, 2, kTexts[i]);
    book->SetCellText(1, 3, "replaced");
    book->SetCellText(2, 2, "in a merged blank");
    book->SetCellText(1000, 200, "far away");
    book->SaveCopy(target);
  }
  EXPECT_EQ(ReadBytes(source), sourceBytes);

  const auto copy = OpenXls(target);
  const auto original = OpenXls(source);
  for (std::size_t i = 0; i < kTexts.size(); ++i)
    EXPECT_EQ(copy->CellText(static_cast<int>(i) + 6, 2), kTexts[i]);
  EXPECT_EQ(copy->CellText(1, 3), "replaced");
  EXPECT_EQ(copy->CellText(2, 2), "in a merged blank");
  EXPECT_EQ(copy->CellText(1000, 200), "far away");
  EXPECT_EQ(copy->RowCount(), 1000);
  EXPECT_EQ(copy->ColCount(), 200);
  EXPECT_EQ(copy->CellText(1, 1), original->CellText(1, 1));
  EXPECT_EQ(copy->CellText(2, 1), original->CellText(2, 1));

  const Grid grid = XlrdGrid(target, 0);
  for (std::size_t i = 0; i < kTexts.size(); ++i) {
    if (kTexts[i].empty()) continue;
    EXPECT_EQ(grid.at({static_cast<int>(i) + 5, 1}), "1:" + kTexts[i]) << i;
  }
  EXPECT_EQ(grid.at({0, 2}), "1:replaced");
  EXPECT_EQ(grid.at({999, 199}), "1:far away");
  EXPECT_EQ(grid.at({0, 0}), "1:Row Merge");
  EXPECT_EQ(XlrdMerged(target, 0), XlrdMerged(source, 0));
  EXPECT_EQ(OtherStreams(target), OtherStreams(source));
  EXPECT_THAT(StreamFaults(WorkbookStream(target)), testing::IsEmpty());
}

// Texts the string table already holds, written into new cells and over other texts, add no
// string: the table stays as it was but for the number of references it declares.
TEST(XlsExport, KnownTextsOnlyCountReferences) {
  ScratchDir dir;
  const auto source = Fixture("merge_cells.xls");
  const auto target = dir / "out.xls";
  const auto book = OpenXls(source);
  book->SetCellText(6, 1, "Row Merge");       // a new cell
  book->SetCellText(1, 3, "Row Merge");       // over another text
  book->SetCellText(1, 2, "Column Merge");    // over a merged blank
  book->SaveCopy(target);
  EXPECT_THAT(StreamFaults(WorkbookStream(target)), testing::IsEmpty());
  auto sst = [](const std::filesystem::path& path) {
    for (const auto& record : SubstreamRecords(WorkbookStream(path), 0))
      if (record.type == xls::rt::kSst) return record.data;
    return std::string();
  };
  const std::string before = sst(source), after = sst(target);
  ASSERT_GE(after.size(), 4u);
  EXPECT_EQ(xls::Get32(after, 0), xls::Get32(before, 0) + 2);
  EXPECT_EQ(after.substr(4), before.substr(4));
  const Grid grid = XlrdGrid(target, 0);
  EXPECT_EQ(grid.at({5, 0}), "1:Row Merge");
  EXPECT_EQ(grid.at({0, 2}), "1:Row Merge");
  EXPECT_EQ(grid.at({0, 1}), "1:Column Merge");
}

// An overwritten cell keeps its format (xlrd still sees the date cell's XF); its neighbours
// keep theirs.
TEST(XlsExport, KeepsTheCellFormat) {
  ScratchDir dir;
  const auto target = dir / "out.xls";
  const auto book = OpenXls(Fixture("date.xls"));
  book->SetCellText(1, 1, "no longer a date");
  book->SaveCopy(target);
  const Grid before = XlrdGrid(Fixture("date.xls"), 0);
  const Grid after = XlrdGrid(target, 0);
  EXPECT_EQ(after.at({0, 0}), "1:no longer a date");
  EXPECT_EQ(after.at({1, 0}), before.at({1, 0}));
  EXPECT_THAT(StreamFaults(WorkbookStream(target)), testing::IsEmpty());
  EXPECT_EQ(OpenXls(target)->CellText(2, 1), "2021-01-02");
}

// With no change the workbook stream is written back byte for byte, also for a workbook
// with macros whose active sheet is not the first; every other stream stays identical. The
// copy is the workbook as it was opened, even when the file changed on disk since.
TEST(XlsExport, UnchangedWorkbookIsCopiedExactly) {
  ScratchDir dir;
  for (const char* name : {"issues.xls", "optional_records.xls", "gh548_incorrect_sst_unique_count.xls"}) {
    const auto source = dir / name;
    const auto target = dir / (std::string("copy_") + name);
    std::filesystem::copy_file(Fixture(name), source);
    const auto book = OpenXls(source);
    WriteBytes(source, "changed since");
    book->SaveCopy(target);
    EXPECT_EQ(WorkbookStream(target), WorkbookStream(Fixture(name))) << name;
    EXPECT_EQ(OtherStreams(target), OtherStreams(Fixture(name))) << name;
  }
}

// A workbook with macros and several sheets, edited on its active (second) sheet: the
// other sheets still read the same in xlrd, and the macros are untouched.
TEST(XlsExport, OtherSheetsAndMacrosSurviveAnEdit) {
  ScratchDir dir;
  const auto source = Fixture("issues.xls");
  const auto target = dir / "issues2.xls";
  const auto book = OpenXls(source);
  for (int row = 1; row <= 300; ++row) book->SetCellText(row, 3, "answer " + std::to_string(row));
  book->SaveCopy(target);
  for (int sheet : {0, 2, 3, 4}) EXPECT_EQ(XlrdGrid(target, sheet), XlrdGrid(source, sheet)) << sheet;
  const Grid active = XlrdGrid(target, 1);
  EXPECT_EQ(active.at({299, 2}), "1:answer 300");
  EXPECT_EQ(active.at({1, 0}), XlrdGrid(source, 1).at({1, 0}));
  EXPECT_EQ(OtherStreams(target), OtherStreams(source));
  EXPECT_THAT(StreamFaults(WorkbookStream(target)), testing::IsEmpty());
  EXPECT_EQ(OpenXls(target)->CellText(150, 3), "answer 150");
}

// A cell holds at most 32,767 characters (UTF-16 units): a longer text is refused when it
// is written, before anything is saved, and the cell keeps what it held.
TEST(XlsExport, TextLongerThanACellHoldsIsRefused) {
  ScratchDir dir;
  const auto book = OpenXls(Fixture("date.xls"));
  const std::string longest(32767, 'x');
  book->SetCellText(1, 3, longest);
  for (const std::string& text : {std::string(32768, 'x'), std::string(32766, 'x') + "\xF0\xA0\xAE\xB7"}) {
    try {
      book->SetCellText(2, 3, text);
      ADD_FAILURE() << "wrote " << text.size() << " bytes";
    } catch (const EWorkbookError& error) {
      EXPECT_EQ(error.Message(), "The text is too long for a cell: 32768 characters, where a cell holds at most 32767.");
    }
  }
  EXPECT_EQ(book->CellText(2, 3), "");
  book->SaveCopy(dir / "long.xls");
  const Grid grid = XlrdGrid(dir / "long.xls", 0);
  EXPECT_EQ(grid.at({0, 2}), "1:" + longest);
  EXPECT_EQ(grid.count({1, 2}), 0u);
}

TEST(XlsExport, RefusesExistingTargetsOtherFormatsAndBadCells) {
  ScratchDir dir;
  const auto book = OpenXls(Fixture("date.xls"));
  const auto existing = dir / "exists.xls";
  WriteBytes(existing, "keep me");
  EXPECT_THROW(book->SaveCopy(existing), EWorkbookError);
  EXPECT_EQ(ReadBytes(existing), "keep me");
  EXPECT_THROW(book->SaveCopy(dir / "other.xlsx"), EWorkbookError);
  EXPECT_FALSE(std::filesystem::exists(dir / "other.xlsx"));
  EXPECT_THROW(book->SaveCopy(dir / "missing" / "x.xls"), EWorkbookError);
  for (auto [row, col] : {std::pair{0, 1}, {1, 0}, {-3, 2}, {65537, 1}, {1, 257}})
    EXPECT_THROW(book->SetCellText(row, col, "x"), EWorkbookError) << row << "," << col;
  EXPECT_EQ(book->CellText(1, 1), "2021-01-01");
}

}  // namespace

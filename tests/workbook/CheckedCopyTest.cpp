// A saved copy is kept only when every text written into it reads back from the file as
// written, in every workbook format.

#include "workbook/CheckedCopy.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// A source of each format, copied into the test's own folder.
class CheckedCopyTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { fs::copy_file(Fixture(GetParam()), Source()); }
  fs::path Source() const { return FDir / ("scores" + Extension()); }
  fs::path Copy() const { return FDir / ("scores2" + Extension()); }
  std::string Extension() const { return fs::path(GetParam()).extension().string(); }
  std::set<std::string> Names() const { return ::Names(FDir.Path()); }

 private:
  ScratchDir FDir;
};

TEST_P(CheckedCopyTest, TextsThatReadBackKeepTheCopy) {
  const std::string texts[] = {
      "Score: 4/5",
      "",
      "  blanks at both ends  ",
      "two\r\nlines\nand\ta tab",
      "control \x01\x1F characters",
      "_x0041_ looks like an escape",
      "=SUM(A1:A2)",
      "0123",
      "TRUE",
      "<&>\"' marks",
      "\xE6\x8E\xA1\xE7\x82\xB9 \xF0\x9F\x98\x80",  // 採点 and an emoji outside the BMP
      std::string(32767, 'a'),
  };
  auto book = Workbook::Open(Source());
  const int col = book->ColCount() + 1;
  std::vector<WrittenCell> written;
  int row = 1;
  for (const std::string& text : texts) {
    book->SetCellText(row, col, text);
    written.push_back({row++, col, text});
  }
  SaveCheckedCopy(std::move(book), Copy(), {Source(), 0, 0, 0, 0, written});
  const auto back = Workbook::Open(Copy());
  for (const WrittenCell& cell : written) EXPECT_EQ(back->CellText(cell.row, cell.col), cell.text) << cell.row;
}

// A writer that lost a text, stood in for by a list that claims more than was written.
TEST_P(CheckedCopyTest, ATextThatReadsBackOtherwiseRemovesTheCopy) {
  const int col = Workbook::Open(Source())->ColCount() + 1;
  const auto editedBook = [&] {
    auto book = Workbook::Open(Source());
    book->SetCellText(2, col, "Score 3");
    book->SetCellText(3, col, "Score 4");
    return book;
  };
  const std::string longer(50, 'x');
  const struct {
    const char* what;
    std::vector<WrittenCell> written;
    std::string read, expected;  // as the message quotes them
  } cases[] = {
      {"other text", {{2, col, "Score 3"}, {3, col, "Score 5"}}, "\"Score 4\"", "\"Score 5\""},
      {"left empty", {{4, col, "Score 1"}}, "\"\"", "\"Score 1\""},
      {"long text cut in the message", {{2, col, "Score 3" + longer}}, "\"Score 3\"",
       "\"Score 3" + longer.substr(0, 33) + "...\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      SaveCheckedCopy(editedBook(), Copy(), {Source(), 0, 0, 0, 0, c.written});
      ADD_FAILURE() << "kept";
    } catch (const EWorkbookError& error) {
      const WrittenCell& cell = c.written.back();
      const std::string name = std::string(1, static_cast<char>('A' + cell.col - 1)) + std::to_string(cell.row);
      EXPECT_EQ(error.Message(), "The text written into " + name + " reads back from the saved copy as " +
                                     c.read + ", not as " + c.expected + ": the copy " + Copy().string() +
                                     " was not kept");
    }
    EXPECT_EQ(Names(), std::set<std::string>{Source().filename()});
  }
}

// A cell nobody wrote that reads back otherwise, stood in for by a source that changed after
// the workbook was read from it: the check reads the source again. The export inserts a
// cell at B2:B3 and writes answers there.
TEST_P(CheckedCopyTest, AnyOtherCellThatReadsBackOtherwiseRemovesTheCopy) {
  const struct {
    const char* what;
    int row, col;      // changed in the source
    const char* read;  // where the copy holds it, and what it reads there
  } cases[] = {
      {"a cell the insert moved", 3, 2, "C3"},
      {"a cell left of the insert", 2, 1, "A2"},
      {"a cell of a row the insert left", 1, 2, "B1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto book = Workbook::Open(Source());
    const ExportEdits edits{Source(), 2, 3, 2, 1, {{2, 2, "4/5"}, {3, 2, "3/5"}}};
    book->InsertCellsShiftRight(edits.firstRow, edits.lastRow, edits.col, edits.count);
    for (const WrittenCell& cell : edits.written) book->SetCellText(cell.row, cell.col, cell.text);
    const std::string kept = ReadBytes(Source());
    const std::string original = Workbook::Open(Source())->CellText(c.row, c.col);
    {
      const auto changed = Workbook::Open(Source());
      changed->SetCellText(c.row, c.col, "changed");
      fs::remove(Source());
      changed->SaveCopy(Source());
    }
    try {
      SaveCheckedCopy(std::move(book), Copy(), edits);
      ADD_FAILURE() << "kept";
    } catch (const EWorkbookError& error) {
      EXPECT_EQ(error.Message(), "The cell " + std::string(c.read) + " reads back from the saved copy as \"" + original +
                                     "\", not as \"changed\": the copy " + Copy().string() + " was not kept");
    }
    EXPECT_EQ(Names(), std::set<std::string>{Source().filename()});
    fs::remove(Source());
    WriteBytes(Source(), kept);
  }
}

// An existing file of the copy's name is neither replaced nor removed.
TEST_P(CheckedCopyTest, AnExistingFileStaysAsItWas) {
  WriteBytes(Copy(), "the teacher's own file");
  auto book = Workbook::Open(Source());
  book->SetCellText(1, 1, "Score");
  EXPECT_THROW(SaveCheckedCopy(std::move(book), Copy(), {Source(), 0, 0, 0, 0, {{1, 1, "Score"}}}), EWorkbookError);
  EXPECT_EQ(ReadBytes(Copy()), "the teacher's own file");
}

INSTANTIATE_TEST_SUITE_P(Formats, CheckedCopyTest, testing::Values("date.xlsx", "date.xls"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(info.param.find('.') + 1);
                         });

// Which sheets the check reads: the .xls copy writes its shared strings anew once a text is
// added to them, and every worksheet's texts are read from them; the .xlsx copy keeps its
// shared strings, and writes anew only the sheets it changed.
TEST(CheckedCopy, SheetsWrittenAnew) {
  const struct {
    const char* fixture;
    std::vector<int> tabs;
  } cases[] = {{"any_sheets.xlsx", {0}}, {"any_sheets.xls", {0, 1, 2}}};
  for (const auto& c : cases) {
    const auto book = Workbook::Open(Fixture(c.fixture));
    EXPECT_EQ(book->RewrittenSheets(), std::vector<int>{}) << c.fixture;
    book->SetCellText(1, 3, "a text new to the workbook");
    EXPECT_EQ(book->RewrittenSheets(), c.tabs) << c.fixture;
  }
}

// A table's header cell and its column's name must agree, so an answer written into the
// header of a column the insert added becomes a name the table does not have yet: the
// answer would not be the one written, and the copy is not kept.
TEST(CheckedCopy, AnAnswerRenamedAsATableHeaderRemovesTheCopy) {
  ScratchDir dir;
  const std::string output = RunPython(
      "import openpyxl\n"
      "from openpyxl.worksheet.table import Table\n"
      "wb = openpyxl.Workbook(); ws = wb.active\n"
      "for row in [['Name', 'Score'], ['a', 1], ['b', 2]]: ws.append(row)\n"
      "ws.add_table(Table(displayName='Scores', ref='A1:B3'))\n"
      "wb.save('" + (dir / "table.xlsx").string() + "')\n");
  ASSERT_TRUE(fs::exists(dir / "table.xlsx")) << output;
  auto book = Workbook::Open(dir / "table.xlsx");
  book->InsertCellsShiftRight(1, 3, 2, 1);  // a new table column at B
  const std::vector<WrittenCell> written = {{1, 2, "Score"}, {2, 2, "4/5"}, {3, 2, "3/5"}};
  for (const WrittenCell& cell : written) book->SetCellText(cell.row, cell.col, cell.text);
  const ExportEdits edits{dir / "table.xlsx", 1, 3, 2, 1, written};
  ASSERT_EQ(book->CellText(1, 2), "Score2");
  try {
    SaveCheckedCopy(std::move(book), dir / "table2.xlsx", edits);
    ADD_FAILURE() << "kept";
  } catch (const EWorkbookError& error) {
    EXPECT_EQ(error.Message(), "The text written into B1 reads back from the saved copy as \"Score2\", not as "
                               "\"Score\": the copy " + (dir / "table2.xlsx").string() + " was not kept");
  }
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"table.xlsx"});
}

// A workbook whose saved copy no reader can open.
class UnreadableCopy : public Workbook {
 public:
  int RowCount() const override { return 0; }
  int ColCount() const override { return 0; }
  std::string CellText(int, int) const override { return {}; }
  void InsertCellsShiftRight(int, int, int, int) override {}
  void SetCellText(int, int, const std::string&) override {}
  std::string CopyBytes(const fs::path&) const override { return "PK\x03\x04 and then nothing"; }
  int SheetCount() const override { return 1; }
  int ActiveTab() const override { return 0; }
  std::string SheetName(int) const override { return "Sheet1"; }
  std::string CellTextOn(int, int, int) const override { return {}; }
  std::vector<int> RewrittenSheets() const override { return {0}; }
  void ForEachStoredCell(int, const std::function<bool(int, int)>&) const override {}
  void StoredRow(int, int, std::vector<StoredCell>& cells) const override { cells.clear(); }
};

TEST(CheckedCopy, ACopyThatCannotBeReadBackIsRemoved) {
  ScratchDir dir;
  try {
    SaveCheckedCopy(std::make_unique<UnreadableCopy>(), dir / "scores2.xlsx", {dir / "scores.xlsx", 0, 0, 0, 0, {{1, 1, "Score"}}});
    ADD_FAILURE() << "kept";
  } catch (const EWorkbookError& error) {
    const std::string message = error.Message();
    EXPECT_EQ(message.rfind("The saved copy cannot be read back (Cannot open " + (dir / "scores2.xlsx").string(), 0), 0u)
        << message;
    EXPECT_TRUE(message.ends_with("): the copy " + (dir / "scores2.xlsx").string() + " was not kept")) << message;
  }
  EXPECT_TRUE(Names(dir.Path()).empty());
}

}  // namespace

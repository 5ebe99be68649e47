// Importing a column of a workbook through the range picker, and exporting the answers
// into a copy of it. Workbooks are copies of real files in a folder of the test's own.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "app/MemoBox.h"
#include "app/StringGridView.h"
#include "app/open_excel.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/NamedCase.h"
#include "workbook/Workbook.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// any_sheets: the active sheet "Visible" holds 1 2 / 3 4 / 5 6 / (empty) / a sentence.
const char* const kSentence = "This workbook contains 4 sheets: Visible, Hidden, VeryHidden and Chart";
// Every refused import ends in one dialog message made of this prefix and a reason.
const char* const kPickFailed = "回答が入った表が特定できませんでした: ";

// A scratch folder that takes copies of the fixtures, never the fixtures themselves.
class TempFolder : public ScratchDir {
 public:
  std::string Copy(const std::string& fixture) const {
    // copy_file fails by default if the target exists, so each fixture can be copied into one
    // folder only once.
    fs::copy_file(Fixture(fixture), *this / fixture);
    return (*this / fixture).string();
  }
};

// Clicks a grid cell as the teacher would (0-based grid indexes).
void SelectCell(Topen_excel2& picker, int row, int column) {
  const QModelIndex index = picker.StringGrid1->model()->index(row, column);
  // A cell scrolled out of view has no visible rectangle to click, so it is scrolled into view
  // first.
  picker.StringGrid1->scrollTo(index);
  QTest::mouseClick(picker.StringGrid1->viewport(), Qt::LeftButton, {},
                    picker.StringGrid1->visualRect(index).center());
}

std::string GridText(Topen_excel2& picker, int row, int column) {
  const QAbstractItemModel* model = picker.StringGrid1->model();
  // Reads the display text, as the grid shows it.
  return model->data(model->index(row, column)).toString().toStdString();
}

class WorkbookImport : public TWindowTest {
 protected:
  // Clicks the import button; `steps` act in the picker while it is shown. A picker
  // that the steps left open is closed with its close box, as the teacher would.
  void Import(const std::function<void(Topen_excel2&)>& steps) {
    // Clicking Button11 does not return until the picker is gone, so the steps are queued on the
    // event loop beforehand and run while the picker is shown. An ASSERT inside only leaves the
    // lambda.
    QTimer::singleShot(0, [steps] {
      ASSERT_NE(open_excel2, nullptr);
      Topen_excel2& picker = *open_excel2;
      steps(picker);
      // A picker left open would keep the click on Button11 from returning.
      if (picker.isVisible()) picker.close();
    });
    Click(FForm->Button11);
    EXPECT_EQ(open_excel2, nullptr);  // every import frees its picker
  }
  // Opens `file` in the picker and selects the first and the last cell.
  void ImportRange(const std::string& file, int firstRow, int lastRow, int column) {
    // FileAnswers are handed out in order to the file dialogs that follow.
    FDialogs->FileAnswers.push_back(file);
    // Capturing by reference is enough because Import runs the steps before it returns.
    Import([&](Topen_excel2& picker) {
      Click(picker.Button1);
      SelectCell(picker, firstRow, column);
      SelectCell(picker, lastRow, column);
      Click(picker.Button2);
    });
  }
  std::vector<std::string> Questions() { return FForm->Workbench()->State->AskSnapshot(); }
  // What a batch leaves: an answer for every question slot after the prompt.
  void RecordAnswers(const std::vector<std::string>& answers) {
    // Slot 0 is the prompt's, so an empty string goes first and the answers follow.
    std::vector<std::string> withPrompt{""};
    withPrompt.insert(withPrompt.end(), answers.begin(), answers.end());
    RecordAnswerSlots(*FForm->Workbench()->State, withPrompt);
  }

  TempFolder FFolder;
};

class WorkbookFormats : public WorkbookImport,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(WorkbookFormats, ImportStoresEachCellOfTheChosenColumnAndLogsTheRange) {
  TForm1& form = OpenWindow();
  const std::string file = FFolder.Copy(GetParam());
  FDialogs->FileAnswers.push_back(file);
  std::string firstLabel, lastLabel;
  Import([&](Topen_excel2& picker) {
    EXPECT_EQ(picker.windowTitle().toStdString(), "Identifying the answer on Excel.");
    EXPECT_FALSE(picker.Button2->isEnabled());
    Click(picker.Button1);
    // The grid shows the active sheet: five rows, two columns, and grid row 2, column 1 holds 6
    // from the row "5 6".
    EXPECT_EQ(picker.StringGrid1->model()->rowCount(), 5);
    EXPECT_EQ(picker.StringGrid1->model()->columnCount(), 2);
    EXPECT_EQ(GridText(picker, 2, 1), "6");
    SelectCell(picker, 1, 0);
    // The first click fixes the first cell and disables Button1; the second fixes the last cell
    // and enables Button2.
    EXPECT_FALSE(picker.Button1->isEnabled());
    SelectCell(picker, 4, 0);
    EXPECT_TRUE(picker.Button2->isEnabled());
    firstLabel = Caption(picker.Label3);
    lastLabel = Caption(picker.Label4);
    Click(picker.Button2);
  });

  // The labels show 0-based grid row and column.
  EXPECT_EQ(firstLabel, "1 0");
  EXPECT_EQ(lastLabel, "4 0");
  EXPECT_THAT(FDialogs->Filters, ElementsAre("Excel Files (*.xls *.xlsx *.xlsm)"));
  EXPECT_THAT(FDialogs->Messages, IsEmpty());
  // Grid rows 1..4 of column 0 give 3, 5, the empty cell stored as "No Answer", and the sentence.
  EXPECT_THAT(Questions(), ElementsAre("", "3", "5", "No Answer", kSentence));
  // The log numbers from 1: grid rows 1..4 and column 0 appear as rows 2..5, col 1.
  EXPECT_THAT(LogAfterStart(), ElementsAre("[load] rows 2..5, col 1, file=" + file,
                                           "[select] file=" + file, "[select] rows 2..5, col 1"));
  // Importing leaves the input box empty.
  EXPECT_EQ(form.Memo1->Text(), "");
}

TEST_P(WorkbookFormats, ExportInsertsAColumnWritesTheAnswersAndSavesACopy) {
  TForm1& form = OpenWindow();
  const std::string file = FFolder.Copy(GetParam());
  // Grid rows 0..2 are sheet rows 1..3, holding 1, 3 and 5 in the first column.
  ImportRange(file, 0, 2, 0);
  RecordAnswers({"ok 1", "ok 3", "ok 5"});

  Click(form.Button12);
  EXPECT_THAT(FDialogs->Messages, ElementsAre("Data has been exported to Excel."));
  // The copy sits beside the source with "2" before the extension.
  const auto copy = Workbook::Open(fs::path(file).replace_filename(
      fs::path(GetParam()).stem().string() + "2" + fs::path(GetParam()).extension().string()));
  // With CheckBox1 checked a new column 2 is inserted. For row 2, column 1 keeps 3, column 2 gets
  // "ok 3", and the old 4 moves to column 3.
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(copy->CellText(row, 1), std::to_string(2 * row - 1));
    EXPECT_EQ(copy->CellText(row, 2), "ok " + std::to_string(2 * row - 1));
    EXPECT_EQ(copy->CellText(row, 3), std::to_string(2 * row));  // moved right
  }
  // Rows beyond the range moved too, and kept what they held.
  EXPECT_EQ(copy->CellText(5, 1), kSentence);
  // The inserted column stays empty in rows that got no answer.
  EXPECT_EQ(copy->CellText(5, 2), "");
  // The source is never written.
  EXPECT_EQ(ReadBytes(file), ReadBytes(Fixture(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Formats, WorkbookFormats,
                         ::testing::Values("any_sheets.xlsx", "any_sheets.xls"),
                         [](const auto& info) {
                           // Cases are named by extension without its dot: xlsx and xls.
                           return std::string(fs::path(info.param).extension()).substr(1);
                         });

TEST_F(WorkbookImport, ExportWithoutTheNewColumnOverwritesTheNextColumnInJapanese) {
  TForm1& form = OpenWindow();
  const std::string file = FFolder.Copy("any_sheets.xlsx");
  ImportRange(file, 0, 1, 0);
  RecordAnswers({"A", "B"});
  Click(form.CheckBox2);
  // setChecked changes the box without a click; unchecked, no column is inserted.
  form.CheckBox1->setChecked(false);

  Click(form.Button12);
  EXPECT_THAT(FDialogs->Messages, ElementsAre("データがExcelに出力されました"));
  const auto copy = Workbook::Open(FFolder.Path() / "any_sheets2.xlsx");
  // The answers overwrite column 2, row 3 keeps its 6, and column 3 stays empty; the success
  // message is Japanese because CheckBox2 was clicked.
  EXPECT_EQ(copy->CellText(1, 2), "A");
  EXPECT_EQ(copy->CellText(2, 2), "B");
  EXPECT_EQ(copy->CellText(3, 2), "6");
  EXPECT_EQ(copy->CellText(1, 3), "");
}

TEST_F(WorkbookImport, ExportsThatCannotLineUpSaveNothing) {
  // Each case: what happens after a valid import of rows 1..3 with three answers.
  const std::pair<const char*, std::function<void(TForm1&)>> cases[] = {
      {"after a reset (the range is gone)", [](TForm1& form) { Click(form.Button3); }},
      {"with fewer answers than rows",
       [](TForm1& form) { RecordAnswerSlots(*form.Workbench()->State, {"", "1", "2"}); }},
      {"with no answers at all", [](TForm1& form) { RecordAnswerSlots(*form.Workbench()->State, {}); }},
  };
  for (const auto& [name, before] : cases) {
    SCOPED_TRACE(name);
    // Each case gets its own folder and window, and the window is closed at the end, so cases do
    // not share a copy or messages.
    TempFolder folder;
    TForm1& form = OpenWindow();
    // Clearing first means the count below covers the export's messages only.
    FDialogs->Messages.clear();
    ImportRange(folder.Copy("any_sheets.xlsx"), 0, 2, 0);
    RecordAnswers({"1", "2", "3"});
    // After a reset, with two answers for three rows, and with no answer slots at all, the export
    // must show one failure message and write no copy.
    before(form);
    Click(form.Button12);
    ASSERT_EQ(FDialogs->Messages.size(), 1u);
    EXPECT_THAT(FDialogs->Messages[0], ::testing::StartsWith("Failed to write Excel: "));
    EXPECT_FALSE(fs::exists(folder.Path() / "any_sheets2.xlsx"));
    CloseWindow();
  }
}

TEST_F(WorkbookImport, ASecondExportIsRefusedAndLeavesTheFirstCopy) {
  TForm1& form = OpenWindow();
  ImportRange(FFolder.Copy("any_sheets.xlsx"), 0, 0, 0);
  RecordAnswers({"first"});
  Click(form.Button12);
  const std::string firstCopy = ReadBytes(FFolder.Path() / "any_sheets2.xlsx");
  RecordAnswers({"second"});
  // The copy already exists, so the second export fails and the first copy stays byte for byte.
  Click(form.Button12);
  ASSERT_EQ(FDialogs->Messages.size(), 2u);
  EXPECT_THAT(FDialogs->Messages[1], ::testing::StartsWith("Failed to write Excel: "));
  EXPECT_EQ(ReadBytes(FFolder.Path() / "any_sheets2.xlsx"), firstCopy);
}

struct PickerCase : TNamedCase {
  // Each case runs after the workbook is loaded; PickerMessages are those the picker itself shows,
  // and ImportMessage is the reason after the failure prefix.
  std::function<void(Topen_excel2&)> Steps;  // after the workbook is shown
  std::vector<std::string> PickerMessages;
  std::string ImportMessage;
};

class RangePickerRefusals : public WorkbookImport,
                            public ::testing::WithParamInterface<PickerCase> {};

TEST_P(RangePickerRefusals, EndInOneMessageAndStoreNothing) {
  OpenWindow();
  FDialogs->FileAnswers.push_back(FFolder.Copy("any_sheets.xlsx"));
  Import([&](Topen_excel2& picker) {
    Click(picker.Button1);
    GetParam().Steps(picker);
  });
  std::vector<std::string> expected = GetParam().PickerMessages;
  // The picker's own messages come first, then the one failure message of the import.
  expected.push_back(kPickFailed + GetParam().ImportMessage);
  EXPECT_EQ(FDialogs->Messages, expected);
  // A refused import changes neither the question list nor the log.
  EXPECT_EQ(Questions(), std::vector<std::string>{""});
  EXPECT_THAT(LogAfterStart(), IsEmpty());
}

// Without two selected cells, closing gives the invalid-range reason. Grid columns 0 and 1 are
// reported as columns 1 and 2. Button2 refusals show an English message first and the picker stays
// open until Import closes it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangePickerRefusals,
    ::testing::Values(
        PickerCase{"CancelButton", [](Topen_excel2& p) { Click(p.Button3); }, {},
                   "Excelファイルが指定されていません。"},
        PickerCase{"CloseBoxWithoutCells", [](Topen_excel2&) {}, {},
                   "行/列の指定が不正です（1以上の数値にしてください）。"},
        PickerCase{"CloseBoxAfterTheFirstCell", [](Topen_excel2& p) { SelectCell(p, 0, 0); }, {},
                   "行/列の指定が不正です（1以上の数値にしてください）。"},
        PickerCase{"OtherColumn",
                   [](Topen_excel2& p) {
                     SelectCell(p, 0, 0);
                     SelectCell(p, 2, 1);
                     Click(p.Button2);  // refused; the picker stays open
                   },
                   {"The values of the columns or rows are incorrect."},
                   "開始列(1)と終了列(2)が異なります。同一列を選択してください。"},
        PickerCase{"RowsReversed",
                   [](Topen_excel2& p) {
                     // The last row selected lies above the first.
                     SelectCell(p, 3, 1);
                     SelectCell(p, 1, 1);
                     Click(p.Button2);
                   },
                   {"The values of the columns or rows are incorrect."},
                   "終了行が開始行より小さいです。指定範囲を見直してください。"}),
    CaseName);

TEST_F(WorkbookImport, PickerHeadersNumberTheCellsAsItsLabelsDo) {
  OpenWindow();
  FDialogs->FileAnswers.push_back(FFolder.Copy("any_sheets.xlsx"));
  std::string first, last, clickedFirst, clickedLast;
  Import([&](Topen_excel2& picker) {
    Click(picker.Button1);
    const QAbstractItemModel* grid = picker.StringGrid1->model();
    // The row and column headers of a cell, as the teacher reads them.
    const auto headers = [grid](int row, int column) {
      return grid->headerData(row, Qt::Vertical).toString().toStdString() + " " +
             grid->headerData(column, Qt::Horizontal).toString().toStdString();
    };
    SelectCell(picker, 0, 1);
    SelectCell(picker, 4, 1);
    first = Caption(picker.Label3);
    last = Caption(picker.Label4);
    clickedFirst = headers(0, 1);
    clickedLast = headers(4, 1);
    Click(picker.Button3);
  });
  // The labels and the grid's headers both number from 0, so the teacher reads the same numbers in
  // both.
  EXPECT_EQ(first, "0 1");
  EXPECT_EQ(clickedFirst, first);
  EXPECT_EQ(last, "4 1");
  EXPECT_EQ(clickedLast, last);
}

TEST_F(WorkbookImport, PickerControlsSitWhereTheLayoutPutsThem) {
  // The picker is built directly, without an import, so its grid is still empty.
  Topen_excel2 picker(FDialogs);
  EXPECT_EQ(picker.size(), QSize(1000, 480));
  struct Place {
    QWidget* Control;
    QRect Geometry;
    std::string Text;
  };
  const Place places[] = {
      {picker.Button1, {656, 80, 289, 22}, "問い合わせたいデータの入ったExcelの特定"},
      {picker.Button3, {720, 419, 225, 22}, "何もせずに終わる"},
      {picker.StringGrid1, {40, 24, 577, 417}, "<no caption>"},
      {picker.Button2, {656, 226, 289, 22}, "問い合わせたいデータを配列に格納"},
      {picker.Button4, {720, 296, 225, 22}, "選び直す"},
  };
  for (const Place& place : places) {
    EXPECT_EQ(place.Control->geometry(), place.Geometry) << place.Text;
    EXPECT_EQ(Caption(place.Control), place.Text);
  }
  EXPECT_FALSE(picker.Button2->isEnabled());
  EXPECT_EQ(picker.StringGrid1->model()->rowCount(), 0);
  EXPECT_EQ(picker.StringGrid1->model()->columnCount(), 0);
  // The two headings wrap downwards when their text is wider than their box.
  EXPECT_EQ(picker.Label1->pos(), QPoint(696, 128));
  // Label1 has a fixed width of 128, so its longer text wraps downwards.
  EXPECT_EQ(picker.Label1->width(), 128);
  EXPECT_EQ(picker.Label2->pos(), QPoint(696, 176));
  EXPECT_EQ(picker.Label3->pos(), QPoint(832, 128));
  EXPECT_EQ(picker.Label4->pos(), QPoint(832, 176));
  EXPECT_EQ(Caption(picker.Label1), "問合せを行うデータの最初");
  EXPECT_EQ(Caption(picker.Label2), "問合せを行うデータの最後");
  EXPECT_EQ(Caption(picker.Label3), "");
  EXPECT_EQ(Caption(picker.Label4), "");
}

TEST_F(WorkbookImport, ClosingTheFileDialogWithoutAFileReportsNoWorkbook) {
  OpenWindow();
  // No file answer is queued, so the file dialog gives no file.
  Import([](Topen_excel2& picker) { Click(picker.Button1); });
  EXPECT_THAT(FDialogs->Messages,
              ElementsAre(std::string(kPickFailed) + "Excelファイルが指定されていません。"));
}

TEST_F(WorkbookImport, SelectionsAlternateAndChooseAgainStartsOver) {
  OpenWindow();
  FDialogs->FileAnswers.push_back(FFolder.Copy("any_sheets.xlsx"));
  Import([](Topen_excel2& picker) {
    Click(picker.Button1);
    SelectCell(picker, 0, 1);
    SelectCell(picker, 1, 1);
    SelectCell(picker, 2, 1);  // a first cell again
    // The third click replaces the first cell; the last cell keeps grid row 1.
    EXPECT_EQ(Caption(picker.Label3), "2 1");
    EXPECT_EQ(Caption(picker.Label4), "1 1");
    // Button4 clears both cells and re-enables Button1, so selection starts over.
    Click(picker.Button4);
    EXPECT_EQ(Caption(picker.Label3), "");
    EXPECT_EQ(Caption(picker.Label4), "");
    EXPECT_TRUE(picker.Button1->isEnabled());
    EXPECT_FALSE(picker.Button2->isEnabled());
    SelectCell(picker, 1, 1);  // the same cell as first and last: a range of one row
    SelectCell(picker, 1, 1);
    Click(picker.Button2);
  });
  EXPECT_THAT(FDialogs->Messages, IsEmpty());
  // Grid row 1, column 1 holds 4, stored as the one question.
  EXPECT_THAT(Questions(), ElementsAre("", "4"));
}

TEST_F(WorkbookImport, ImportsAppendAndJoinTextLeftInTheInputBox) {
  TForm1& form = OpenWindow();
  const std::string file = FFolder.Copy("any_sheets.xlsx");
  form.Memo1->SetText("typed");
  ImportRange(file, 0, 1, 0);
  ImportRange(file, 4, 4, 0);
  // Text left in the input box is joined by CRLF to the first imported cell; the second import
  // appends after the first.
  EXPECT_THAT(Questions(), ElementsAre("", "typed\r\n1", "3", kSentence));
}

TEST_F(WorkbookImport, ANarrowerSecondWorkbookLeavesTheSurplusColumnsAsTheyWere) {
  OpenWindow();
  FDialogs->FileAnswers.push_back(FFolder.Copy("any_sheets.xlsx"));
  FDialogs->FileAnswers.push_back(FFolder.Copy("issues.xls"));
  Import([](Topen_excel2& picker) {
    Click(picker.Button1);
    // The second Button1 loads the next queued file into the same grid.
    Click(picker.Button1);
    // issues.xls shows a sheet of two rows in one column, the first cell empty.
    QAbstractItemModel* grid = picker.StringGrid1->model();
    EXPECT_EQ(grid->rowCount(), 2);
    // The grid keeps two columns; only the cells the new sheet covers are replaced.
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(GridText(picker, 0, 0), "");   // the new sheet, even where it is empty
    EXPECT_EQ(GridText(picker, 0, 1), "2");  // left from the first sheet
    EXPECT_EQ(GridText(picker, 1, 1), "4");
    Click(picker.Button3);
  });
}

TEST_F(WorkbookImport, AFileThatIsNoWorkbookIsShownAndThePickerGoesOn) {
  OpenWindow();
  const fs::path notABook = FFolder.Path() / "notes.xlsx";
  WriteBytes(notABook, "just text");
  FDialogs->FileAnswers.push_back(notABook.string());
  FDialogs->FileAnswers.push_back(FFolder.Copy("any_sheets.xlsx"));
  Import([](Topen_excel2& picker) {
    Click(picker.Button1);
    // Loading a file that is no workbook leaves the grid empty, and the picker can load again.
    EXPECT_EQ(picker.StringGrid1->model()->rowCount(), 0);
    Click(picker.Button1);
    SelectCell(picker, 0, 0);
    SelectCell(picker, 0, 0);
    Click(picker.Button2);
  });
  // The bad file gives the only message, and the import from the second file still stores its
  // cell.
  ASSERT_EQ(FDialogs->Messages.size(), 1u);
  EXPECT_THAT(Questions(), ElementsAre("", "1"));
}

}  // namespace

// The main window's workbook import and export. Both run on the UI thread and block the
// window while they work.

#include <QCheckBox>

#include "engine/ErrorText.h"
#include "app/ExistingFile.h"
#include "app/MemoBox.h"
#include "app/WorkbookCopyName.h"
#include "app/del_chatf.h"
#include "app/open_excel.h"
#include "platform/Exception.h"
#include "workbook/CheckedCopy.h"
#include "workbook/OutOfMemory.h"
#include "workbook/Workbook.h"

namespace {

// Formats a range for the log lines; for example, firstRow 3, lastRow 7 and column 2 give "rows
// 3..7, col 2".
std::string RowsAndColumn(std::int32_t firstRow, std::int32_t lastRow, std::int32_t column) {
  return "rows " + std::to_string(firstRow) + ".." + std::to_string(lastRow) + ", col " +
         std::to_string(column);
}

// Frees the import's picker however the import ends.
struct TPickerRelease {
  // Resetting open_excel2 leaves the global empty after every import, whether it succeeded or
  // failed, until the next import makes a new picker.
  ~TPickerRelease() { open_excel2.reset(); }
};

}  // namespace

void TForm1::Button11Click() {
  // Declared before the try block, so the picker is released only after the catch handler has
  // shown its message.
  const TPickerRelease release;
  try {
    open_excel2 = std::make_unique<Topen_excel2>(FDialogs);
    open_excel2->move(frameGeometry().center() - open_excel2->rect().center());
    open_excel2->exec();
    // The range is read however the picker closed. Cancel zeroes it, so a cancelled or unfinished
    // pick is rejected by CheckImportRange rather than by exec's result.
    const TAnswerRange range = open_excel2->AnswerRange();
    FValue1 = range.FValue1;
    FValue2 = range.FValue2;
    FValue3 = range.FValue3;
    FValue4 = range.FValue4;
    FFileName = range.FFileName;
    // The range is checked before any cell is read, so a bad range reaches the message box with
    // nothing stored.
    CheckImportRange();
    read_questions_from_excel();
    AddLogLine("[select] file=" + FFileName);
    AddLogLine("[select] " + RowsAndColumn(FValue1, FValue3, FValue2));
  } catch (...) {
    FDialogs->ShowMessage("回答が入った表が特定できませんでした: " +
                          DescribeCurrentException().Message);
  }
}

void TForm1::CheckImportRange() const {
  if (!IsExistingFile(FFileName)) throw Exception("Excelファイルが指定されていません。");
  if (FValue1 < 1 || FValue2 < 1 || FValue3 < 1 || FValue4 < 1) {
    throw Exception("行/列の指定が不正です（1以上の数値にしてください）。");
  }
  // Answers are read down one column only; for example, a first column of 3 and a last column of 4
  // are rejected.
  if (FValue2 != FValue4) {
    throw Exception("開始列(" + std::to_string(FValue2) + ")と終了列(" + std::to_string(FValue4) +
                    ")が異なります。同一列を選択してください。");
  }
  if (FValue3 < FValue1) {
    throw Exception("終了行が開始行より小さいです。指定範囲を見直してください。");
  }
}

void TForm1::read_questions_from_excel() {
  RunWithinMemory(FFileName, [&] { read_questions_within_memory(); });
}

void TForm1::read_questions_within_memory() {
  const std::unique_ptr<Workbook> book = Workbook::Open(FFileName);
  AddLogLine("[load] " + RowsAndColumn(FValue1, FValue3, FValue2) + ", file=" + FFileName);
  // Rows 3..5 read rows 3, 4 and 5 in column FValue2. Button1Click skips empty input, so each
  // empty cell becomes "No Answer": every row then fills exactly one question slot and advances
  // QuestionIndex.
  for (std::int32_t row = FValue1; row <= FValue3; ++row) {
    const std::string text = book->CellText(row, FValue2);
    // Each cell passes through the input box and is stored as a typed answer would be.
    Memo1->AddLine(text.empty() ? "No Answer" : text);
    Button1Click();
    if (row == FValue3) break;  // the last row may be the largest number there is
  }
}

void TForm1::Button12Click() {
  // A failure has already been shown inside write_answers_to_excel; returning early keeps it from
  // being followed by a success message.
  if (!write_answers_to_excel()) return;
  FDialogs->ShowMessage(change_lang ? "データがExcelに出力されました"
                                    : "Data has been exported to Excel.");
}

bool TForm1::write_answers_to_excel() {
  try {
    RunWithinMemory(FFileName, [&] { write_answers_within_memory(); });
    return true;
  } catch (...) {
    FDialogs->ShowMessage("Failed to write Excel: " + DescribeCurrentException().Message);
    return false;
  }
}

void TForm1::write_answers_within_memory() {
  std::unique_ptr<Workbook> book = Workbook::Open(FFileName);
  // The count is computed in 64 bits, so rows 1..2147483647 give 2147483647 without overflow; rows
  // 3..7 give 5.
  const std::int64_t count = std::int64_t{FValue3} - FValue1 + 1;
  if (count < 1) throw Exception("Invalid row range: check FValue1/FValue3.");
  // Answers go one column to the right of the questions: questions in column 2 put their answers
  // in column 3.
  const std::int32_t answerColumn = FValue2 + 1;
  ExportEdits edits;
  edits.source = FFileName;
  // When the box is checked, cells in rows 1 through the last row are moved right from the answer
  // column, leaving it free. The edits record this insert for SaveCheckedCopy.
  if (CheckBox1->isChecked() && book->RowCount() >= 1) {
    edits.firstRow = 1, edits.lastRow = book->RowCount(), edits.col = answerColumn, edits.count = 1;
    book->InsertCellsShiftRight(edits.firstRow, edits.lastRow, edits.col, edits.count);
  }
  const std::vector<std::string> answers = FWorkbench->State->AnsSnapshot();
  std::vector<WrittenCell>& written = edits.written;
  for (std::int64_t k = 0; k < count; ++k) {
    // Slot 0 is skipped: row FValue1+k takes answers[k+1], so rows 3..5 take answers[1],
    // answers[2] and answers[3].
    const auto slot = static_cast<std::size_t>(k + 1);
    // One missing answer stops the whole export before any copy is saved.
    if (slot >= answers.size()) {
      throw EArgumentOutOfRangeException("No answer for row " + std::to_string(FValue1 + k) +
                                         ": the answer array has " +
                                         std::to_string(answers.size()) + " slots");
    }
    const int row = static_cast<int>(FValue1 + k);
    book->SetCellText(row, answerColumn, answers[slot]);
    written.push_back({row, answerColumn, answers[slot]});
  }
  // Only the copy named by WorkbookCopyName is saved here; the opened workbook is never saved
  // under FFileName.
  SaveCheckedCopy(std::move(book), WorkbookCopyName(FFileName), edits);
}

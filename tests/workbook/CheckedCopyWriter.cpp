// Exports a workbook as the program does, with a copy checked by reading it back, for a test
// to kill in the middle: checked_copy_writer <source> <copy>. Every row gets an answer in a
// column inserted as column 2.

#include <iostream>
#include <string>

#include "workbook/CheckedCopy.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: checked_copy_writer <source> <copy>\n";
    return 2;
  }
  try {
    std::unique_ptr<Workbook> book = Workbook::Open(argv[1]);
    ExportEdits edits{argv[1], 1, book->RowCount(), 2, 1, {}};
    book->InsertCellsShiftRight(edits.firstRow, edits.lastRow, edits.col, edits.count);
    for (int row = 1; row <= edits.lastRow; ++row) {
      edits.written.push_back({row, 2, "Score " + std::to_string(row)});
      book->SetCellText(row, 2, edits.written.back().text);
    }
    SaveCheckedCopy(std::move(book), argv[2], edits);
  } catch (const Exception& error) {
    std::cerr << error.Message() << "\n";
    return 1;
  }
  return 0;
}

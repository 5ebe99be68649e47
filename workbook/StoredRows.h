#pragma once
// Reading a sheet's stored cells row by row (Workbook::StoredRow), and telling from them
// whether two cells surely read as the same text, for checks that read every cell.

#include <optional>
#include <string_view>
#include <vector>

#include "workbook/Workbook.h"

// The stored cells of one row of a sheet at a time, so that a check going row by row reads
// each row once. Reading a cell's text alone may reuse what a row's views lie in: Forget()
// then.
class StoredRows {
 public:
  StoredRows(const Workbook& book, int tab) : FBook(book), FTab(tab) {}

  // The cell as stored, or nullptr where the row stores none there.
  const StoredCell* Find(int row, int col);
  void Forget() { FRow = -1; }

 private:
  const Workbook& FBook;
  int FTab;
  int FRow = -1;
  std::vector<StoredCell> FCells;
  std::size_t FNext = 0;  // the cell after the one found last
};

// The text of a stored cell where it holds it as it stands.
std::optional<std::string_view> PlainText(const StoredCell* cell);

// Whether two stored cells (of workbooks of one format) surely read as the same text; false
// where only their texts can tell.
bool SurelySame(const StoredCell* expected, const StoredCell* read);

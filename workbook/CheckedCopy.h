#pragma once
// Saving a copy of a workbook that is kept only when it reads back from the saved file as
// the export meant, whatever the format: a writer and a reader that disagree about a cell
// must never leave a copy that silently lost an answer or changed a cell nobody wrote.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "workbook/Workbook.h"

// A text written into one cell (1-based row and column).
struct WrittenCell {
  int row = 0;
  int col = 0;
  std::string text;
};

// What an export did to the workbook it opened from `source`: the cells it inserted on the
// active sheet (Workbook::InsertCellsShiftRight; none when `count` is 0), then the texts it
// wrote there.
struct ExportEdits {
  std::filesystem::path source;
  int firstRow = 0;
  int lastRow = 0;
  int col = 0;
  int count = 0;
  std::vector<WrittenCell> written;
};

// Saves `book`, the workbook `edits` made, as a new file that has no name yet (a NewFile for
// `copy`), lets it go, then opens that file with this program's own reader. Every cell of
// `written` must read back as its text. Every cell of the source, opened again, on each sheet
// the copy writes anew (Workbook::RewrittenSheets) must read back at the place the insert
// moved it to as the source reads it, and a cell the insert made as `book` held it (the
// header of a new table column). Only then does the file take the name `copy`, which it
// never replaces (an existing file is refused before any work, and again then). Otherwise
// the file is removed and EWorkbookError names the first cell that does not read back, and
// its sheet where that is not the active one; a copy that cannot be read back is removed
// too. A process killed meanwhile leaves no file of that name.
void SaveCheckedCopy(std::unique_ptr<Workbook> book, const std::filesystem::path& copy, const ExportEdits& edits);

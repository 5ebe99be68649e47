#pragma once
// Saving a copy of a workbook that is kept only when what was written into it reads back
// from the saved file, whatever the format: a writer and a reader that disagree about a
// cell must never leave a copy that silently lost an answer.

#include <filesystem>
#include <string>
#include <vector>

#include "workbook/Workbook.h"

// A text written into one cell (1-based row and column).
struct WrittenCell {
  int row = 0;
  int col = 0;
  std::string text;
};

// Saves `book` as the new file `copy` (see Workbook::SaveCopy), then opens the copy with
// this program's own reader. Unless every cell of `written` reads back exactly as its text,
// the copy is removed and EWorkbookError names the first cell that does not; a copy that
// cannot be read back is removed too. Only the file this call created is ever removed.
void SaveCheckedCopy(const Workbook& book, const std::filesystem::path& copy,
                     const std::vector<WrittenCell>& written);

#pragma once
// What one cell can hold, the same in every workbook format.

#include <cstddef>

// Spreadsheet programs keep at most this many UTF-16 code units in a cell; a longer text
// would be cut or make them repair the file.
constexpr std::size_t kMaxCellChars = 32767;

// Raises EWorkbookError when a text of `utf16Units` code units does not fit in a cell.
void CheckCellTextLength(std::size_t utf16Units);

/*
 * Refuses a cell text longer than kMaxCellChars UTF-16 code units by throwing EWorkbookError with
 * both counts in its message.
 */
#include "workbook/CellLimits.h"

#include <string>

#include "workbook/Workbook.h"

void CheckCellTextLength(std::size_t utf16Units) {
  if (utf16Units > kMaxCellChars) {
    throw EWorkbookError("The text is too long for a cell: " + std::to_string(utf16Units) +
                         " characters, where a cell holds at most " +
                         std::to_string(kMaxCellChars) + ".");
  }
}

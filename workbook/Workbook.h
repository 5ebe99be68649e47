#pragma once
// A teacher's workbook: .xlsx and .xlsm (zip + XML) and .xls (BIFF8 in an OLE2 file), one
// interface for all three. The format is detected from the file's content, not its name.
// Rows and columns are 1-based; everything works on the sheet the workbook marks active.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Exception.h"

QV_DECLARE_EXCEPTION(EWorkbookError, Exception);

class Workbook {
 public:
  // Raises EWorkbookError naming the reason for anything that is not a readable
  // workbook (missing file, other format, encrypted, broken or hostile content).
  static std::unique_ptr<Workbook> Open(const std::filesystem::path& path);

  virtual ~Workbook() = default;

  // The used area of the active sheet: the last used row and column (0 when empty).
  virtual int RowCount() const = 0;
  virtual int ColCount() const = 0;

  // The cell as text: strings as they stand, numbers in their shortest exact decimal
  // form, dates by the cell's number format, TRUE/FALSE, error values (#N/A, ...),
  // formulas by their cached value; "" for an empty cell.
  virtual std::string CellText(int row, int col) const = 0;

  // Inserts `count` empty cells at column `col` in rows `firstRow` to `lastRow`, moving
  // the cells right of them in those rows to the right, with everything that refers to
  // them (merged ranges, formulas, hyperlinks, ...).
  virtual void InsertCellsShiftRight(int firstRow, int lastRow, int col, int count) = 0;

  // Stores a text value, keeping the cell's style. A row or column below 1 raises.
  virtual void SetCellText(int row, int col, const std::string& text) = 0;

  // Writes the workbook to a new file in the format of the path's extension; an existing
  // file is never replaced, and a failure leaves no file. The source is never written.
  virtual void SaveCopy(const std::filesystem::path& path) const = 0;
};

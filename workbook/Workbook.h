#pragma once
// A teacher's workbook: .xlsx and .xlsm (zip + XML) and .xls (BIFF8 in an OLE2 file), one
// interface for all three. The format is detected from the file's content, not its name.
// Rows and columns are 1-based; everything works on the sheet the workbook marks active,
// except what checking a saved copy needs of the other sheets (by tab, 0-based).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

QV_DECLARE_EXCEPTION(EWorkbookError, Exception);

namespace xlsx {
class MemoryBudget;
}

// A cell as its file stores it, for telling cheaply that two cells read as the same text:
// where two StoredCells of workbooks of one format are equal, so are their CellTexts (cells
// that differ here may still read the same). Views lie in the workbook, or in the row read
// last, and are valid until its sheet's next row is read.
struct StoredCell {
  int col = 0;
  // What `value` holds: 'n' a number as stored ('r' in a second encoding; its text then
  // depends on the format too), 'b' a string as stored, 't' the cell's text itself.
  char kind = 't';
  std::string_view value;
  int formatId = 0;
  std::string_view formatCode;
  bool date1904 = false;
  std::string text;  // the cell's text where no view has it ('t' with an empty value)

  bool SameAs(const StoredCell& other) const {
    return kind == other.kind && value == other.value && formatId == other.formatId &&
           formatCode == other.formatCode && date1904 == other.date1904 && text == other.text;
  }
};

class Workbook {
 public:
  // Raises EWorkbookError naming the reason for anything that is not a readable
  // workbook (missing file, other format, encrypted, broken or hostile content).
  static std::unique_ptr<Workbook> Open(const std::filesystem::path& path);
  // The same, drawing on the memory pool of another workbook (see MemoryPool).
  static std::unique_ptr<Workbook> Open(const std::filesystem::path& path, std::shared_ptr<xlsx::MemoryBudget> pool);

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
  void SaveCopy(const std::filesystem::path& path) const;

  // The bytes SaveCopy writes to `path`. Raises EWorkbookError, before any work, for a path
  // whose file exists already or whose extension names a format the workbook cannot be
  // saved in.
  virtual std::string CopyBytes(const std::filesystem::path& path) const = 0;

  // The sheets, in the order of their tabs: how many, which one is active (its tab), a name for
  // messages.
  virtual int SheetCount() const = 0;
  virtual int ActiveTab() const = 0;
  virtual std::string SheetName(int tab) const = 0;

  // A cell of any sheet, read as CellText reads the active sheet's ("" on a sheet that
  // holds no cells).
  virtual std::string CellTextOn(int tab, int row, int col) const = 0;

  // The sheets whose cells a copy saved now writes anew (their XML or their records, or
  // what their texts are read from), in the order of their tabs.
  virtual std::vector<int> RewrittenSheets() const = 0;

  // Calls visit(row, col) for every cell the sheet stores, row by row, until it returns
  // false.
  virtual void ForEachStoredCell(int tab, const std::function<bool(int row, int col)>& visit) const = 0;

  // The memory that reading this workbook draws on, for workbooks opened beside it to share
  // (null for a format that reads without a budget).
  virtual std::shared_ptr<xlsx::MemoryBudget> MemoryPool() const { return nullptr; }

  // The cells a row of the sheet stores, by column, each as stored, into `cells` (which is
  // cleared first, its room kept for the next row).
  virtual void StoredRow(int tab, int row, std::vector<StoredCell>& cells) const = 0;
};

// What a copy whose file cannot be written or named at `path` raises.
EWorkbookError CopyWriteError(const std::filesystem::path& path, const Exception& error);

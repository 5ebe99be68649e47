#include "workbook/CheckedCopy.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/FileIdentity.h"
#include "platform/Text.h"
#include "workbook/xlsx/CellRef.h"

namespace {

// Removes the copy when it goes out of scope before being kept, so that any failure while
// it is checked takes it away.
class CopyUntilKept {
 public:
  explicit CopyUntilKept(const std::filesystem::path& path) : FPath(path), FFile(IdentityOf(path)) {}
  CopyUntilKept(const CopyUntilKept&) = delete;
  CopyUntilKept& operator=(const CopyUntilKept&) = delete;
  ~CopyUntilKept() {
    if (FFile) RemoveIfStillThere(FPath, *FFile);
  }
  void Keep() { FFile.reset(); }

 private:
  std::filesystem::path FPath;
  std::optional<FileIdentity> FFile;
};

// A cell's text for a message: quoted, and cut when long.
std::string Quoted(const std::string& text) {
  constexpr std::size_t kShown = 40;
  const std::string shown = Utf16Prefix(text, kShown);
  return "\"" + shown + (shown.size() < text.size() ? "...\"" : "\"");
}

std::uint64_t PlaceKey(int row, int col) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 32) | static_cast<std::uint32_t>(col);
}

// Why the answers do not read back from the copy, or nullopt when they do.
std::optional<std::string> WrittenFault(const Workbook& back, const std::vector<WrittenCell>& written) {
  for (const WrittenCell& cell : written) {
    const std::string read = back.CellText(cell.row, cell.col);
    if (read == cell.text) continue;
    return "The text written into " + xlsx::CellName(cell.row, cell.col) + " reads back from the saved copy as " +
           Quoted(read) + ", not as " + Quoted(cell.text);
  }
  return std::nullopt;
}

// Why a cell of the sheets the copy writes anew, other than the answers, does not read back
// as it was, or nullopt when every one does. The cells are those `book` holds: every cell of
// the source at its new place, and the ones the insert made.
std::optional<std::string> KeptCellFault(const Workbook& book, const Workbook& source, const Workbook& back,
                                         const ExportEdits& edits) {
  if (back.SheetCount() != book.SheetCount()) {
    return "The saved copy has " + std::to_string(back.SheetCount()) + " sheets, not " +
           std::to_string(book.SheetCount());
  }
  std::vector<std::uint64_t> written;
  written.reserve(edits.written.size());
  for (const WrittenCell& cell : edits.written) written.push_back(PlaceKey(cell.row, cell.col));
  std::sort(written.begin(), written.end());
  const int active = book.ActiveTab();
  std::optional<std::string> fault;
  for (const int tab : book.RewrittenSheets()) {
    book.ForEachStoredCell(tab, [&](int row, int col) {
      std::string expected;
      if (tab != active) {
        expected = source.CellTextOn(tab, row, col);
      } else if (std::binary_search(written.begin(), written.end(), PlaceKey(row, col))) {
        return true;  // checked against its answer
      } else if (row < edits.firstRow || row > edits.lastRow || col < edits.col) {
        expected = source.CellText(row, col);
      } else if (col >= edits.col + edits.count) {
        expected = source.CellText(row, col - edits.count);
      } else {
        expected = book.CellText(row, col);  // made by the insert
      }
      const std::string read = back.CellTextOn(tab, row, col);
      if (read == expected) return true;
      fault = "The cell " + xlsx::CellName(row, col) +
              (tab == active ? std::string() : " of the sheet \"" + book.SheetName(tab) + "\"") +
              " reads back from the saved copy as " + Quoted(read) + ", not as " + Quoted(expected);
      return false;
    });
    if (fault) return fault;
  }
  return std::nullopt;
}

// Why the copy does not read back as the export meant, or nullopt when it does.
std::optional<std::string> ReadBackFault(const Workbook& book, const std::filesystem::path& copy,
                                         const ExportEdits& edits) {
  std::unique_ptr<Workbook> back;
  try {
    back = Workbook::Open(copy);
    if (std::optional<std::string> fault = WrittenFault(*back, edits.written)) return fault;
  } catch (const EWorkbookError& error) {
    return "The saved copy cannot be read back (" + error.Message() + ")";
  }
  std::unique_ptr<Workbook> source;
  try {
    source = Workbook::Open(edits.source);
  } catch (const EWorkbookError& error) {
    return "The source cannot be read again to check the saved copy (" + error.Message() + ")";
  }
  try {
    return KeptCellFault(book, *source, *back, edits);
  } catch (const EWorkbookError& error) {
    return "The saved copy cannot be read back (" + error.Message() + ")";
  }
}

}  // namespace

void SaveCheckedCopy(const Workbook& book, const std::filesystem::path& copy, const ExportEdits& edits) {
  book.SaveCopy(copy);
  CopyUntilKept made(copy);
  if (const std::optional<std::string> fault = ReadBackFault(book, copy, edits)) {
    throw EWorkbookError(*fault + ": the copy " + copy.string() + " was not kept");
  }
  made.Keep();
}

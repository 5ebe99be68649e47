#include "workbook/CheckedCopy.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/Files.h"
#include "platform/Text.h"
#include "workbook/xlsx/CellRef.h"

namespace {

// The copy written whole to a file that has no name yet; the workbook's bytes are let go.
NewFile UnnamedCopy(const Workbook& book, const std::filesystem::path& copy) {
  const std::string bytes = book.CopyBytes(copy);
  try {
    NewFile file(copy);
    file.Write(bytes);
    return file;
  } catch (const EFileError& error) {
    throw CopyWriteError(copy, error);
  }
}

// A reader's message names the file by the path it was read through; the teacher knows it
// by the copy's name.
std::string NamingTheCopy(std::string message, const std::filesystem::path& readPath,
                          const std::filesystem::path& copy) {
  const std::string read = readPath.string(), named = copy.string();
  for (std::size_t at = message.find(read); at != std::string::npos; at = message.find(read, at + named.size()))
    message.replace(at, read.size(), named);
  return message;
}

// A cell's text for a message: quoted, and cut when long.
std::string Quoted(const std::string& text) {
  constexpr std::size_t kShown = 40;
  const std::string shown = Utf16Prefix(text, kShown);
  return "\"" + shown + (shown.size() < text.size() ? "...\"" : "\"");
}

std::uint64_t PlaceKey(int row, int col) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 32) | static_cast<std::uint32_t>(col);
}

// The stored cells of one row of a sheet at a time, so that a check going row by row reads
// each row once. Reading a cell's text alone may reuse what a row's views lie in: Forget()
// then.
class StoredRows {
 public:
  StoredRows(const Workbook& book, int tab) : FBook(book), FTab(tab) {}

  // The cell as stored, or nullptr where the row stores none there.
  const StoredCell* Find(int row, int col) {
    if (row != FRow) {
      FCells = FBook.StoredRow(FTab, row);
      FRow = row;
    }
    const auto it = std::lower_bound(FCells.begin(), FCells.end(), col,
                                     [](const StoredCell& cell, int c) { return cell.col < c; });
    return it != FCells.end() && it->col == col ? &*it : nullptr;
  }
  void Forget() { FRow = -1; }

 private:
  const Workbook& FBook;
  int FTab;
  int FRow = -1;
  std::vector<StoredCell> FCells;
};

// The text of a stored cell where it is there without formatting: text itself, or 8-bit
// characters that are all ASCII.
std::optional<std::string_view> PlainText(const StoredCell* cell) {
  if (!cell) return std::nullopt;
  if (cell->kind == 't') return cell->text.empty() ? cell->value : std::string_view(cell->text);
  if (cell->kind == 'b' && std::all_of(cell->value.begin(), cell->value.end(), [](char c) { return (c & 0x80) == 0; }))
    return cell->value;
  return std::nullopt;
}

// Whether two stored cells surely read as the same text; false where only their texts can
// tell.
bool SurelySame(const StoredCell* expected, const StoredCell* read) {
  if (!expected || !read) return false;
  if (expected->SameAs(*read)) return true;
  const std::optional<std::string_view> text = PlainText(expected);
  return text && text == PlainText(read);
}

// Why the answers do not read back from the copy, or nullopt when they do.
std::optional<std::string> WrittenFault(const Workbook& back, const std::vector<WrittenCell>& written) {
  StoredRows rows(back, back.ActiveTab());
  for (const WrittenCell& cell : written) {
    if (PlainText(rows.Find(cell.row, cell.col)) == cell.text) continue;
    rows.Forget();
    const std::string read = back.CellText(cell.row, cell.col);
    if (read == cell.text) continue;
    return "The text written into " + xlsx::CellName(cell.row, cell.col) + " reads back from the saved copy as " +
           Quoted(read) + ", not as " + Quoted(cell.text);
  }
  return std::nullopt;
}

// What the check needs of the edited workbook, taken from it before it is let go: the copy
// and the source are then read back without its tree in memory.
struct EditedSheets {
  int sheetCount = 0;
  int activeTab = 0;
  std::vector<int> rewritten;      // Workbook::RewrittenSheets
  std::vector<WrittenCell> made;   // cells the insert made, as the workbook holds them
};

bool IsWritten(const std::vector<std::uint64_t>& written, int row, int col) {
  return std::binary_search(written.begin(), written.end(), PlaceKey(row, col));
}

std::vector<std::uint64_t> WrittenPlaces(const ExportEdits& edits) {
  std::vector<std::uint64_t> places;
  places.reserve(edits.written.size());
  for (const WrittenCell& cell : edits.written) places.push_back(PlaceKey(cell.row, cell.col));
  std::sort(places.begin(), places.end());
  return places;
}

bool InInsertedBlock(const ExportEdits& edits, int row, int col) {
  return row >= edits.firstRow && row <= edits.lastRow && col >= edits.col && col < edits.col + edits.count;
}

EditedSheets TakeEditedSheets(const Workbook& book, const ExportEdits& edits) {
  EditedSheets edited;
  edited.sheetCount = book.SheetCount();
  edited.activeTab = book.ActiveTab();
  edited.rewritten = book.RewrittenSheets();
  if (edits.count > 0) {
    const std::vector<std::uint64_t> written = WrittenPlaces(edits);
    book.ForEachStoredCell(edited.activeTab, [&](int row, int col) {
      if (InInsertedBlock(edits, row, col) && !IsWritten(written, row, col))
        edited.made.push_back({row, col, book.CellText(row, col)});
      return true;
    });
  }
  return edited;
}

std::string KeptCellFaultText(const Workbook& source, int tab, bool active, int row, int col,
                              const std::string& read, const std::string& expected) {
  return "The cell " + xlsx::CellName(row, col) +
         (active ? std::string() : " of the sheet \"" + source.SheetName(tab) + "\"") +
         " reads back from the saved copy as " + Quoted(read) + ", not as " + Quoted(expected);
}

// Why a cell of the sheets the copy writes anew, other than the answers, does not read back
// as it was, or nullopt when every one does: each cell of the source at the place the insert
// moved it to, and each cell the insert made.
std::optional<std::string> KeptCellFault(const EditedSheets& edited, const Workbook& source, const Workbook& back,
                                         const ExportEdits& edits) {
  if (back.SheetCount() != edited.sheetCount) {
    return "The saved copy has " + std::to_string(back.SheetCount()) + " sheets, not " +
           std::to_string(edited.sheetCount);
  }
  const std::vector<std::uint64_t> written = WrittenPlaces(edits);
  std::optional<std::string> fault;
  for (const int tab : edited.rewritten) {
    const bool active = tab == edited.activeTab;
    StoredRows sourceRows(source, tab), backRows(back, tab);
    source.ForEachStoredCell(tab, [&](int row, int col) {
      int movedCol = col;
      if (active && row >= edits.firstRow && row <= edits.lastRow && col >= edits.col) movedCol += edits.count;
      // A cell pushed past the last column is an empty one, dropped: it reads "" there.
      if (active && IsWritten(written, row, movedCol)) return true;
      // Cells stored alike read alike; only the others are read as text.
      if (SurelySame(sourceRows.Find(row, col), backRows.Find(row, movedCol))) return true;
      sourceRows.Forget();
      backRows.Forget();
      const std::string expected = source.CellTextOn(tab, row, col);
      const std::string read = back.CellTextOn(tab, row, movedCol);
      if (read == expected) return true;
      fault = KeptCellFaultText(source, tab, active, row, movedCol, read, expected);
      return false;
    });
    if (fault) return fault;
  }
  StoredRows backRows(back, edited.activeTab);
  for (const WrittenCell& cell : edited.made) {
    if (PlainText(backRows.Find(cell.row, cell.col)) == cell.text) continue;
    backRows.Forget();
    const std::string read = back.CellTextOn(edited.activeTab, cell.row, cell.col);
    if (read != cell.text) return KeptCellFaultText(source, edited.activeTab, true, cell.row, cell.col, read, cell.text);
  }
  return std::nullopt;
}

// Why the copy, read through `readPath`, does not read back as the export meant, or nullopt
// when it does.
std::optional<std::string> ReadBackFault(const EditedSheets& edited, const std::filesystem::path& readPath,
                                         const std::filesystem::path& copy, const ExportEdits& edits) {
  const auto unreadable = [&](const EWorkbookError& error) {
    return "The saved copy cannot be read back (" + NamingTheCopy(error.Message(), readPath, copy) + ")";
  };
  std::unique_ptr<Workbook> back;
  try {
    back = Workbook::Open(readPath);
    if (std::optional<std::string> fault = WrittenFault(*back, edits.written)) return fault;
  } catch (const EWorkbookError& error) {
    return unreadable(error);
  }
  std::unique_ptr<Workbook> source;
  try {
    source = Workbook::Open(edits.source);
  } catch (const EWorkbookError& error) {
    return "The source cannot be read again to check the saved copy (" + error.Message() + ")";
  }
  try {
    return KeptCellFault(edited, *source, *back, edits);
  } catch (const EWorkbookError& error) {
    return unreadable(error);
  }
}

}  // namespace

void SaveCheckedCopy(std::unique_ptr<Workbook> book, const std::filesystem::path& copy, const ExportEdits& edits) {
  NewFile made = UnnamedCopy(*book, copy);
  const EditedSheets edited = TakeEditedSheets(*book, edits);
  book.reset();
  if (const std::optional<std::string> fault = ReadBackFault(edited, made.ReadPath(), copy, edits)) {
    throw EWorkbookError(*fault + ": the copy " + copy.string() + " was not kept");
  }
  // Only a copy that has been checked takes its name; one made meanwhile is not replaced.
  try {
    made.Name();
  } catch (const EFileError& error) {
    throw CopyWriteError(copy, error);
  }
}

#include "workbook/CheckedCopy.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/Files.h"
#include "platform/Text.h"
#include "workbook/StoredRows.h"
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

// The answers that the walk over the copy's active sheet finds reading back as written, row
// by row from the rows it reads anyway; the others are read alone afterwards.
class ConfirmedAnswers {
 public:
  explicit ConfirmedAnswers(const std::vector<WrittenCell>& written) : FWritten(written), FConfirmed(written.size()) {
    FOrder.resize(written.size());
    for (std::size_t k = 0; k < FOrder.size(); ++k) FOrder[k] = k;
    std::sort(FOrder.begin(), FOrder.end(), [&](std::size_t a, std::size_t b) {
      return PlaceKey(written[a].row, written[a].col) < PlaceKey(written[b].row, written[b].col);
    });
  }

  // Confirms the answers of `row`, a row after those confirmed before.
  void ConfirmRow(int row, StoredRows& back) {
    while (FNext < FOrder.size() && FWritten[FOrder[FNext]].row < row) ++FNext;
    FRowColumns.clear();
    for (; FNext < FOrder.size() && FWritten[FOrder[FNext]].row == row; ++FNext) {
      const WrittenCell& cell = FWritten[FOrder[FNext]];
      FConfirmed[FOrder[FNext]] = PlainText(back.Find(cell.row, cell.col)) == cell.text;
      FRowColumns.push_back(cell.col);
    }
  }
  // Whether an answer was written at that column of the row confirmed last.
  bool InRow(int col) const { return std::find(FRowColumns.begin(), FRowColumns.end(), col) != FRowColumns.end(); }

  // The answers not confirmed, in their order.
  std::vector<WrittenCell> Unconfirmed() const {
    std::vector<WrittenCell> cells;
    for (std::size_t k = 0; k < FWritten.size(); ++k)
      if (!FConfirmed[k]) cells.push_back(FWritten[k]);
    return cells;
  }

 private:
  const std::vector<WrittenCell>& FWritten;
  std::vector<std::size_t> FOrder;  // by row, then column
  std::vector<char> FConfirmed;
  std::size_t FNext = 0;
  std::vector<int> FRowColumns;
};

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
                                         const ExportEdits& edits, ConfirmedAnswers& answers) {
  if (back.SheetCount() != edited.sheetCount) {
    return "The saved copy has " + std::to_string(back.SheetCount()) + " sheets, not " +
           std::to_string(edited.sheetCount);
  }
  std::optional<std::string> fault;
  for (const int tab : edited.rewritten) {
    const bool active = tab == edited.activeTab;
    StoredRows sourceRows(source, tab), backRows(back, tab);
    int lastRow = 0;
    source.ForEachStoredCell(tab, [&](int row, int col) {
      if (active && row != lastRow) answers.ConfirmRow(row, backRows);
      lastRow = row;
      int movedCol = col;
      if (active && row >= edits.firstRow && row <= edits.lastRow && col >= edits.col) movedCol += edits.count;
      // A cell pushed past the last column is an empty one, dropped: it reads "" there.
      if (active && answers.InRow(movedCol)) return true;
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
                                         const std::filesystem::path& copy, const ExportEdits& edits,
                                         const std::shared_ptr<xlsx::MemoryBudget>& pool) {
  const auto unreadable = [&](const EWorkbookError& error) {
    return "The saved copy cannot be read back (" + NamingTheCopy(error.Message(), readPath, copy) + ")";
  };
  // An answer that does not read back is told first; the walk over the kept cells confirms
  // most answers from the rows it reads anyway.
  std::unique_ptr<Workbook> back;
  try {
    back = Workbook::Open(readPath, pool);
  } catch (const EWorkbookError& error) {
    return unreadable(error);
  }
  std::unique_ptr<Workbook> source;
  std::optional<std::string> sourceFault;
  try {
    source = Workbook::Open(edits.source, pool);
  } catch (const EWorkbookError& error) {
    sourceFault = "The source cannot be read again to check the saved copy (" + error.Message() + ")";
  }
  try {
    ConfirmedAnswers answers(edits.written);
    std::optional<std::string> keptFault = source ? KeptCellFault(edited, *source, *back, edits, answers) : sourceFault;
    if (std::optional<std::string> fault = WrittenFault(*back, answers.Unconfirmed())) return fault;
    return keptFault;
  } catch (const EWorkbookError& error) {
    return unreadable(error);
  }
}

}  // namespace

void SaveCheckedCopy(std::unique_ptr<Workbook> book, const std::filesystem::path& copy, const ExportEdits& edits) {
  NewFile made = UnnamedCopy(*book, copy);
  const EditedSheets edited = TakeEditedSheets(*book, edits);
  // The check reads the copy and the source within the memory the export had.
  const std::shared_ptr<xlsx::MemoryBudget> pool = book->MemoryPool();
  book.reset();
  if (const std::optional<std::string> fault = ReadBackFault(edited, made.ReadPath(), copy, edits, pool)) {
    throw EWorkbookError(*fault + ": the copy " + copy.string() + " was not kept");
  }
  // Only a copy that has been checked takes its name; one made meanwhile is not replaced.
  try {
    made.Name();
  } catch (const EFileError& error) {
    throw CopyWriteError(copy, error);
  }
}

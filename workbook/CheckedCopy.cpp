#include "workbook/CheckedCopy.h"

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

// Why the copy does not hold what was written, or nullopt when it does.
std::optional<std::string> ReadBackFault(const std::filesystem::path& copy,
                                         const std::vector<WrittenCell>& written) {
  try {
    const std::unique_ptr<Workbook> back = Workbook::Open(copy);
    for (const WrittenCell& cell : written) {
      const std::string read = back->CellText(cell.row, cell.col);
      if (read == cell.text) continue;
      return "The text written into " + xlsx::CellName(cell.row, cell.col) +
             " reads back from the saved copy as " + Quoted(read) + ", not as " + Quoted(cell.text);
    }
    return std::nullopt;
  } catch (const EWorkbookError& error) {
    return "The saved copy cannot be read back (" + error.Message() + ")";
  }
}

}  // namespace

void SaveCheckedCopy(const Workbook& book, const std::filesystem::path& copy,
                     const std::vector<WrittenCell>& written) {
  book.SaveCopy(copy);
  CopyUntilKept made(copy);
  if (const std::optional<std::string> fault = ReadBackFault(copy, written)) {
    throw EWorkbookError(*fault + ": the copy " + copy.string() + " was not kept");
  }
  made.Keep();
}

/*
 * Opens a workbook with the .xlsx or the .xls reader chosen by the file's first bytes, and saves a
 * copy by building all its bytes with CopyBytes before writing them to a new file. Only the .xlsx
 * reader is handed the memory pool.
 */
#include "workbook/Workbook.h"

#include <array>
#include <fstream>

#include "platform/Files.h"
#include "workbook/OutOfMemory.h"
#include "workbook/xls/XlsWorkbook.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace {

constexpr std::string_view kZipSignature{"PK\x03\x04", 4};
constexpr std::string_view kEmptyZipSignature{"PK\x05\x06", 4};
constexpr std::string_view kOle2Signature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

// The format is told by the first bytes: a zip archive is an Office Open XML workbook, an
// OLE2 compound file is an Excel 97-2003 workbook (or an encrypted newer one, which the
// .xls reader names as such).
std::unique_ptr<Workbook> OpenByContent(const std::filesystem::path& path,
                                        std::shared_ptr<xlsx::MemoryBudget> pool) {
  std::error_code error;
  // A missing path, a directory or a path whose status cannot be read all get the "no such file"
  // message; the error_code overload keeps the check from throwing.
  if (!std::filesystem::is_regular_file(path, error)) {
    throw EWorkbookError("Cannot open " + path.string() + ": no such file");
  }
  std::ifstream in(path, std::ios::binary);
  std::array<char, 8> head{};
  in.read(head.data(), head.size());
  // A short file is no read error: fewer than 8 bytes sets eof and only what was read is compared,
  // so an empty file ends as not an Excel workbook.
  if (!in && in.gcount() == 0 && !in.eof()) throw EWorkbookError("Cannot read " + path.string());
  const std::string_view start(head.data(), static_cast<std::size_t>(in.gcount()));
  if (start.substr(0, 4) == kZipSignature || start.substr(0, 4) == kEmptyZipSignature) {
    return OpenXlsx(path, std::move(pool));
  }
  if (start == kOle2Signature) return OpenXls(path);
  throw EWorkbookError("Cannot open " + path.string() +
                       ": the file is not an Excel workbook (.xlsx, .xlsm or .xls)");
}

}  // namespace

void Workbook::SaveCopy(const std::filesystem::path& path) const {
  // Building the bytes first means a failing CopyBytes raises before WriteNewFile is ever called.
  const std::string bytes = CopyBytes(path);
  try {
    WriteNewFile(path, bytes);
  } catch (const EFileError& error) {
    throw CopyWriteError(path, error);
  }
}

EWorkbookError CopyWriteError(const std::filesystem::path& path, const Exception& error) {
  return EWorkbookError("Cannot save " + path.string() + ": " + error.Message());
}

// Without a pool the null pointer passes through OpenByContent to OpenXlsx.
std::unique_ptr<Workbook> Workbook::Open(const std::filesystem::path& path) { return Open(path, nullptr); }

std::unique_ptr<Workbook> Workbook::Open(const std::filesystem::path& path, std::shared_ptr<xlsx::MemoryBudget> pool) {
  return RunWithinMemory(path, [&] { return GuardedAgainstOutOfMemory(OpenByContent(path, std::move(pool)), path); });
}

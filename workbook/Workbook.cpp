#include "workbook/Workbook.h"

std::unique_ptr<Workbook> Workbook::Open(const std::filesystem::path& path) {
  throw EWorkbookError("Cannot open " + path.string() + ": workbooks are not supported yet");
}

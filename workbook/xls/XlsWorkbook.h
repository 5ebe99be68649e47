#pragma once
// Excel 97-2003 workbooks (.xls): BIFF8 records in the "Workbook" stream of an OLE2
// compound file.

#include <filesystem>
#include <memory>

#include "workbook/Workbook.h"

// Opens a .xls workbook. Raises EWorkbookError naming the reason when the file is not a
// readable BIFF8 workbook (older BIFF5, encrypted, broken or hostile content).
std::unique_ptr<Workbook> OpenXls(const std::filesystem::path& path);

#include "workbook/xlsx/MemoryBudget.h"

#include "workbook/Workbook.h"

namespace xlsx {

void MemoryBudget::Charge(std::uint64_t bytes, const std::string& partName) {
  if (bytes > FLeft) {
    throw EWorkbookError("The workbook part " + partName +
                         " is too large: reading it would take more memory than a workbook may have");
  }
  FLeft -= bytes;
}

}  // namespace xlsx

#include "workbook/OutOfMemory.h"

namespace {

class MemoryGuardedWorkbook final : public Workbook {
 public:
  MemoryGuardedWorkbook(std::unique_ptr<Workbook> inner, const std::filesystem::path& path)
      : FInner(std::move(inner)), FPath(path) {}

  int RowCount() const override {
    return RunWithinMemory(FPath, [&] { return FInner->RowCount(); });
  }
  int ColCount() const override {
    return RunWithinMemory(FPath, [&] { return FInner->ColCount(); });
  }
  std::string CellText(int row, int col) const override {
    return RunWithinMemory(FPath, [&] { return FInner->CellText(row, col); });
  }
  void InsertCellsShiftRight(int firstRow, int lastRow, int col, int count) override {
    RunWithinMemory(FPath, [&] { FInner->InsertCellsShiftRight(firstRow, lastRow, col, count); });
  }
  void SetCellText(int row, int col, const std::string& text) override {
    RunWithinMemory(FPath, [&] { FInner->SetCellText(row, col, text); });
  }
  void SaveCopy(const std::filesystem::path& path) const override {
    RunWithinMemory(FPath, [&] { FInner->SaveCopy(path); });
  }

 private:
  std::unique_ptr<Workbook> FInner;
  std::filesystem::path FPath;
};

}  // namespace

EWorkbookError WorkbookTooLargeForMemory(const std::filesystem::path& path) {
  return EWorkbookError("The workbook " + path.string() +
                        " is too large: it needs more memory than this computer can give");
}

std::unique_ptr<Workbook> GuardedAgainstOutOfMemory(std::unique_ptr<Workbook> workbook,
                                                     const std::filesystem::path& path) {
  return std::make_unique<MemoryGuardedWorkbook>(std::move(workbook), path);
}

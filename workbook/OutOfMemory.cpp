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
  std::string CopyBytes(const std::filesystem::path& path) const override {
    return RunWithinMemory(FPath, [&] { return FInner->CopyBytes(path); });
  }
  int SheetCount() const override {
    return RunWithinMemory(FPath, [&] { return FInner->SheetCount(); });
  }
  int ActiveTab() const override {
    return RunWithinMemory(FPath, [&] { return FInner->ActiveTab(); });
  }
  std::string SheetName(int tab) const override {
    return RunWithinMemory(FPath, [&] { return FInner->SheetName(tab); });
  }
  std::string CellTextOn(int tab, int row, int col) const override {
    return RunWithinMemory(FPath, [&] { return FInner->CellTextOn(tab, row, col); });
  }
  std::vector<int> RewrittenSheets() const override {
    return RunWithinMemory(FPath, [&] { return FInner->RewrittenSheets(); });
  }
  void ForEachStoredCell(int tab, const std::function<bool(int row, int col)>& visit) const override {
    RunWithinMemory(FPath, [&] { FInner->ForEachStoredCell(tab, visit); });
  }
  std::shared_ptr<xlsx::MemoryBudget> MemoryPool() const override { return FInner->MemoryPool(); }
  void StoredRow(int tab, int row, std::vector<StoredCell>& cells) const override {
    RunWithinMemory(FPath, [&] { FInner->StoredRow(tab, row, cells); });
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

// A row's stored cells are what the check of a saved copy compares before it reads texts:
// they must hold every cell the sheet stores, and cells stored alike must read alike.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestFiles.h"
#include "workbook/Workbook.h"

namespace fs = std::filesystem;

namespace {

std::string KeyOf(const StoredCell& cell) {
  return std::string(1, cell.kind) + '\0' + std::string(cell.value) + '\0' + std::to_string(cell.formatId) + '\0' +
         std::string(cell.formatCode) + (cell.date1904 ? "\0" "1" : "\0" "0") + '\0' + cell.text;
}

// Every workbook of the fixtures that opens, of both formats: numbers in many formats and
// dates (in both date systems), strings shared and inline, formulas, several sheets; and one
// that stores the same numbers in other formats.
std::vector<fs::path> Workbooks(const ScratchDir& dir) {
  const fs::path alike = dir / "alike.xlsx";
  const std::string made = RunPython(
      "import openpyxl\n"
      "wb = openpyxl.Workbook(); ws = wb.active\n"
      "for col, format in enumerate(['General', 'yyyy-mm-dd', '0.00', 'h:mm:ss', '[h]:mm'], 1):\n"
      "    for row, value in enumerate([45292, 1.5, 0.25, 44000.75], 1):\n"
      "        ws.cell(row, col, value).number_format = format\n"
      "ws.cell(5, 1, '45292')\n"
      "wb.save('" + alike.string() + "')\n");
  EXPECT_TRUE(fs::exists(alike)) << made;
  std::vector<fs::path> paths = {alike};
  for (const auto& entry : fs::directory_iterator(Fixture(""))) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".xls" || extension == ".xlsx" || extension == ".xlsm") paths.push_back(entry.path());
  }
  return paths;
}

TEST(StoredRow, HoldsEveryStoredCellAndCellsStoredAlikeReadAlike) {
  ScratchDir dir;
  int compared = 0;
  // By format: a copy's cells are compared with the source's.
  std::map<std::string, std::map<std::string, std::string>> textOfKeyByFormat;
  for (const fs::path& path : Workbooks(dir)) {
    SCOPED_TRACE(path.filename().string());
    std::unique_ptr<Workbook> book;
    try {
      book = Workbook::Open(path);
    } catch (const EWorkbookError&) {
      continue;  // a fixture of a workbook that is refused
    }
    std::map<std::string, std::string>& textOfKey = textOfKeyByFormat[path.extension() == ".xls" ? "xls" : "xlsx"];
    for (int tab = 0; tab < book->SheetCount(); ++tab) {
      std::vector<std::pair<int, int>> positions;
      book->ForEachStoredCell(tab, [&](int row, int col) {
        positions.emplace_back(row, col);
        return true;
      });
      std::vector<std::pair<int, int>> rowPositions;
      for (std::size_t k = 0; k < positions.size(); ++k) {
        const int row = positions[k].first;
        if (k > 0 && positions[k - 1].first == row) continue;
        std::vector<StoredCell> cells;
        book->StoredRow(tab, row, cells);
        for (const StoredCell& cell : cells) {
          rowPositions.emplace_back(row, cell.col);
          const std::string key = KeyOf(cell);
          const std::string text = book->CellTextOn(tab, row, cell.col);
          const auto [known, added] = textOfKey.emplace(key, text);
          if (!added) ++compared;
          EXPECT_EQ(known->second, text) << "sheet " << tab << " row " << row << " col " << cell.col;
        }
      }
      EXPECT_EQ(rowPositions, positions) << "sheet " << tab;
    }
  }
  EXPECT_GT(compared, 100);
}

}  // namespace

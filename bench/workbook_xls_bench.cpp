// How fast a .xls workbook of 10,000 rows x 10 columns is read and exported, beside xlrd
// reading the same file: open + read one column; export = open, insert a column's worth of
// cells in every row, write 10,000 answers, save a copy. Medians of several runs.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "workbook/xls/XlsWorkbook.h"

namespace {

constexpr int kRows = 10000;
constexpr int kCols = 10;
constexpr int kRuns = 5;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <class F>
double MillisOf(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The column as xlrd reads it, timed by Python itself (interpreter start-up excluded).
double XlrdMillis(const std::filesystem::path& path) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys, time, xlrd\n"
      "t = time.perf_counter()\n"
      "b = xlrd.open_workbook(sys.argv[1])\n"
      "s = b.sheet_by_index(0)\n"
      "col = [s.cell_value(r, 0) for r in range(s.nrows)]\n"
      "assert len(col) == " + std::to_string(kRows) + "\n"
      "print((time.perf_counter() - t) * 1000)\" '" + path.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  double millis = -1;
  if (!pipe || std::fscanf(pipe.get(), "%lf", &millis) != 1) std::fprintf(stderr, "xlrd failed\n");
  return millis;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/xls-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path dir = pattern;
  const auto data = dir / "answers.xls";

  const double generate = MillisOf([&] {
    auto book = OpenXls(std::filesystem::path(QV_FIXTURES_DIR) / "empty-string.xls");
    for (int row = 1; row <= kRows; ++row)
      for (int col = 1; col <= kCols; ++col)
        book->SetCellText(row, col, "student " + std::to_string(row) + " answer " + std::to_string(col));
    book->SaveCopy(data);
  });

  std::vector<double> read, exported, xlrd;
  for (int run = 0; run < kRuns; ++run) {
    read.push_back(MillisOf([&] {
      auto book = OpenXls(data);
      std::size_t chars = 0;
      for (int row = 1; row <= book->RowCount(); ++row) chars += book->CellText(row, 1).size();
      if (chars == 0) std::fprintf(stderr, "empty column\n");
    }));
    exported.push_back(MillisOf([&] {
      auto book = OpenXls(data);
      book->InsertCellsShiftRight(1, book->RowCount(), 2, 1);
      for (int row = 1; row <= kRows; ++row) book->SetCellText(row, 2, "Score: 4/5 for " + std::to_string(row));
      book->SaveCopy(dir / ("export" + std::to_string(run) + ".xls"));
    }));
    xlrd.push_back(XlrdMillis(data));
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);

  const double ours = Median(read), theirs = Median(xlrd);
  std::printf("workbook: %d rows x %d columns, %.1f ms to generate\n", kRows, kCols, generate);
  std::printf("open + read one column: %.1f ms (xlrd: %.1f ms, ratio ours/xlrd %.2f)\n", ours, theirs,
              ours / theirs);
  std::printf("export with column insert and %d answers: %.1f ms\n", kRows, Median(exported));
  return 0;
}

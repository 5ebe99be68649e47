// How fast a .xls workbook of 10,000 rows x 10 columns is read and exported, beside xlrd
// reading the same file: open + read every cell of one column as text; export = open,
// insert a column's worth of cells in every row, write 10,000 answers, save a copy checked
// by reading it back, as the program does. Medians of several runs, each side running its
// reads back to back in its own process.
// --quick: 500 rows, 3 runs. --rows N: N rows (at most 65,536, the format's limit), 3 runs.
// --check-phase [--runs R]: the check of an export's copy on its own (see bench/CheckPhase.h).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchArgs.h"
#include "bench/BenchTiming.h"
#include "bench/CheckPhase.h"
#include "workbook/CheckedCopy.h"
#include "workbook/xls/XlsWorkbook.h"

namespace {

constexpr int kCols = 10;

struct Size {
  int rows;
  int runs;
};
constexpr Size kFull{10000, 9};
constexpr Size kQuick{500, 3};

// xlrd doing the same work: open the workbook and read every cell of the first column as
// text, `runs` times in one Python process, each run timed by Python itself (interpreter
// start-up and the import excluded). Empty when xlrd fails.
std::vector<double> XlrdMillis(const std::filesystem::path& path, int rows, int runs) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys, time, xlrd\n"
      "for run in range(" + std::to_string(runs) + "):\n"
      "  t = time.perf_counter()\n"
      "  b = xlrd.open_workbook(sys.argv[1])\n"
      "  s = b.sheet_by_index(0)\n"
      "  chars = sum(len(str(s.cell_value(r, 0))) for r in range(s.nrows))\n"
      "  e = time.perf_counter()\n"
      "  assert s.nrows == " + std::to_string(rows) + " and chars > 0\n"
      "  print((e - t) * 1000)\" '" + path.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<double> millis;
  for (double value; pipe && std::fscanf(pipe.get(), "%lf", &value) == 1;) millis.push_back(value);
  if (millis.size() != static_cast<std::size_t>(runs)) {
    std::fprintf(stderr, "xlrd failed\n");
    millis.clear();
  }
  return millis;
}

}  // namespace

int main(int argc, char** argv) {
  Size size = QuickMode(argc, argv) ? kQuick : kFull;
  for (int k = 1; k + 1 < argc; ++k) {
    if (std::strcmp(argv[k], "--rows") == 0) size = {std::atoi(argv[k + 1]), 3};
  }
  if (size.rows < 1 || size.rows > 65536) return 2;
  const int rows = size.rows, runs = size.runs;
  char pattern[] = "/tmp/xls-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path dir = pattern;
  const auto data = dir / "answers.xls";

  const double generate = MillisOf([&] {
    auto book = OpenXls(std::filesystem::path(QV_FIXTURES_DIR) / "empty-string.xls");
    for (int row = 1; row <= rows; ++row)
      for (int col = 1; col <= kCols; ++col)
        book->SetCellText(row, col, "student " + std::to_string(row) + " answer " + std::to_string(col));
    book->SaveCopy(data);
  });

  const auto edited = [&] {
    auto book = OpenXls(data);
    ExportEdits edits{data, 1, book->RowCount(), 2, 1, {}};
    book->InsertCellsShiftRight(edits.firstRow, edits.lastRow, edits.col, edits.count);
    for (int row = 1; row <= rows; ++row) {
      edits.written.push_back({row, 2, "Score: 4/5 for " + std::to_string(row)});
      book->SetCellText(row, 2, edits.written.back().text);
    }
    return std::make_pair(std::move(book), std::move(edits));
  };
  if (HasFlag(argc, argv, "--check-phase")) {
    PrintCheckPhase(".xls", rows, NumberAfter(argc, argv, "--runs", runs), dir, edited);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
  }

  // Each side opens and reads the same file runs times in a row in its own process.
  std::vector<double> read, exported;
  for (int run = 0; run < runs; ++run) {
    read.push_back(MillisOf([&] {
      auto book = OpenXls(data);
      std::size_t chars = 0;
      for (int row = 1; row <= book->RowCount(); ++row) chars += book->CellText(row, 1).size();
      if (chars == 0) std::fprintf(stderr, "empty column\n");
    }));
  }
  const std::vector<double> xlrd = XlrdMillis(data, rows, runs);
  for (int run = 0; run < runs; ++run) {
    exported.push_back(MillisOf([&] {
      auto [book, edits] = edited();
      SaveCheckedCopy(std::move(book), dir / ("export" + std::to_string(run) + ".xls"), edits);
    }));
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);

  if (xlrd.empty()) return 1;
  const double ours = Median(read), theirs = Median(xlrd);
  std::printf("workbook: %d rows x %d columns, %.1f ms to generate\n", rows, kCols, generate);
  std::printf("open + read one column: %.1f ms (xlrd: %.1f ms, xlrd/ours %.1fx)\n", ours, theirs,
              theirs / ours);
  std::printf("export with column insert and %d answers: %.1f ms\n", rows, Median(exported));
  return 0;
}

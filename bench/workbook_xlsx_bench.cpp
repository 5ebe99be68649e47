// How fast a .xlsx workbook of 10,000 rows x 10 columns is read and exported, beside
// openpyxl doing the same work on the same file in the same run:
//   read   = open the workbook and read one column as text;
//   export = open, insert a column's worth of cells in every used row, write 10,000
//            answers there, save a copy.
// Medians of several runs; Python's times are taken inside Python (start-up excluded).

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "workbook/Workbook.h"

namespace {

constexpr int kRows = 10000;
constexpr int kCols = 10;
constexpr int kRuns = 5;

std::string RunPython(const std::string& script, const std::filesystem::path& dir) {
  const std::filesystem::path file = dir / "bench.py";
  if (FILE* out = std::fopen(file.c_str(), "w")) {
    std::fputs(script.c_str(), out);
    std::fclose(out);
  }
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("/usr/bin/python3 " + file.string()).c_str(), "r"),
                                             pclose);
  std::string output;
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
  return output;
}

// A teacher's sheet: a header row, then names, answers, scores and dates.
void Generate(const std::filesystem::path& path, const std::filesystem::path& dir) {
  RunPython("import openpyxl, datetime\n"
            "wb = openpyxl.Workbook(); ws = wb.active\n"
            "ws.append(['No', 'Name', 'Answer'] + ['Q%d' % k for k in range(4, " + std::to_string(kCols + 1) + ")])\n"
            "for r in range(1, " + std::to_string(kRows) + "):\n"
            "    ws.append([r, 'Student %d' % r, 'The answer of student %d, in a sentence.' % r]"
            " + [r * 0.25 + k for k in range(4, " + std::to_string(kCols) + ")]"
            " + [datetime.date(2024, 1, 1) + datetime.timedelta(days=r % 365)])\n"
            "wb.save('" + path.string() + "')\n",
            dir);
}

struct Figures {
  double read = 0, exportMs = 0;
};

Figures Ours(const std::filesystem::path& source, const std::filesystem::path& dir) {
  std::vector<double> reads, exports;
  for (int run = 0; run < kRuns; ++run) {
    reads.push_back(MillisOf([&] {
      const auto workbook = Workbook::Open(source);
      std::size_t total = 0;
      for (int r = 1; r <= workbook->RowCount(); ++r) total += workbook->CellText(r, 3).size();
      if (total == 0) std::fprintf(stderr, "nothing read\n");
    }));
    const std::filesystem::path copy = dir / ("ours" + std::to_string(run) + ".xlsx");
    exports.push_back(MillisOf([&] {
      const auto workbook = Workbook::Open(source);
      const int rows = workbook->RowCount();
      workbook->InsertCellsShiftRight(1, rows, 4, 1);
      for (int r = 1; r <= rows; ++r) workbook->SetCellText(r, 4, "Score " + std::to_string(r % 10));
      workbook->SaveCopy(copy);
    }));
  }
  return {Median(reads), Median(exports)};
}

Figures Openpyxl(const std::filesystem::path& source, const std::filesystem::path& dir) {
  const std::string output = RunPython(
      "import openpyxl, time, statistics\n"
      "reads, exports = [], []\n"
      "for run in range(" + std::to_string(kRuns) + "):\n"
      "    t = time.perf_counter()\n"
      "    ws = openpyxl.load_workbook('" + source.string() + "').active\n"
      "    col = [ws.cell(r, 3).value for r in range(1, ws.max_row + 1)]\n"
      "    reads.append((time.perf_counter() - t) * 1000)\n"
      "    t = time.perf_counter()\n"
      "    wb = openpyxl.load_workbook('" + source.string() + "'); ws = wb.active\n"
      "    rows = ws.max_row\n"
      "    ws.insert_cols(4)\n"
      "    for r in range(1, rows + 1): ws.cell(r, 4).value = 'Score %d' % (r % 10)\n"
      "    wb.save('" + (dir / "openpyxl.xlsx").string() + "')\n"
      "    exports.append((time.perf_counter() - t) * 1000)\n"
      "print(statistics.median(reads), statistics.median(exports))\n",
      dir);
  Figures figures;
  if (std::sscanf(output.c_str(), "%lf %lf", &figures.read, &figures.exportMs) != 2) {
    std::fprintf(stderr, "openpyxl failed: %s\n", output.c_str());
  }
  return figures;
}

}  // namespace

int main() {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv-xlsx-bench-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path source = dir / "students.xlsx";
  Generate(source, dir);
  const Figures ours = Ours(source, dir);
  const Figures theirs = Openpyxl(source, dir);
  std::printf(".xlsx, %d rows x %d columns (%ju bytes), median of %d runs\n", kRows, kCols,
              static_cast<std::uintmax_t>(std::filesystem::file_size(source)), kRuns);
  std::printf("%-40s %10s %10s %8s\n", "", "ours ms", "openpyxl", "ratio");
  std::printf("%-40s %10.1f %10.1f %7.1fx\n", "open + read one column", ours.read, theirs.read,
              theirs.read / ours.read);
  std::printf("%-40s %10.1f %10.1f %7.1fx\n", "export: insert, write 10,000, save", ours.exportMs,
              theirs.exportMs, theirs.exportMs / ours.exportMs);
  std::filesystem::remove_all(dir);
  return 0;
}

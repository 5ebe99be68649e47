// What reading and exporting a .xlsx workbook costs: a teacher's sheet of 10 columns
// (row numbers, names and answers in the shared strings, scores, dates).
//   read   = open the workbook and read one column as text;
//   export = open, insert a column's worth of cells in every used row, write an answer in
//            every row there, save a copy checked by reading it back, as the program does.
// Time, at 10,000 rows: medians of several runs, beside openpyxl doing the same work in the
// same run (Python's times are taken inside Python, start-up excluded), and beside the
// floor: inflating the sheet and its strings with libzip and counting their '<'.
// Memory, at 100,000 rows: the peak resident memory of a fresh process that opens and reads,
// beside the size of the sheet's and the strings' XML.
//
//   workbook_xlsx_bench                 the figures above
//   workbook_xlsx_bench --quick         the same on 1,000 rows, in seconds
//   workbook_xlsx_bench --full-height   a sheet of all 1,048,576 rows: opened, read and
//                                       exported once each, each in a process of its own
//   workbook_xlsx_bench --check-phase [--rows N] [--runs R]
//                                       the check of an export's copy on its own (see
//                                       bench/CheckPhase.h), on 10,000 rows or N, 7 runs or R
//   workbook_xlsx_bench --hostile       workbooks of hostile shapes (a comment of 1 GB after the
//                                       rows, the same parsed whole, a cell of 300 MB of text,
//                                       ten million cells without positions, 30 million
//                                       elements in extLst, 28.8 million merged ranges, four
//                                       rewritten sheets with a comment of 800 MB each, a number
//                                       format of 1.3 GB, a comment of 1.5 GB in the workbook
//                                       part, the content types or the relationships, 30 and
//                                       67 million empty shared strings, ten million elements
//                                       after a cell's value): the peak memory of opening and
//                                       reading each, and of exporting it, or the error it is
//                                       refused with
//   workbook_xlsx_bench --hostile N     the same for the shapes whose name holds N

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchArgs.h"
#include "bench/BenchTiming.h"
#include "bench/CheckPhase.h"
#include "tests/support/HostileSheets.h"
#include "workbook/CheckedCopy.h"
#include "workbook/Workbook.h"

namespace {

constexpr int kCols = 10;
constexpr int kFullHeight = 1048576;
constexpr const char* kSheetPart = "xl/worksheets/sheet1.xml";
constexpr const char* kStringsPart = "xl/sharedStrings.xml";
constexpr int kReadColumn = 2;  // the names, from the shared strings

// ---- the workbook --------------------------------------------------------------------

std::string ColumnName(int col) { return std::string(1, static_cast<char>('A' + col - 1)); }

struct GeneratedWorkbook {
  std::uint64_t xmlBytes = 0;  // the sheet's and the shared strings' XML
};

// Writes the workbook with libzip: a generator in Python would take minutes at full height.
GeneratedWorkbook Generate(const std::filesystem::path& path, int rows) {
  constexpr int kAnswers = 100;
  std::string strings;
  std::string sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<dimension ref=\"A1:J" + std::to_string(rows) + "\"/><sheetData>";
  const auto addString = [&](const std::string& text) { strings += "<si><t>" + text + "</t></si>"; };
  const char* headers[kCols] = {"No", "Name", "Answer", "Q1", "Q2", "Q3", "Q4", "Q5", "Total", "Date"};
  for (const char* header : headers) addString(header);
  for (int k = 0; k < kAnswers; ++k) addString("Answer " + std::to_string(k) + ": light makes sugar");
  int count = kCols + kAnswers;
  sheet += "<row r=\"1\" spans=\"1:10\">";
  for (int col = 1; col <= kCols; ++col) {
    sheet += "<c r=\"" + ColumnName(col) + "1\" t=\"s\"><v>" + std::to_string(col - 1) + "</v></c>";
  }
  sheet += "</row>";
  for (int row = 2; row <= rows; ++row) {
    const std::string r = std::to_string(row);
    addString("Student " + r);
    sheet += "<row r=\"" + r + "\" spans=\"1:10\">";
    sheet += "<c r=\"A" + r + "\"><v>" + std::to_string(row - 1) + "</v></c>";
    sheet += "<c r=\"B" + r + "\" t=\"s\"><v>" + std::to_string(count++) + "</v></c>";
    sheet += "<c r=\"C" + r + "\" t=\"s\"><v>" + std::to_string(kCols + row % kAnswers) + "</v></c>";
    for (int col = 4; col <= 9; ++col) {
      sheet += "<c r=\"" + ColumnName(col) + r + "\"><v>" + std::to_string((row * col) % 20) + ".25</v></c>";
    }
    sheet += "<c r=\"J" + r + "\" s=\"1\"><v>" + std::to_string(45292 + row % 365) + "</v></c></row>";
  }
  sheet += "</sheetData></worksheet>";
  strings = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
            std::to_string(count) + "\" uniqueCount=\"" + std::to_string(count) + "\">" + strings + "</sst>";

  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string type = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + type + "sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + type + "worksheet+xml\"/>"
       "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" + type + "sharedStrings+xml\"/>"
       "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + type + "styles+xml\"/></Types>"},
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheets>"
       "<sheet name=\"Answers\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
       "<Relationship Id=\"rId2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
       "<Relationship Id=\"rId3\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/></Relationships>"},
      {"xl/styles.xml",
       "<styleSheet xmlns=\"" + main + "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/>"
       "<xf numFmtId=\"14\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>"},
      {kSheetPart, sheet},
      {kStringsPart, strings},
  };
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) {
    std::fprintf(stderr, "cannot create %s\n", path.c_str());
    std::exit(1);
  }
  for (const auto& [name, data] : parts) {
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, 0) : -1;
    if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1) != 0) {
      std::fprintf(stderr, "cannot add %s\n", name.c_str());
      std::exit(1);
    }
  }
  if (zip_close(archive) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return {sheet.size() + strings.size()};
}

// ---- the work measured ---------------------------------------------------------------

std::size_t OpenAndRead(const std::filesystem::path& source) {
  const auto workbook = Workbook::Open(source);
  std::size_t total = 0;
  for (int r = 1; r <= workbook->RowCount(); ++r) total += workbook->CellText(r, kReadColumn).size();
  if (total == 0) std::fprintf(stderr, "nothing read\n");
  return total;
}

// Open, insert a column's worth of cells in every used row, write an answer in every row.
std::pair<std::unique_ptr<Workbook>, ExportEdits> Edited(const std::filesystem::path& source) {
  auto workbook = Workbook::Open(source);
  const int rows = workbook->RowCount();
  ExportEdits edits{source, 1, rows, 4, 1, {}};
  workbook->InsertCellsShiftRight(edits.firstRow, edits.lastRow, edits.col, edits.count);
  for (int r = 1; r <= rows; ++r) {
    edits.written.push_back({r, 4, "Score " + std::to_string(r % 10)});
    workbook->SetCellText(r, 4, edits.written.back().text);
  }
  return {std::move(workbook), std::move(edits)};
}

void Export(const std::filesystem::path& source, const std::filesystem::path& copy) {
  auto [workbook, edits] = Edited(source);
  SaveCheckedCopy(std::move(workbook), copy, edits);
}

// Opening a hostile sheet and reading every cell of its first two columns.
std::string ReadHostile(const std::filesystem::path& source) {
  const auto workbook = Workbook::Open(source);
  std::size_t total = 0;
  for (int r = 1; r <= workbook->RowCount(); ++r) {
    for (int c = 1; c <= std::min(workbook->ColCount(), 2); ++c) total += workbook->CellText(r, c).size();
  }
  return "read " + std::to_string(total) + " bytes of text";
}

// Moving every row's cells from column 2 on one column right, writing ten answers, saving.
std::string ExportHostile(const std::filesystem::path& source, const std::filesystem::path& copy) {
  auto workbook = Workbook::Open(source);
  ExportEdits edits{source, 1, kFullHeight, 2, 1, {}};
  workbook->InsertCellsShiftRight(edits.firstRow, edits.lastRow, edits.col, edits.count);
  for (int r = 1; r <= 10; ++r) {
    edits.written.push_back({r, 2, "Score " + std::to_string(r)});
    workbook->SetCellText(r, 2, edits.written.back().text);
  }
  SaveCheckedCopy(std::move(workbook), copy, edits);
  return "exported " + std::to_string(std::filesystem::file_size(copy)) + " bytes";
}

// The floor any reader pays: inflating the sheet and its strings, and looking at each byte.
std::size_t InflateAndScan(const std::filesystem::path& source) {
  int error = 0;
  std::unique_ptr<zip_t, void (*)(zip_t*)> archive(zip_open(source.c_str(), ZIP_RDONLY, &error),
                                                   [](zip_t* z) { zip_discard(z); });
  std::size_t marks = 0;
  for (const char* part : {kSheetPart, kStringsPart}) {
    zip_stat_t stat;
    if (!archive || zip_stat(archive.get(), part, 0, &stat) != 0) return 0;
    std::string text(static_cast<std::size_t>(stat.size), '\0');
    zip_file_t* file = zip_fopen(archive.get(), part, 0);
    if (!file || zip_fread(file, text.data(), text.size()) != static_cast<zip_int64_t>(text.size())) return 0;
    zip_fclose(file);
    marks += static_cast<std::size_t>(std::count(text.begin(), text.end(), '<'));
  }
  return marks;
}

// ---- a fresh process per memory figure ------------------------------------------------

struct ChildRun {
  bool ok = false;
  double peakMiB = 0;
  double millis = 0;
  std::string output;  // what the child printed after its time
};

// Runs this program again as `--child <what> <source> [<copy>]`: the peak of a fresh process
// holds nothing but the work measured and the program itself.
ChildRun RunChild(const char* what, const std::filesystem::path& source, const std::filesystem::path& copy = {}) {
  std::fflush(stdout);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    dup2(pipeFds[1], STDOUT_FILENO);
    execl("/proc/self/exe", "workbook_xlsx_bench", "--child", what, source.c_str(), copy.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  ChildRun run;
  if (FILE* out = fdopen(pipeFds[0], "r")) {
    run.ok = std::fscanf(out, "%lf", &run.millis) == 1;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out)) run.output += buffer;
    std::fclose(out);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    run.ok = false;
  }
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

int ChildMain(const std::string& what, const std::filesystem::path& source, const std::filesystem::path& copy) {
  try {
    double millis = 0;
    if (what == "read") {
      millis = MillisOf([&] { OpenAndRead(source); });
    } else if (what == "export") {
      millis = MillisOf([&] { Export(source, copy); });
    } else if (what == "hostile-read" || what == "hostile-export") {
      // A refusal is an outcome, told after the time.
      std::string outcome = "opened";
      millis = MillisOf([&] {
        try {
          outcome = what == "hostile-read" ? ReadHostile(source) : ExportHostile(source, copy);
        } catch (const Exception& error) {
          outcome = "refused: " + error.Message();
        }
      });
      std::printf("%f %s\n", millis, outcome.c_str());
      return 0;
    } else if (what == "check") {
      // The copy reads back: the answer in the last row, the cell it moved right of it.
      const auto workbook = Workbook::Open(copy);
      const int rows = workbook->RowCount();
      if (workbook->CellText(rows, 4) != "Score " + std::to_string(rows % 10) ||
          workbook->CellText(rows, kReadColumn) != "Student " + std::to_string(rows)) {
        std::fprintf(stderr, "the exported copy does not read back\n");
        return 1;
      }
    }
    std::printf("%f\n", millis);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", what.c_str(), error.what());
    return 1;
  }
}

// ---- the runs --------------------------------------------------------------------------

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

struct Figures {
  double read = 0, exportMs = 0;
};

Figures Openpyxl(const std::filesystem::path& source, const std::filesystem::path& dir, int runs) {
  const std::string output = RunPython(
      "import openpyxl, time, statistics, warnings\n"
      "warnings.simplefilter('ignore')\n"
      "reads, exports = [], []\n"
      "for run in range(" + std::to_string(runs) + "):\n"
      "    t = time.perf_counter()\n"
      "    ws = openpyxl.load_workbook('" + source.string() + "').active\n"
      "    col = [ws.cell(r, " + std::to_string(kReadColumn) + ").value for r in range(1, ws.max_row + 1)]\n"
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

bool TimeRuns(const std::filesystem::path& dir, int rows, int runs) {
  const std::filesystem::path source = dir / "timed.xlsx";
  Generate(source, rows);
  std::vector<double> reads, exports, floors, overFloor;
  for (int run = 0; run < runs; ++run) {
    floors.push_back(MillisOf([&] { InflateAndScan(source); }));
    reads.push_back(MillisOf([&] { OpenAndRead(source); }));
    overFloor.push_back(reads.back() / floors.back());  // paired: both saw the same load
    exports.push_back(MillisOf([&] { Export(source, dir / ("ours" + std::to_string(run) + ".xlsx")); }));
  }
  const Figures ours{Median(reads), Median(exports)};
  const double floor = Median(floors);
  const Figures theirs = Openpyxl(source, dir, runs);
  std::printf(".xlsx, %d rows x %d columns (%ju bytes), median of %d runs\n", rows, kCols,
              static_cast<std::uintmax_t>(std::filesystem::file_size(source)), runs);
  std::printf("%-40s %10s %10s %9s\n", "", "ours ms", "openpyxl", "ratio");
  std::printf("%-40s %10.1f %10.1f %8.1fx\n", "open + read one column", ours.read, theirs.read,
              theirs.read / ours.read);
  std::printf("%-40s %10.1f %10.1f %8.1fx\n", "export: insert, write every row, save", ours.exportMs,
              theirs.exportMs, theirs.exportMs / ours.exportMs);
  std::printf("%-40s %10.1f %10s %9s\n", "floor: inflate sheet + strings, scan", floor, "", "");
  std::printf("time ratio: open + read / floor = %.2fx (median of the runs' ratios)\n", Median(overFloor));
  return theirs.read > 0;
}

bool MemoryRun(const std::filesystem::path& dir, int rows, bool withExport) {
  const std::filesystem::path source = dir / "memory.xlsx";
  const GeneratedWorkbook generated = Generate(source, rows);
  const double xmlMiB = static_cast<double>(generated.xmlBytes) / (1024.0 * 1024.0);
  std::printf(".xlsx, %d rows x %d columns (%ju bytes; %.1f MiB of sheet and string XML), one process per run\n",
              rows, kCols, static_cast<std::uintmax_t>(std::filesystem::file_size(source)), xmlMiB);
  const ChildRun read = RunChild("read", source);
  if (!read.ok) {
    std::printf("open + read one column FAILED\n");
    return false;
  }
  std::printf("open + read one column: %.1f ms, peak %.1f MiB\n", read.millis, read.peakMiB);
  std::printf("memory ratio: peak of open + read / XML = %.2fx\n", read.peakMiB / xmlMiB);
  if (!withExport) return true;
  const std::filesystem::path copy = dir / "memory2.xlsx";
  const ChildRun exported = RunChild("export", source, copy);
  const bool readsBack = exported.ok && RunChild("check", source, copy).ok;
  if (!exported.ok || !readsBack) {
    std::printf("export FAILED%s\n", exported.ok ? " to read back" : "");
    return false;
  }
  std::printf("export (insert, write every row, save): %.1f ms, peak %.1f MiB (%.2fx the XML); "
              "the copy reads back\n",
              exported.millis, exported.peakMiB, exported.peakMiB / xmlMiB);
  return true;
}

bool HostileRuns(const std::filesystem::path& dir, const std::string& only) {
  struct Case {
    HostileShape shape;
    std::uint64_t size;
  };
  const Case cases[] = {{HostileShape::CommentAfterRows, 1ull << 30},
                        {HostileShape::CommentWithDoctype, 1ull << 30},
                        {HostileShape::LongCellText, 300ull << 20},
                        {HostileShape::CellsWithoutPositions, 10'000'000},
                        {HostileShape::ExtensionsAfterRows, 30'000'000},
                        {HostileShape::MergedRanges, 28'800'000},
                        {HostileShape::RewrittenSheetsWithComments, 800'000'000},
                        {HostileShape::LongFormatCode, 1'300'000'000},
                        {HostileShape::CommentInWorkbookPart, 1'500'000'000},
                        {HostileShape::CommentInContentTypes, 1'500'000'000},
                        {HostileShape::CommentInRelationships, 1'500'000'000},
                        {HostileShape::EmptySharedStrings, 30'000'000},
                        {HostileShape::EmptySharedStrings, 67'000'000},
                        {HostileShape::ElementsAfterAValue, 10'000'000}};
  bool ok = true;
  for (const Case& c : cases) {
    if (std::string(ShapeName(c.shape)).find(only) == std::string::npos) continue;
    const std::filesystem::path source = dir / "hostile.xlsx", copy = dir / "hostile2.xlsx";
    WriteHostileWorkbook(source, c.shape, c.size);
    std::printf("%s, %ju (%ju bytes as a file)\n", ShapeName(c.shape), static_cast<std::uintmax_t>(c.size),
                static_cast<std::uintmax_t>(std::filesystem::file_size(source)));
    for (const char* what : {"hostile-read", "hostile-export"}) {
      const ChildRun run = RunChild(what, source, copy);
      std::printf("  %-7s peak %7.1f MiB, %8.1f ms: %s", what + 8, run.peakMiB, run.millis,
                  run.ok ? run.output.c_str() + 1 : "FAILED (crashed)\n");
      ok = ok && run.ok;
      std::error_code ignored;
      std::filesystem::remove(copy, ignored);
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
    return ChildMain(argv[2], argv[3], argc >= 5 ? argv[4] : "");
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv-xlsx-bench-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  bool ok = true;
  if (HasFlag(argc, argv, "--check-phase")) {
    const int rows = NumberAfter(argc, argv, "--rows", 10000);
    const std::filesystem::path source = dir / "check.xlsx";
    Generate(source, rows);
    PrintCheckPhase(".xlsx", rows, NumberAfter(argc, argv, "--runs", 7), dir, [&] { return Edited(source); });
  } else if (HasFlag(argc, argv, "--hostile")) {
    const int at = static_cast<int>(std::find_if(argv, argv + argc, [](const char* a) { return std::strcmp(a, "--hostile") == 0; }) - argv);
    ok = HostileRuns(dir, at + 1 < argc ? argv[at + 1] : "");
  } else if (HasFlag(argc, argv, "--full-height")) {
    ok = MemoryRun(dir, kFullHeight, true);
  } else if (QuickMode(argc, argv)) {
    ok = TimeRuns(dir, 1000, 3) && MemoryRun(dir, 1000, true);
  } else {
    ok = TimeRuns(dir, 10000, 9) && MemoryRun(dir, 100000, true);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return ok ? 0 : 1;
}

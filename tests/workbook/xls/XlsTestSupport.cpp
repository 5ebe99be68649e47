#include "XlsTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "workbook/xls/ByteIo.h"
#include "workbook/xls/CompoundFile.h"

namespace xlstest {

std::filesystem::path Fixture(const std::string& name) {
  return std::filesystem::path(QV_FIXTURES_DIR) / name;
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "xls-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

std::string WorkbookStream(const std::filesystem::path& path) {
  const xls::CompoundEntry root = xls::ReadCompoundFile(ReadBytes(path));
  return root.Child("Workbook")->data;
}

void WriteWithStream(const std::filesystem::path& source, const std::filesystem::path& target,
                     const std::function<void(std::string&)>& edit) {
  const xls::CompoundEntry root = xls::ReadCompoundFile(ReadBytes(source));
  const xls::CompoundEntry* entry = root.Child("Workbook");
  std::string stream = entry->data;
  edit(stream);
  WriteBytes(target, xls::WriteCompoundFile(root, entry, stream));
}

std::string RecordBytes(uint16_t type, const std::string& body) {
  std::string out;
  xls::AppendRecord(out, type, body);
  return out;
}

void AppendToLastSheet(std::string& stream, const std::string& records) {
  const xls::StreamLayout layout = xls::SplitStream(stream);
  const xls::SubstreamSpan& last = layout.substreams.back();
  stream.insert(last.offset + last.length - 4, records);
}

namespace {

void CollectStreams(const xls::CompoundEntry& entry, const std::string& prefix,
                    std::map<std::string, std::string>& out) {
  for (const xls::CompoundEntry& child : entry.children) {
    const std::string path = prefix + "/" + child.name;
    if (child.isStorage)
      CollectStreams(child, path, out);
    else if (path != "/Workbook")
      out[path] = child.data;
  }
}

std::string Run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("popen failed");
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
  const int status = pclose(pipe.release());
  if (status != 0) throw std::runtime_error("xlrd failed: " + out);
  return out;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string XlrdCommand(const std::filesystem::path& path, int sheetIndex, const std::string& body) {
  return "/usr/bin/python3 -c \"import sys, xlrd\n"
         "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
         "s = b.sheet_by_index(int(sys.argv[2]))\n" + body + "\" '" + path.string() + "' " +
         std::to_string(sheetIndex) + " 2>&1";
}

}  // namespace

std::vector<std::string> StreamPositionFaults(const std::string& stream) {
  using xls::Get16;
  using xls::Get32;
  std::vector<std::string> faults;
  auto typeAt = [&](std::size_t pos) { return pos + 4 <= stream.size() ? Get16(stream, pos) : 0; };
  auto isCell = [](uint16_t type) {
    for (uint16_t cell : {xls::rt::kBlank, xls::rt::kMulBlank, xls::rt::kRk, xls::rt::kMulRk,
                          xls::rt::kNumber, xls::rt::kLabelSst, xls::rt::kLabel, xls::rt::kBoolErr,
                          xls::rt::kFormula, xls::rt::kRString})
      if (type == cell) return true;
    return false;
  };
  const xls::StreamLayout layout = xls::SplitStream(stream);
  for (const auto& record : xls::ParseRecords(std::string_view(stream).substr(0, layout.substreams[0].length)))
    if (record.type == xls::rt::kBoundSheet && typeAt(Get32(record.data, 0)) != xls::rt::kBof)
      faults.push_back("BOUNDSHEET points at no BOF");
  for (std::size_t s = 1; s < layout.substreams.size(); ++s) {
    const auto& span = layout.substreams[s];
    for (std::size_t pos = span.offset; pos < span.offset + span.length; pos += 4 + Get16(stream, pos + 2)) {
      if (Get16(stream, pos) != xls::rt::kIndex) continue;
      const std::size_t end = pos + 4 + Get16(stream, pos + 2);
      for (std::size_t at = pos + 20; at + 4 <= end; at += 4) {
        const std::size_t dbCell = Get32(stream, at);
        if (typeAt(dbCell) != xls::rt::kDbCell) {
          faults.push_back("INDEX points at no DBCELL");
          continue;
        }
        const std::size_t firstRow = dbCell - Get32(stream, dbCell + 4);
        if (typeAt(firstRow) != xls::rt::kRow) faults.push_back("DBCELL points at no ROW");
        std::size_t cellAt = firstRow + 4 + Get16(stream, firstRow + 2);
        for (std::size_t k = dbCell + 8; k + 2 <= dbCell + 4 + Get16(stream, dbCell + 2); k += 2) {
          cellAt += Get16(stream, k);
          if (!isCell(typeAt(cellAt)) && typeAt(cellAt) != xls::rt::kDbCell &&
              typeAt(cellAt) != xls::rt::kRow)
            faults.push_back("DBCELL offset points at no cell");
        }
      }
      break;
    }
  }
  return faults;
}

std::map<std::string, std::string> OtherStreams(const std::filesystem::path& path) {
  std::map<std::string, std::string> out;
  CollectStreams(xls::ReadCompoundFile(ReadBytes(path)), "", out);
  return out;
}

Grid XlrdGrid(const std::filesystem::path& path, int sheetIndex) {
  const std::string out = Run(XlrdCommand(path, sheetIndex,
      "for r in range(s.nrows):\n"
      "  for c in range(s.ncols):\n"
      "    x = s.cell(r, c)\n"
      "    if x.ctype == 0: continue\n"
      "    v = x.value if x.ctype == 1 else repr(x.value)\n"
      "    print(r, c, (str(x.ctype) + ':' + v).encode('utf-8').hex())\n"));
  Grid grid;
  std::istringstream lines(out);
  int row, col;
  std::string hex;
  while (lines >> row >> col >> hex) grid[{row, col}] = FromHex(hex);
  return grid;
}

std::vector<std::string> XlrdMerged(const std::filesystem::path& path, int sheetIndex) {
  const std::string out = Run(XlrdCommand(path, sheetIndex,
      "for m in sorted(s.merged_cells): print('%d,%d,%d,%d' % m)\n"));
  std::vector<std::string> ranges;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) ranges.push_back(line);
  return ranges;
}

}  // namespace xlstest

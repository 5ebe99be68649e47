#include "XlsxTestSupport.h"

#include <zip.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

std::filesystem::path Fixture(const std::string& name) {
  return std::filesystem::path(QV_FIXTURES_DIR) / name;
}

ScratchDir::ScratchDir() {
  std::random_device random;
  FPath = std::filesystem::temp_directory_path() /
          ("qv-xlsx-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(FPath);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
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

namespace {

struct ArchiveClose {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveClose>;

Archive OpenForReading(const std::filesystem::path& path) {
  int error = 0;
  Archive archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
  if (!archive) throw std::runtime_error("cannot open zip " + path.string());
  return archive;
}

ZipEntries ReadEntries(const std::filesystem::path& path, zip_flags_t flags) {
  Archive archive = OpenForReading(path);
  ZipEntries entries;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t k = 0; k < count; ++k) {
    const auto index = static_cast<zip_uint64_t>(k);
    zip_stat_t stat;
    zip_stat_index(archive.get(), index, 0, &stat);
    const std::uint64_t size = (flags & ZIP_FL_COMPRESSED) ? stat.comp_size : stat.size;
    std::string data(size, '\0');
    zip_file_t* file = zip_fopen_index(archive.get(), index, flags);
    if (!file) throw std::runtime_error("cannot read entry " + std::string(stat.name));
    const zip_int64_t got = zip_fread(file, data.data(), data.size());
    zip_fclose(file);
    if (got != static_cast<zip_int64_t>(data.size())) throw std::runtime_error("short entry");
    entries.emplace_back(stat.name, std::move(data));
  }
  return entries;
}

}  // namespace

ZipEntries ReadZip(const std::filesystem::path& path) { return ReadEntries(path, 0); }
ZipEntries ReadZipRaw(const std::filesystem::path& path) {
  return ReadEntries(path, ZIP_FL_COMPRESSED);
}

std::string ZipEntry(const std::filesystem::path& path, const std::string& name) {
  for (auto& [entryName, data] : ReadZip(path)) {
    if (entryName == name) return data;
  }
  throw std::runtime_error("no entry " + name + " in " + path.string());
}

void WriteZip(const std::filesystem::path& path, const ZipEntries& entries) {
  int error = 0;
  Archive archive(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!archive) throw std::runtime_error("cannot create zip " + path.string());
  for (const auto& [name, data] : entries) {
    zip_source_t* source = zip_source_buffer(archive.get(), data.data(), data.size(), 0);
    if (zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(source);
      throw std::runtime_error("cannot add " + name);
    }
  }
  if (zip_close(archive.get()) != 0) throw std::runtime_error("cannot write zip");
  archive.release();
}

ZipEntries MinimalWorkbook(const std::string& sheetData, const std::string& afterSheetData,
                           const std::vector<std::string>& sharedStrings) {
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" + ns + "\">";
  for (const std::string& s : sharedStrings) sst += "<si><t>" + s + "</t></si>";
  sst += "</sst>";
  return {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
       "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
       "</Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
       "</Relationships>"},
      {"xl/workbook.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel +
           "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
       "<Relationship Id=\"rId2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
       "</Relationships>"},
      {"xl/worksheets/sheet1.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + ns + "\" xmlns:r=\"" + rel +
           "\"><sheetData>" + sheetData + "</sheetData>" + afterSheetData + "</worksheet>"},
      {"xl/sharedStrings.xml", sst},
  };
}

std::string RunPython(const std::string& script) {
  ScratchDir dir;
  const std::filesystem::path file = dir / "check.py";
  WriteBytes(file, script);
  const std::string command = "/usr/bin/python3 " + file.string() + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run python3");
  std::string out;
  char buffer[4096];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, got);
  return out;
}

/*
 * Test helpers for building and inspecting XLSX packages, held as ordered (name, data) entries of
 * a zip archive. ReadZip, ReadZipRaw and WriteZip move entries between disk and memory through
 * libzip. MinimalWorkbook builds a one-sheet package; AddSheet, AddPart, AddRelationship and
 * InsertBefore then patch it by splicing text before known closing tags. NotesWorkbook adds legacy
 * comments, their VML boxes and threaded comments. Export runs an edit through Workbook and
 * SaveCheckedCopy, and OpenpyxlWorkbook builds a package with an openpyxl script.
 */
#include "XlsxTestSupport.h"

#include "workbook/CheckedCopy.h"
#include "workbook/Workbook.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// Deleter that discards the archive and any pending changes, so an archive dropped on an exception
// never writes a partial file.
struct ArchiveClose {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveClose>;

// Throws with only the path; the libzip error code is not reported.
Archive OpenForReading(const std::filesystem::path& path) {
  int error = 0;
  Archive archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
  if (!archive) throw std::runtime_error("cannot open zip " + path.string());
  return archive;
}

// Reads every entry in archive index order. With flags 0 the data is decompressed; with
// ZIP_FL_COMPRESSED it is the raw stored bytes, so the buffer is sized from comp_size instead of
// size.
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
    // A read shorter than the stat size throws instead of returning a truncated entry.
    if (got != static_cast<zip_int64_t>(data.size())) throw std::runtime_error("short entry");
    entries.emplace_back(stat.name, std::move(data));
  }
  return entries;
}

}  // namespace

// Entry contents as they decompress.
ZipEntries ReadZip(const std::filesystem::path& path) { return ReadEntries(path, 0); }
// Entry bytes exactly as stored, before decompression.
ZipEntries ReadZipRaw(const std::filesystem::path& path) {
  return ReadEntries(path, ZIP_FL_COMPRESSED);
}

// Decompresses the whole archive on each call and returns the first entry with a matching name;
// throws if there is none.
std::string ZipEntry(const std::filesystem::path& path, const std::string& name) {
  for (auto& [entryName, data] : ReadZip(path)) {
    if (entryName == name) return data;
  }
  throw std::runtime_error("no entry " + name + " in " + path.string());
}

// ZIP_TRUNCATE replaces any existing file. Nothing reaches disk until zip_close succeeds.
void WriteZip(const std::filesystem::path& path, const ZipEntries& entries) {
  int error = 0;
  Archive archive(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!archive) throw std::runtime_error("cannot create zip " + path.string());
  for (const auto& [name, data] : entries) {
    // The buffer source does not take ownership (freep 0), so each entry's data must stay alive
    // until zip_close; the caller's const reference keeps it alive for the whole call.
    zip_source_t* source = zip_source_buffer(archive.get(), data.data(), data.size(), 0);
    // On failure, such as a duplicate name, the source has not passed to the archive and must be
    // freed here.
    if (zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(source);
      throw std::runtime_error("cannot add " + name);
    }
  }
  // A failed close leaves the archive open, and the deleter then discards it while the exception
  // unwinds.
  if (zip_close(archive.get()) != 0) throw std::runtime_error("cannot write zip");
  // A successful zip_close frees the archive, so ownership is released to keep the deleter from
  // discarding a freed pointer.
  archive.release();
}

// Numbers the new sheet one past the count of entries whose names begin with
// "xl/worksheets/sheet"; the sheet rels part under "_rels/" does not match. On a MinimalWorkbook
// this gives sheet2.xml, sheetId 2 and id rIdSheet2, which cannot clash with the rId1/rId2 ids
// already in the workbook rels.
void AddSheet(ZipEntries& entries, const std::string& name, const std::string& xml) {
  const std::string number = std::to_string(
      1 + std::count_if(entries.begin(), entries.end(),
                        [](const auto& entry) { return entry.first.starts_with("xl/worksheets/sheet"); }));
  const std::string id = "rIdSheet" + number;
  InsertBefore(entries, "xl/workbook.xml", "</sheets>",
               "<sheet name=\"" + name + "\" sheetId=\"" + number + "\" r:id=\"" + id + "\"/>");
  AddPart(entries, "xl/worksheets/sheet" + number + ".xml",
          "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml", xml);
  AddRelationship(entries, "xl/workbook.xml", id,
                  "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
                  "worksheets/sheet" + number + ".xml");
}

// sheetData goes inside <sheetData>, and afterSheetData follows it inside <worksheet>, for
// elements such as hyperlinks or legacyDrawing. Each shared string is inserted verbatim as <t>
// text, and its vector index is its shared-string index.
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

namespace {

// One-based row and column of an A1-style reference.
struct NoteCell {
  int row = 0, col = 0;  // from 1
};

// Uppercase letters form a bijective base-26 column, followed by a decimal row. For example,
// "AB12" gives col 1*26+2 = 28 and row 12. With no digits after the letters, std::stoi throws.
NoteCell ParseNoteCell(const std::string& name) {
  NoteCell cell;
  std::size_t k = 0;
  for (; k < name.size() && name[k] >= 'A' && name[k] <= 'Z'; ++k) cell.col = cell.col * 26 + (name[k] - 'A' + 1);
  cell.row = std::stoi(name.substr(k));
  return cell;
}

}  // namespace

// Builds a sheet with rows 1 to 9, where A holds r and C holds r followed by "0" (row 3: A3=3,
// C3=30). links[k] becomes an in-workbook hyperlink on A(k+1), and each reference in notes gets a
// legacy comment, a VML box and a threaded comment.
ZipEntries NotesWorkbook(const std::vector<std::string>& notes, const std::vector<std::string>& links) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::string sheetData;
  for (int r = 1; r <= 9; ++r) {
    const std::string row = std::to_string(r);
    sheetData += "<row r=\"" + row + "\"><c r=\"A" + row + "\"><v>" + row + "</v></c><c r=\"C" + row +
                 "\"><v>" + row + "0</v></c></row>";
  }
  std::string hyperlinks;
  for (std::size_t k = 0; k < links.size(); ++k) {
    hyperlinks += "<hyperlink ref=\"A" + std::to_string(k + 1) + "\" location=\"" + links[k] + "\"/>";
  }
  ZipEntries entries = MinimalWorkbook(
      sheetData, (hyperlinks.empty() ? "" : "<hyperlinks>" + hyperlinks + "</hyperlinks>") +
                     "<legacyDrawing r:id=\"rId2\"/>");
  InsertBefore(entries, "[Content_Types].xml", "</Types>",
               "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
               "<Override PartName=\"/xl/comments1.xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.comments+xml\"/>"
               "<Override PartName=\"/xl/threadedComments/threadedComment1.xml\" "
               "ContentType=\"application/vnd.ms-excel.threadedcomments+xml\"/>");
  entries.emplace_back(
      "xl/worksheets/_rels/sheet1.xml.rels",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" + rel + "/comments\" Target=\"../comments1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"" + rel + "/vmlDrawing\" Target=\"../drawings/vmlDrawing1.vml\"/>"
      "<Relationship Id=\"rId3\" Type=\"http://schemas.microsoft.com/office/2017/10/relationships/"
      "threadedComment\" Target=\"../threadedComments/threadedComment1.xml\"/></Relationships>");

  // The three parts are built in step, so the k-th comment, threaded comment and shape all
  // describe notes[k].
  std::string comments, threaded, boxes;
  for (std::size_t k = 0; k < notes.size(); ++k) {
    const std::string& ref = notes[k];
    const NoteCell cell = ParseNoteCell(ref);
    // authorId 0 refers to the single author listed in comments1.xml.
    comments += "<comment ref=\"" + ref + "\" authorId=\"0\"><text><t>note on " + ref + "</t></text></comment>";
    threaded += "<threadedComment ref=\"" + ref + "\" personId=\"{0}\" id=\"{" + std::to_string(k) +
                "}\"><text>note on " + ref + "</text></threadedComment>";
    const auto n = [](int value) { return std::to_string(value); };
    // Shape ids start at _x0000_s1025 and rise by one per note. The anchor's column and row values
    // and x:Row/x:Column are zero-based. For "C5" (col 3, row 5) the anchor is "3, 15, 4, 2, 5,
    // 15, 8, 16", with Row 4 and Column 2.
    boxes += "<v:shape id=\"_x0000_s" + n(1025 + static_cast<int>(k)) +
             "\" type=\"#_x0000_t202\" style='position:absolute;visibility:hidden'>"
             "<v:textbox><div style='text-align:left'></div></v:textbox>"
             "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:Anchor>\n    " + n(cell.col) + ", 15, " +
             n(cell.row - 1) + ", 2, " + n(cell.col + 2) + ", 15, " + n(cell.row + 3) +
             ", 16</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>" + n(cell.row - 1) + "</x:Row><x:Column>" +
             n(cell.col - 1) + "</x:Column></x:ClientData></v:shape>";
  }
  entries.emplace_back("xl/comments1.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><comments xmlns=\"http://schemas."
                       "openxmlformats.org/spreadsheetml/2006/main\"><authors><author>Teacher</author>"
                       "</authors><commentList>" + comments + "</commentList></comments>");
  entries.emplace_back("xl/drawings/vmlDrawing1.vml",
                       "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:"
                       "office:office\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\n <v:shapetype "
                       "id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\"/>" + boxes + "</xml>");
  entries.emplace_back("xl/threadedComments/threadedComment1.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ThreadedComments xmlns=\"http://"
                       "schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\">" + threaded +
                       "</ThreadedComments>");
  return entries;
}

// Splices text before the first occurrence of the marker in every entry with that name. A missing
// entry is a silent no-op. A missing marker makes find return npos, and std::string::insert then
// throws std::out_of_range.
void InsertBefore(ZipEntries& entries, const std::string& entry, const std::string& before,
                  const std::string& text) {
  for (auto& [name, data] : entries) {
    if (name == entry) data.insert(data.find(before), text);
  }
}

// The content-type PartName needs a leading slash, while the zip entry name has none.
void AddPart(ZipEntries& entries, const std::string& name, const std::string& contentType,
             const std::string& xml) {
  InsertBefore(entries, "[Content_Types].xml", "</Types>",
               "<Override PartName=\"/" + name + "\" ContentType=\"" + contentType + "\"/>");
  entries.emplace_back(name, xml);
}

// Derives the rels part name from the source part: "xl/workbook.xml" becomes
// "xl/_rels/workbook.xml.rels". A name with no slash gives npos+1 = 0, so it becomes
// "_rels/<name>.rels".
void AddRelationship(ZipEntries& entries, const std::string& sourcePart, const std::string& id,
                     const std::string& type, const std::string& target) {
  const std::size_t slash = sourcePart.rfind('/');
  const std::string relsPart = sourcePart.substr(0, slash + 1) + "_rels/" + sourcePart.substr(slash + 1) + ".rels";
  const bool present = std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first == relsPart; });
  // An empty rels part is created when needed. It needs no content-type entry, because the
  // package's Default for the rels extension covers it.
  if (!present) {
    entries.emplace_back(relsPart,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"></Relationships>");
  }
  InsertBefore(entries, relsPart, "</Relationships>",
               "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>");
}

// Cell text written for a row, which tests can recompute to check exported values.
std::string Answer(int row) { return "answer " + std::to_string(row); }

// The row count is read before any insertion. With insert set, one cell per row from 1 to rows is
// shifted right at col. Each row's Answer is then written at col, and both steps are recorded in
// edits so SaveCheckedCopy can check the copy against them. The workbook is moved into
// SaveCheckedCopy, and the copy path is returned.
std::filesystem::path Export(const std::filesystem::path& source, const std::filesystem::path& copy,
                             int col, bool insert) {
  auto workbook = Workbook::Open(source);
  const int rows = workbook->RowCount();
  ExportEdits edits;
  edits.source = source;
  if (insert) {
    edits.firstRow = 1, edits.lastRow = rows, edits.col = col, edits.count = 1;
    workbook->InsertCellsShiftRight(edits.firstRow, edits.lastRow, edits.col, edits.count);
  }
  for (int r = 1; r <= rows; ++r) {
    workbook->SetCellText(r, col, Answer(r));
    edits.written.push_back({r, col, Answer(r)});
  }
  SaveCheckedCopy(std::move(workbook), copy, edits);
  return copy;
}

// The script runs after a prelude that imports openpyxl and binds out to the target path, so it
// must save to out. The file is read before dir leaves scope. If no file appears, the error
// includes the script's output.
ZipEntries OpenpyxlWorkbook(const std::string& script) {
  ScratchDir dir;
  const std::filesystem::path out = dir / "made.xlsx";
  const std::string output = RunPython("import openpyxl\nout = '" + out.string() + "'\n" + script);
  if (!std::filesystem::exists(out)) throw std::runtime_error("openpyxl wrote no workbook: " + output);
  return ReadZip(out);
}

/*
 * Builds test workbooks as zip archives whose parts are described as runs of repeated text, so a
 * part gigabytes long is produced piece by piece while libzip deflates it. WriteHostileWorkbook
 * picks a sheet and the pieces around it for the shape. WorkbookParts wraps them in the package
 * parts a workbook needs: content types, package and workbook relationships, and the workbook
 * part. WriteStreamedZip then hands each part to libzip through a PieceReader callback. Each
 * PieceReader is owned by its zip source and deletes itself when libzip frees that source.
 */
#include "tests/support/HostileSheets.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// A zip source that produces a part's pieces in order.
class PieceReader {
 public:
  // FSize is the part's full length, each piece's text length times its repeat count, so STAT can
  // report it before anything is read; for example {"ab", 3} and {"c", 1} give 7.
  explicit PieceReader(StreamedPart pieces) : FPieces(std::move(pieces)) {
    for (const RepeatedText& piece : FPieces) FSize += piece.text.size() * piece.times;
  }

  static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* self = static_cast<PieceReader*>(state);
    switch (command) {
      case ZIP_SOURCE_OPEN:
        // Resetting the cursor on OPEN makes a reopened source start again from the first byte.
        self->FPiece = 0, self->FTime = 0, self->FOffset = 0;
        return 0;
      case ZIP_SOURCE_READ:
        return static_cast<zip_int64_t>(self->Read(static_cast<char*>(data), length));
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = self->FSize;
        stat->valid |= ZIP_STAT_SIZE;
        // Returning the struct's size tells libzip the stat was filled in, with only the size
        // marked valid.
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->FError, data, length);
      case ZIP_SOURCE_FREE:
        // FREE is the last command libzip sends to a source, so the reader deletes itself here;
        // this is why WriteStreamedZip allocates it with new and never deletes it.
        delete self;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        // Only the readable command set is advertised; any other command lands in default and
        // fails with ZIP_ER_OPNOTSUPP.
        return ZIP_SOURCE_SUPPORTS_READABLE;
      default:
        zip_error_set(&self->FError, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

 private:
  // Resumes at the cursor (FPiece = piece index, FTime = copies of it already written, FOffset =
  // position inside the current copy) and fills up to `length` bytes. It returns fewer only once
  // every piece is used up, and 0 then tells libzip the data has ended.
  std::size_t Read(char* out, std::uint64_t length) {
    std::size_t filled = 0;
    while (filled < length && FPiece < FPieces.size()) {
      const RepeatedText& piece = FPieces[FPiece];
      // A piece whose repeats are done, or whose text is empty, is skipped. Empty text would never
      // advance FOffset and would loop forever, and times 0 is skipped at once.
      if (FTime >= piece.times || piece.text.empty()) {
        ++FPiece, FTime = 0, FOffset = 0;
        continue;
      }
      // n is bounded by the room left in `out` and by what remains of the current copy; for
      // example, 5 bytes of room with "abc" at offset 1 gives n = 2.
      const std::size_t n = std::min<std::uint64_t>(length - filled, piece.text.size() - FOffset);
      std::memcpy(out + filled, piece.text.data() + FOffset, n);
      filled += n;
      FOffset += n;
      // A finished copy starts the next repetition at offset 0.
      if (FOffset == piece.text.size()) ++FTime, FOffset = 0;
    }
    return filled;
  }

  StreamedPart FPieces;
  std::uint64_t FSize = 0;
  std::size_t FPiece = 0;
  std::uint64_t FTime = 0;
  std::size_t FOffset = 0;
  // Holds the error set by an unsupported command, for ZIP_SOURCE_ERROR to hand back.
  zip_error_t FError{};
};

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// What a shape puts into the parts around its sheets (each piece inside the part's root,
// after what it holds), and the parts it adds.
struct Surroundings {
  StreamedPart contentTypes, relationships, workbook;
  std::vector<StreamedPart> moreSheets;
  std::optional<StreamedPart> sharedStrings, styles;
};

// Concatenates the parts' pieces in order, so the texts follow one another as written.
StreamedPart Joined(std::initializer_list<StreamedPart> parts) {
  StreamedPart joined;
  for (const StreamedPart& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// The main sheet becomes sheet1.xml and each of moreSheets the next number, with relationship id
// and sheetId matching. addPart adds an override and a relationship for every part, keeping the
// content types and the workbook's relationships in step. Each of the shape's pieces goes just
// before its part's closing tag.
std::vector<std::pair<std::string, StreamedPart>> WorkbookParts(StreamedPart sheet, Surroundings around = {}) {
  const std::string type = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  const std::string packageRels = "http://schemas.openxmlformats.org/package/2006/relationships";
  std::string overrides, relationships, sheets;
  const auto addPart = [&](const std::string& id, const std::string& kind, const std::string& target,
                           const std::string& contentType) {
    overrides += "<Override PartName=\"/xl/" + target + "\" ContentType=\"" + type + contentType + "+xml\"/>";
    relationships += "<Relationship Id=\"" + id + "\" Type=\"" + kRelationships + "/" + kind + "\" Target=\"" +
                     target + "\"/>";
  };
  std::vector<std::pair<std::string, StreamedPart>> parts;
  // The loop runs moreSheets.size() + 1 times; k == 0 is the main sheet, so one extra sheet gives
  // sheet1 and sheet2 with rId1 and rId2.
  for (std::size_t k = 0; k <= around.moreSheets.size(); ++k) {
    const std::string n = std::to_string(k + 1);
    addPart("rId" + n, "worksheet", "worksheets/sheet" + n + ".xml", "worksheet");
    sheets += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    parts.push_back({"xl/worksheets/sheet" + n + ".xml", k == 0 ? std::move(sheet) : std::move(around.moreSheets[k - 1])});
  }
  // Shared strings and styles are listed only when the shape supplies them, so the package names
  // only parts it contains.
  if (around.sharedStrings) {
    addPart("rIdStrings", "sharedStrings", "sharedStrings.xml", "sharedStrings");
    parts.push_back({"xl/sharedStrings.xml", std::move(*around.sharedStrings)});
  }
  if (around.styles) {
    addPart("rIdStyles", "styles", "styles.xml", "styles");
    parts.push_back({"xl/styles.xml", std::move(*around.styles)});
  }
  parts.push_back(
      {"[Content_Types].xml",
       Joined({{{kDeclaration + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                 "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + type + "sheet.main+xml\"/>" + overrides}},
               around.contentTypes, {{"</Types>"}}})});
  // This rId1 lives in the package's own relationships part, a separate id scope from the
  // workbook's rId1.
  parts.push_back({"_rels/.rels",
                   {{kDeclaration + "<Relationships xmlns=\"" + packageRels + "\"><Relationship Id=\"rId1\" Type=\"" +
                     kRelationships + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"}}});
  parts.push_back({"xl/workbook.xml", Joined({{{kDeclaration + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" +
                                                kRelationships + "\"><sheets>" + sheets + "</sheets>"}},
                                              around.workbook, {{"</workbook>"}}})});
  parts.push_back({"xl/_rels/workbook.xml.rels",
                   Joined({{{kDeclaration + "<Relationships xmlns=\"" + packageRels + "\">" + relationships}},
                           around.relationships, {{"</Relationships>"}}})});
  return parts;
}

// `size` bytes of "x", in pieces large enough to stream quickly.
StreamedPart Filler(std::uint64_t size) {
  // Blocks of 65536 bytes plus one remainder piece; for example, 150000 gives two blocks (131072
  // bytes) and a piece of 18928. Size 0 gives times 0 and empty text, both of which Read skips.
  constexpr std::size_t kBlock = 1 << 16;
  return {{std::string(kBlock, 'x'), size / kBlock}, {std::string(size % kBlock, 'x')}};
}

// A comment of `size` bytes.
StreamedPart Comment(std::uint64_t size) { return Joined({{{"<!--"}}, Filler(size), {{"-->"}}}); }

}  // namespace

// Nothing is read or compressed until zip_close, which pulls each source through its callback. A
// failed add frees the source, which deletes its PieceReader through FREE, and discards the
// archive so no partial file is left.
void WriteStreamedZip(const std::filesystem::path& path,
                      const std::vector<std::pair<std::string, StreamedPart>>& parts) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("cannot create " + path.string());
  for (const auto& [name, pieces] : parts) {
    zip_source_t* source = zip_source_function(archive, PieceReader::Callback, new PieceReader(pieces));
    // Once zip_file_add succeeds, the archive owns the source.
    const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, 0) : -1;
    if (index < 0) {
      if (source) zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("cannot add " + name + " to " + path.string());
    }
    // Level 1 is the fastest deflate; the repeated filler shrinks to a small archive even at this
    // level.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  }
  // On failure the archive is still open, so the reason is read from it before it is discarded.
  if (zip_close(archive) != 0) {
    const std::string reason = zip_strerror(archive);
    zip_discard(archive);
    throw std::runtime_error("cannot write " + path.string() + ": " + reason);
  }
}

// Labels for test output; "" is reached only by a value outside the enumeration.
const char* ShapeName(HostileShape shape) {
  switch (shape) {
    case HostileShape::CommentAfterRows: return "comment after the rows";
    case HostileShape::CommentWithDoctype: return "comment, sheet parsed whole";
    case HostileShape::LongCellText: return "one long cell text";
    case HostileShape::CellsWithoutPositions: return "cells without positions";
    case HostileShape::ExtensionsAfterRows: return "elements in extLst after the rows";
    case HostileShape::MergedRanges: return "merged ranges";
    case HostileShape::RewrittenSheetsWithComments: return "four rewritten sheets, each with a comment";
    case HostileShape::LongFormatCode: return "one long number format code";
    case HostileShape::CommentInWorkbookPart: return "comment in workbook.xml";
    case HostileShape::CommentInContentTypes: return "comment in [Content_Types].xml";
    case HostileShape::CommentInRelationships: return "comment in workbook.xml.rels";
    case HostileShape::EmptySharedStrings: return "empty shared strings";
    case HostileShape::ElementsAfterAValue: return "empty elements after a cell's value";
  }
  return "";
}

// Starts from a sheet holding only 1 in A1; each shape either replaces that sheet or fills in
// Surroundings, and everything else stays at its default. `size` is a byte count for comments,
// cell text and the format code, and a repeat count for the repeated elements.
void WriteHostileWorkbook(const std::filesystem::path& path, HostileShape shape, std::uint64_t size) {
  const std::string root = "<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelationships + "\">";
  const std::string firstRow = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
  StreamedPart sheet = {{kDeclaration + root + "<sheetData>" + firstRow + "</sheetData></worksheet>"}};
  Surroundings around;
  switch (shape) {
    case HostileShape::CommentAfterRows:
    case HostileShape::CommentWithDoctype:
      // The two comment shapes differ only in the DOCTYPE line.
      sheet = Joined({{{kDeclaration + (shape == HostileShape::CommentWithDoctype ? "<!DOCTYPE worksheet>" : "") +
                        root + "<sheetData>" + firstRow + "</sheetData>"}},
                      Comment(size),
                      {{"</worksheet>"}}});
      break;
    case HostileShape::LongCellText:
      sheet = Joined({{{kDeclaration + root + "<sheetData>" + firstRow +
                        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>"}},
                      Filler(size),
                      {{"</t></is></c></row></sheetData></worksheet>"}}});
      break;
    // Ten empty cells per row, size / 10 rows: size 25 gives 2 rows, so 20 cells.
    case HostileShape::CellsWithoutPositions:
      sheet = {{kDeclaration + root + "<sheetData>"},
               {"<row><c/><c/><c/><c/><c/><c/><c/><c/><c/><c/></row>", size / 10},
               {"</sheetData></worksheet>"}};
      break;
    case HostileShape::ExtensionsAfterRows:
      sheet = {{kDeclaration + root + "<sheetData>" + firstRow + "</sheetData><extLst><ext uri=\"x\">"},
               {"<y a=\"1\"/>", size},
               {"</ext></extLst></worksheet>"}};
      break;
    case HostileShape::MergedRanges:
      sheet = {{kDeclaration + root + "<sheetData>" + firstRow + "</sheetData><mergeCells>"},
               {"<mergeCell ref=\"C3:D4\"/>", size},
               {"</mergeCells></worksheet>"}};
      break;
    case HostileShape::RewrittenSheetsWithComments:
      // Each of the four extra sheets (sheet2 to sheet5) carries its own comment, so the workbook
      // holds four times `size` bytes of comment.
      for (int k = 0; k < 4; ++k) {
        around.moreSheets.push_back(Joined({{{kDeclaration + root + "<sheetData><row r=\"1\"><c r=\"A1\">"
                                              "<f>Sheet1!C1</f><v>0</v></c></row></sheetData>"}},
                                            Comment(size),
                                            {{"</worksheet>"}}}));
      }
      break;
    case HostileShape::LongFormatCode:
      // The filler is the value of the formatCode attribute of custom format 164, which the second
      // cellXfs entry uses.
      around.styles = Joined({{{kDeclaration + "<styleSheet xmlns=\"" + kMain +
                                "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\""}},
                              Filler(size),
                              {{"\"/></numFmts><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/>"
                                "</cellXfs></styleSheet>"}}});
      break;
    case HostileShape::CommentInWorkbookPart:
      around.workbook = Comment(size);
      break;
    case HostileShape::CommentInContentTypes:
      around.contentTypes = Comment(size);
      break;
    case HostileShape::CommentInRelationships:
      around.relationships = Comment(size);
      break;
    case HostileShape::EmptySharedStrings:
      // None of these strings is referred to: the sheet's only cell holds a plain number.
      around.sharedStrings = {{kDeclaration + "<sst xmlns=\"" + kMain + "\">"}, {"<si/>", size}, {"</sst>"}};
      break;
    case HostileShape::ElementsAfterAValue:
      // Replaces the sheet, so the `size` empty elements sit inside A1 between its value and </c>.
      sheet = {{kDeclaration + root + "<sheetData><row r=\"1\"><c r=\"A1\"><v>5</v>"},
               {"<x/>", size},
               {"</c><c r=\"B1\"><v>6</v></c></row><row r=\"2\"><c r=\"A2\"><v>7</v></c></row></sheetData>"
                "</worksheet>"}};
      break;
  }
  WriteStreamedZip(path, WorkbookParts(std::move(sheet), std::move(around)));
}

// Reading .xls workbooks: every fixture, every kind of cell, and damaged or hostile files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "XlsTestSupport.h"
#include "workbook/xls/ByteIo.h"
#include "workbook/xls/CompoundFile.h"
#include "workbook/xls/XlsWorkbook.h"

using namespace xlstest;
using testing::HasSubstr;

namespace {

struct FixtureCase {
  const char* file;
  // With an empty error, -1 instead means the file opens and every cell is read, but no size or
  // text is compared.
  int activeSheet;    // index xlrd uses for the sheet the workbook marks active; -1: fails
  int rows, cols;
  const char* error;  // part of the error message when it fails
};

// Only biff5_write.xls is expected to throw; the gh548 row opens but is only read through, since
// xlrd cannot give sizes or texts to compare.
const FixtureCase kFixtures[] = {
    {"any_sheets.xls", 0, 5, 2, ""},
    {"biff5_write.xls", -1, 0, 0, "BIFF5"},
    {"date.xls", 0, 3, 2, ""},
    {"date_1904.xls", 0, 3, 2, ""},
    {"empty-string.xls", 0, 1, 2, ""},
    {"gh548_incorrect_sst_unique_count.xls", -1, 0, 0, ""},
    {"issues.xls", 1, 2, 1, ""},
    {"merge_cells.xls", 0, 4, 4, ""},
    {"optional_records.xls", 0, 92, 32, ""},
};

// An empty fixture, needed for TEST_P: each row of kFixtures runs as its own case through the
// INSTANTIATE_TEST_SUITE_P below.
class XlsFixtureTest : public testing::TestWithParam<FixtureCase> {};

// Every fixture opens with the size xlrd sees and the same texts in its text cells, or
// fails with a clear error; none crashes.
TEST_P(XlsFixtureTest, OpensAndReadsOrFailsClearly) {
  const FixtureCase& c = GetParam();
  // A failure is expected only when a negative index comes with an error text; the return keeps
  // the reading checks away from a book that never opened.
  if (c.activeSheet < 0 && *c.error) {
    try {
      OpenXls(Fixture(c.file));
      FAIL() << "opened " << c.file;
    } catch (const EWorkbookError& error) {
      EXPECT_THAT(error.Message(), HasSubstr(c.error));
    }
    return;
  }
  const auto book = OpenXls(Fixture(c.file));
  // Every cell in the 1-based range is read and its text dropped, so a crash or throw while
  // decoding any record surfaces even in rows whose sizes go unchecked.
  for (int row = 1; row <= book->RowCount(); ++row)
    for (int col = 1; col <= book->ColCount(); ++col) (void)book->CellText(row, col);
  if (c.activeSheet < 0) return;  // xlrd itself cannot read it
  EXPECT_EQ(book->RowCount(), c.rows);
  EXPECT_EQ(book->ColCount(), c.cols);
  // XlrdGrid keys cells by 0-based (row, column) and prefixes each value with xlrd's cell type;
  // only text cells ("1:") are compared, so (0, 2) holding "1:answer" is checked as CellText(1, 3)
  // == "answer".
  for (const auto& [at, value] : XlrdGrid(Fixture(c.file), c.activeSheet))
    if (value.starts_with("1:")) {
      EXPECT_EQ(book->CellText(at.first + 1, at.second + 1), value.substr(2))
          << c.file << " " << at.first << "," << at.second;
    }
}

// "gh548_incorrect_sst_unique_count.xls" -> "gh548_incorrect_sst_unique_count_xls".
std::string CaseName(const testing::TestParamInfo<FixtureCase>& info) {
  std::string name = info.param.file;
  // Test names may hold only letters, digits and underscores; the cast to unsigned char keeps
  // isalnum defined for bytes above 127.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(AllFixtures, XlsFixtureTest, testing::ValuesIn(kFixtures), CaseName);

// Some writers name the stream of an Excel 97 workbook "Book", the name Excel 5/95 used:
// its BOF record says which it is.
TEST(XlsRead, Excel97WorkbookInAStreamNamedBook) {
  ScratchDir dir;
  for (const char* name : {"BOOK", "Book", "book"}) {
    // The compound file is read again on each pass because the rename below changes this tree, and
    // a reused tree would no longer have a child named "Workbook".
    xls::CompoundEntry root = xls::ReadCompoundFile(ReadBytes(Fixture("date.xls")));
    xls::CompoundEntry* stream = root.Child("Workbook");
    ASSERT_NE(stream, nullptr);
    stream->name = name;
    const auto path = dir / (std::string(name) + ".xls");
    WriteBytes(path, xls::WriteCompoundFile(root, nullptr, ""));
    const auto book = OpenXls(path);
    // The renamed stream must still read as the Excel 97 workbook it is: the date in A1 and the 17
    // in B3 come back unchanged.
    EXPECT_EQ(book->CellText(1, 1), "2021-01-01") << name;
    EXPECT_EQ(book->CellText(3, 2), "17") << name;
    // Saving after a change writes the stream out again, and xlrd must then find the new text at
    // 0-based (0, 2).
    book->SetCellText(1, 3, "answer");
    book->SaveCopy(dir / (std::string(name) + "2.xls"));
    EXPECT_EQ(XlrdGrid(dir / (std::string(name) + "2.xls"), 0).at({0, 2}), "1:answer") << name;
  }
  // A real Excel 5 stream is still refused, so the stream's name alone does not decide the format.
  try {
    OpenXls(Fixture("biff5_write.xls"));
    FAIL() << "opened an Excel 5 workbook";
  } catch (const EWorkbookError& error) {
    EXPECT_THAT(error.Message(), HasSubstr("BIFF5"));
  }
}

TEST(XlsRead, StringsNumbersDatesBooleans) {
  const auto dates = OpenXls(Fixture("date.xls"));
  const auto dates1904 = OpenXls(Fixture("date_1904.xls"));
  // The same dates stored in the two date systems read the same.
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(dates->CellText(row, 1), dates1904->CellText(row, 1));
    // Column B holds 15, 16 and 17 in rows 1 to 3, hence 14 + row.
    EXPECT_EQ(dates->CellText(row, 2), std::to_string(14 + row));
  }
  EXPECT_THAT(dates->CellText(1, 1), HasSubstr("2021"));
  EXPECT_THAT(dates->CellText(2, 1), HasSubstr("2021"));

  const auto empty = OpenXls(Fixture("empty-string.xls"));
  EXPECT_EQ(empty->CellText(1, 1), "");
  EXPECT_EQ(empty->CellText(1, 2), "FALSE");
  EXPECT_EQ(empty->CellText(5, 5), "");
  // Row 0, and positions past BIFF8's 65536 rows and 256 columns, read as empty rather than
  // throwing.
  EXPECT_EQ(empty->CellText(0, 1), "");
  EXPECT_EQ(empty->CellText(70000, 300), "");
}

// Each value is cut to its low 8 bits by the char cast.
std::string Body(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// Row, column and the cell's XF index, fixed at 15 for every test cell, as 16-bit fields.
std::string CellHead(int row, int col) {
  std::string out;
  xls::Put16(out, static_cast<uint16_t>(row));
  xls::Put16(out, static_cast<uint16_t>(col));
  xls::Put16(out, 15);
  return out;
}

std::string Number(int row, int col, double value) {
  std::string body = CellHead(row, col);
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // The double's bits go out as the low 32 bits, then the high 32 bits.
  xls::Put32(body, static_cast<uint32_t>(bits));
  xls::Put32(body, static_cast<uint32_t>(bits >> 32));
  return RecordBytes(xls::rt::kNumber, body);
}

// A formula whose cached result is not a number: type, value byte.
std::string FormulaResult(int row, int col, int type, int value) {
  // Result field: the type in the first byte, the value in the third, and 0xFFFF in the last two,
  // which marks a result that is not a number. The cases below use type 0 for text, 1 for a
  // boolean, 2 for an error and 3 for empty.
  std::string body = CellHead(row, col) + Body({type, 0, value, 0, 0, 0, 0xFF, 0xFF});
  // The 3 is the token length, which covers exactly the three bytes of the integer token that
  // follows.
  body += Body({0, 0, 0, 0, 0, 0, 3, 0, 0x1E, 1, 0});  // flags, chn, =1
  return RecordBytes(xls::rt::kFormula, body);
}

struct CellCase {
  std::string records;  // records of one cell (and what belongs to it) in row 10, column 1
  std::string text;
};

// Every kind of cell record reads as the text it holds, before and after a change.
TEST(XlsRead, EveryCellRecordKind) {
  // All cells sit at 0-based row 9, column 0. RK values keep the integer flag in bit 1: 0x02 | (42
  // << 2) reads 42, and 0xFFFFFFE7 has both flag bits set, giving -7 / 100 = -0.07. In the MULRK
  // case the first of two entries, RK 0x06, is 1; a BOOLERR's second byte set to 1 makes its first
  // byte an error code.
  std::vector<CellCase> cases = {
      {RecordBytes(xls::rt::kLabel, CellHead(9, 0) + Body({3, 0, 0, 'a', '<', '&'})), "a<&"},
      {RecordBytes(xls::rt::kLabel, CellHead(9, 0) + Body({2, 0, 1, 0x42, 0x30, 0x0A, 0})),
       "\xE3\x81\x82\n"},
      {RecordBytes(xls::rt::kRk, CellHead(9, 0) + Body({0x02 | (42 << 2), 0, 0, 0})), "42"},
      {RecordBytes(xls::rt::kRk, CellHead(9, 0) + Body({0xE7, 0xFF, 0xFF, 0xFF})),
       "-0.07"},
      {RecordBytes(xls::rt::kRk, CellHead(9, 0) + Body({0, 0, 0xF8, 0x3F})), "1.5"},
      {RecordBytes(xls::rt::kMulRk, Body({9, 0, 0, 0, 15, 0, 0x06, 0, 0, 0, 15, 0, 0x0A, 0, 0, 0, 1, 0})),
       "1"},
      {Number(9, 0, 0.1), "0.1"},
      {RecordBytes(xls::rt::kBoolErr, CellHead(9, 0) + Body({1, 0})), "TRUE"},
      {RecordBytes(xls::rt::kBoolErr, CellHead(9, 0) + Body({0x00, 1})), "#NULL!"},
      {RecordBytes(xls::rt::kBoolErr, CellHead(9, 0) + Body({0x07, 1})), "#DIV/0!"},
      {RecordBytes(xls::rt::kBoolErr, CellHead(9, 0) + Body({0x0F, 1})), "#VALUE!"},
      {RecordBytes(xls::rt::kBoolErr, CellHead(9, 0) + Body({0x17, 1})), "#REF!"},
      {RecordBytes(xls::rt::kBoolErr, CellHead(9, 0) + Body({0x1D, 1})), "#NAME?"},
      {RecordBytes(xls::rt::kBoolErr, CellHead(9, 0) + Body({0x24, 1})), "#NUM!"},
      {RecordBytes(xls::rt::kBoolErr, CellHead(9, 0) + Body({0x2A, 1})), "#N/A"},
      {FormulaResult(9, 0, 1, 1), "TRUE"},
      {FormulaResult(9, 0, 2, 0x07), "#DIV/0!"},
      {FormulaResult(9, 0, 3, 0), ""},
      {FormulaResult(9, 0, 0, 0) + RecordBytes(xls::rt::kString, Body({2, 0, 0, 'o', 'k'})), "ok"},
      // A cached text continued in a CONTINUE record that switches to 16-bit characters.
      {FormulaResult(9, 0, 0, 0) + RecordBytes(xls::rt::kString, Body({3, 0, 0, 'a'})) +
           RecordBytes(xls::rt::kContinue, Body({1, 'b', 0, 0xA9, 0x03})),
       "ab\xCE\xA9"},
      {RecordBytes(xls::rt::kBlank, CellHead(9, 0)), ""},
      // Cells out of order, and two at one position: the later one counts.
      {Number(9, 1, 5) + Number(9, 0, 0.5), "0.5"},
      {Number(9, 0, 1) + Number(9, 1, 5) + Number(9, 0, 2), "2"},
  };
  ScratchDir dir;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto path = dir / ("cell" + std::to_string(i) + ".xls");
    // date.xls has three rows, so the appended cell in row 10 is what makes RowCount 10.
    WriteWithStream(Fixture("date.xls"), path,
                    [&](std::string& stream) { AppendToLastSheet(stream, cases[i].records); });
    const auto book = OpenXls(path);
    EXPECT_EQ(book->CellText(10, 1), cases[i].text) << "case " << i;
    EXPECT_EQ(book->RowCount(), 10) << "case " << i;
    // The same once the sheet is taken apart for a change elsewhere.
    book->SetCellText(1, 3, "x");
    EXPECT_EQ(book->CellText(10, 1), cases[i].text) << "case " << i << " after a change";
    EXPECT_EQ(book->RowCount(), 10) << "case " << i << " after a change";
  }
}

struct HostileCase {
  const char* name;
  // Writes the damaged file to the given path; an empty error text below matches any message, so
  // only the exception type is checked.
  std::function<void(const std::filesystem::path& target)> make;
  const char* error;
};

// Damaged and hostile files raise EWorkbookError naming the reason.
TEST(XlsRead, DamagedOrHostileFilesRaiseClearErrors) {
  ScratchDir dir;
  // Wraps an edit of the workbook stream into a maker that writes a copy of merge_cells.xls.
  auto edited = [](std::function<void(std::string&)> edit) {
    return [edit](const std::filesystem::path& target) {
      WriteWithStream(Fixture("merge_cells.xls"), target, edit);
    };
  };
  const HostileCase cases[] = {
      {"truncated file",
       [](const auto& target) {
         const std::string bytes = ReadBytes(Fixture("merge_cells.xls"));
         WriteBytes(target, bytes.substr(0, bytes.size() / 2));
       },
       ""},
      {"not a compound file", [](const auto& target) { WriteBytes(target, "just text\n"); },
       "not an .xls workbook"},
      {"truncated stream", edited([](std::string& s) { s.resize(s.size() - 7); }), "damaged"},
      {"record longer than the stream",
       edited([](std::string& s) {
         const auto layout = xls::SplitStream(s);
         const auto& last = layout.substreams.back();
         // The EOF is the last four bytes of the final substream, so length - 2 is its 16-bit
         // size; 200 runs past the stream's end.
         xls::Set16(s, last.offset + last.length - 2, 200);  // the final EOF's length
       }),
       "damaged"},
      {"record longer than BIFF8 allows",
       edited([](std::string& s) { AppendToLastSheet(s, RecordBytes(0x0F0F, "") + std::string(4, '\0'));
                                   // The four zero bytes, plus the sheet's four-byte EOF after
                                   // them, put the new header's size field 10 bytes from the end;
                                   // 9000 exceeds BIFF8's 8224-byte record limit.
                                   xls::Set16(s, s.size() - 10, 9000); }),
       "damaged"},
      {"shared string index out of range",
       edited([](std::string& s) {
         std::string body = CellHead(20, 0);
         // 999 lies beyond the entries of the shared-string table.
         xls::Put32(body, 999);
         AppendToLastSheet(s, RecordBytes(xls::rt::kLabelSst, body));
       }),
       "shared string"},
      {"cell beyond the last column",
       edited([](std::string& s) {
         // Column 300 lies past the 256 columns BIFF8 allows.
         AppendToLastSheet(s, RecordBytes(xls::rt::kBlank, CellHead(1, 300)));
       }),
       "damaged"},
      // Runs of cells whose columns and length disagree: their XF indexes would be read from
      // the wrong bytes.
      {"MULRK ending before it starts",
       edited([](std::string& s) {
         // First column 3 but last column 1.
         AppendToLastSheet(s, RecordBytes(xls::rt::kMulRk, Body({9, 0, 3, 0, 15, 0, 6, 0, 0, 0,
                                                                 15, 0, 10, 0, 0, 0, 1, 0})));
       }),
       "ends before it starts"},
      {"MULRK longer than its columns",
       edited([](std::string& s) {
         // Columns 0 to 0 give one cell, yet two entries follow.
         AppendToLastSheet(s, RecordBytes(xls::rt::kMulRk, Body({9, 0, 0, 0, 15, 0, 6, 0, 0, 0,
                                                                 15, 0, 10, 0, 0, 0, 0, 0})));
       }),
       "disagrees with its columns"},
      {"MULBLANK shorter than its columns",
       edited([](std::string& s) {
         // Columns 0 to 4 need five XF entries; only two are present.
         AppendToLastSheet(s, RecordBytes(xls::rt::kMulBlank, Body({9, 0, 0, 0, 15, 0, 15, 0, 4, 0})));
       }),
       "disagrees with its columns"},
      {"MULBLANK with half an entry",
       edited([](std::string& s) {
         // Three bytes lie between the first column and the last-column field, leaving one entry
         // half written.
         AppendToLastSheet(s, RecordBytes(xls::rt::kMulBlank, Body({9, 0, 0, 0, 15, 0, 15, 1, 0})));
       }),
       "disagrees with its columns"},
      {"sheet position pointing nowhere",
       edited([](std::string& s) {
         // The first BOUNDSHEET header (type 0x0085); four bytes past it is the stream position of
         // its sheet's BOF, pointed here at an offset holding no BOF.
         const std::size_t at = s.find(std::string("\x85\x00", 2));
         xls::Set32(s, at + 4, 12345);
       }),
       "damaged"},
      {"encrypted",
       edited([](std::string& s) { s.insert(20, RecordBytes(xls::rt::kFilePass, Body({1, 0}))); }),
       "encrypted"},
      {"encrypted package",
       [](const auto& target) {
         xls::CompoundEntry root;
         root.isStorage = true;
         // The file holds only the two streams of an encrypted Office package and no workbook
         // stream, so the reader must report encryption, not a missing workbook.
         root.children.push_back({"EncryptionInfo", false, "info", {}, {}});
         root.children.push_back({"EncryptedPackage", false, "data", {}, {}});
         WriteBytes(target, xls::WriteCompoundFile(root, nullptr, ""));
       },
       "encrypted"},
  };
  for (const HostileCase& c : cases) {
    const auto path = dir / (std::string(c.name) + ".xls");
    c.make(path);
    try {
      const auto book = OpenXls(path);
      // Any successful open counts as a failure for that case.
      FAIL() << c.name << " opened";
    } catch (const EWorkbookError& error) {
      EXPECT_THAT(error.Message(), HasSubstr(c.error)) << c.name;
    }
  }
}

}  // namespace

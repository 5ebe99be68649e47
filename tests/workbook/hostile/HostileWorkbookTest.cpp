// Damaged and hostile workbooks: every fixture is cut, flipped and overwritten, and its
// parts (XML of .xlsx/.xlsm, records of .xls) are made to lie. Each mutant is opened, read,
// given a column of cells and a text and saved; all of it either works or fails with one of
// the program's own errors. A crash leaves the mutant in its qv-xlsx-* scratch folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <string_view>
#include <typeinfo>

#include "BiffMutants.h"
#include "ByteMutants.h"
#include "XlsxTestSupport.h"
#include "workbook/xlsx/ZipPackage.h"
#include "XmlPartMutants.h"
#include "workbook/Workbook.h"

namespace {

constexpr std::uint32_t kSeed = 20240611;
// The part of a sheet read from a mutant; enough to cross every cell of the fixtures.
constexpr int kReadRows = 200;
constexpr int kReadCols = 50;

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Fixture(""))) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".xlsx" || extension == ".xlsm" || extension == ".xls") {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool IsZipFixture(const std::string& name) { return Fixture(name).extension() != ".xls"; }

// FNV-1a: the same number for the same text on every platform.
std::uint32_t TextHash(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

// Everything the program does with a workbook, on one mutant. Returns "" when each step
// worked or failed with an Exception, else what went wrong. A copy that was saved must
// open again.
std::string Exercise(const std::filesystem::path& file, const std::filesystem::path& copy) {
  bool saved = false;
  try {
    const auto workbook = Workbook::Open(file);
    const int rows = workbook->RowCount(), cols = workbook->ColCount();
    if (rows < 0 || cols < 0) return "negative used area";
    for (int r = 1; r <= std::min(rows, kReadRows); ++r) {
      for (int c = 1; c <= std::min(cols, kReadCols); ++c) workbook->CellText(r, c);
    }
    workbook->InsertCellsShiftRight(1, rows, 2, 1);
    workbook->SetCellText(1, 2, " answer <&>\n\x01 ");
    workbook->SetCellText(std::max(rows, 1), 3, "last");
    workbook->SaveCopy(copy);
    saved = true;
    if (Workbook::Open(copy)->CellText(1, 2) != " answer <&>\n\x01 ") return "the copy lost the text";
  } catch (const Exception& error) {
    if (saved) return "the saved copy does not open: " + error.Message();
    if (std::filesystem::exists(copy)) return "a failed save left a file";
  } catch (const std::exception& error) {
    return std::string("escaped ") + typeid(error).name() + ": " + error.what();
  } catch (...) {
    return "escaped an unknown exception";
  }
  return {};
}

void ExpectCleanFailures(const std::string& fixture, const std::vector<Mutant>& mutants) {
  ASSERT_FALSE(mutants.empty());
  ::testing::Test::RecordProperty("mutants", static_cast<int>(mutants.size()));
  const std::string extension = Fixture(fixture).extension().string();
  ScratchDir dir;
  for (std::size_t k = 0; k < mutants.size(); ++k) {
    const Mutant& mutant = mutants[k];
    SCOPED_TRACE(fixture + " / " + mutant.name);
    const std::filesystem::path file = dir / (std::to_string(k) + extension);
    const std::filesystem::path copy = dir / (std::to_string(k) + "-copy" + extension);
    WriteBytes(file, mutant.bytes);
    EXPECT_EQ(Exercise(file, copy), "");
    EXPECT_TRUE(ReadBytes(file) == mutant.bytes) << "the source was written";
    // Nothing but the mutant and, when saved, its copy: no half or temporary file.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "")) {
      if (entry.path() != file && entry.path() != copy) left.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(left.empty()) << (left.empty() ? "" : left.front());
    std::filesystem::remove(file);
    std::filesystem::remove(copy);
  }
}

class HostileWorkbook : public ::testing::TestWithParam<std::string> {
 protected:
  // One generator per fixture and kind of damage, so each test's mutants stay the same
  // when others are added.
  Rng Generator(std::string_view kind) const {
    return Rng(kSeed ^ TextHash(GetParam() + "/" + std::string(kind)));
  }
  std::string Bytes() const { return ReadBytes(Fixture(GetParam())); }
};

TEST_P(HostileWorkbook, DamagedBytesFailCleanly) {
  Rng rng = Generator("bytes");
  ExpectCleanFailures(GetParam(), ByteMutants(Bytes(), rng));
}

TEST_P(HostileWorkbook, LyingPartsFailCleanly) {
  Rng rng = Generator("parts");
  const std::vector<Mutant> all = IsZipFixture(GetParam()) ? XmlPartMutants(ReadZip(Fixture(GetParam())), rng)
                                                           : BiffMutants(Bytes(), rng);
  // Every other kind of damage, alternating from one fixture to the next: each kind still
  // meets several fixtures of its format, and the test stays quick.
  const std::vector<std::string> names = FixtureNames();
  const std::size_t offset = static_cast<std::size_t>(std::find(names.begin(), names.end(), GetParam()) - names.begin());
  std::vector<Mutant> some;
  for (std::size_t k = 0; k < all.size(); ++k) {
    if ((k + offset) % 2 == 0) some.push_back(all[k]);
  }
  ExpectCleanFailures(GetParam(), some);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HostileWorkbook, ::testing::ValuesIn(FixtureNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return name;
                         });

}  // namespace

namespace {

TEST(HostileZip, PartThatWouldTakeTooMuchMemoryIsRefused) {
  // More empty elements than the memory budget has tree nodes for: some 340 MB of XML in a
  // zip of well under a megabyte, over five gigabytes as a tree.
  const std::size_t elements = xlsx::ZipPackage::kDefaultBudget / 64 + 1'000'000;
  std::string tiny;
  tiny.reserve(4 * elements);
  for (std::size_t k = 0; k < elements; ++k) tiny += "<a/>";
  ScratchDir dir;
  WriteZip(dir / "bomb.xlsx", MinimalWorkbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
                                              "<extLst><ext>" + tiny + "</ext></extLst>"));
  ASSERT_LT(std::filesystem::file_size(dir / "bomb.xlsx"), 1u << 20);
  try {
    Workbook::Open(dir / "bomb.xlsx");
    ADD_FAILURE() << "the bomb opened";
  } catch (const EWorkbookError& error) {
    EXPECT_NE(error.Message().find("too large"), std::string::npos) << error.Message();
  }
}

TEST(HostileZip, LyingNotesFailCleanly) {
  Rng rng(kSeed);
  ExpectCleanFailures("notes.xlsx", XmlPartMutants(NotesWorkbook({"B1", "C2", "A3"}, {"Sheet1!C2"}), rng));
}

TEST(HostileZip, SheetListedTwiceKeepsTheActiveSheetsChanges) {
  // "Other" names the same part as the active sheet, and a formula there refers to Sheet1.
  ZipEntries entries = MinimalWorkbook(
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c>"
      "<c r=\"C1\"><f>Sheet1!B1</f><v>2</v></c></row>");
  for (auto& [name, data] : entries) {
    if (name == "xl/workbook.xml") {
      data.insert(data.find("</sheets>"), "<sheet name=\"Other\" sheetId=\"2\" r:id=\"rId1\"/>");
    }
  }
  ScratchDir dir;
  WriteZip(dir / "twice.xlsx", entries);
  const auto workbook = Workbook::Open(dir / "twice.xlsx");
  workbook->InsertCellsShiftRight(1, 1, 2, 1);
  workbook->SetCellText(1, 2, "answer");
  workbook->SaveCopy(dir / "twice2.xlsx");
  const auto copy = Workbook::Open(dir / "twice2.xlsx");
  EXPECT_EQ(copy->CellText(1, 2), "answer");
  EXPECT_EQ(copy->CellText(1, 3), "2");
}

TEST(HostileZip, CalculationChainsGoButNeverTakeTheSheetWithThem) {
  // Two calculation chain relationships: one names the sheet's own part.
  const std::string chain = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain";
  ZipEntries entries = MinimalWorkbook("<row r=\"1\"><c r=\"A1\"><f>B1</f><v>2</v></c><c r=\"B1\"><v>2</v></c></row>");
  for (auto& [name, data] : entries) {
    if (name == "[Content_Types].xml") {
      data.insert(data.find("</Types>"), "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/"
                                          "vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>");
    }
    if (name == "xl/_rels/workbook.xml.rels") {
      data.insert(data.find("</Relationships>"),
                  "<Relationship Id=\"rId8\" Type=\"" + chain + "\" Target=\"worksheets/sheet1.xml\"/>"
                  "<Relationship Id=\"rId9\" Type=\"" + chain + "\" Target=\"calcChain.xml\"/>");
    }
  }
  entries.emplace_back("xl/calcChain.xml",
                       "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                       "<c r=\"A1\" i=\"1\"/></calcChain>");
  ScratchDir dir;
  WriteZip(dir / "chain.xlsx", entries);
  const auto workbook = Workbook::Open(dir / "chain.xlsx");
  workbook->SetCellText(1, 3, "answer");
  workbook->SaveCopy(dir / "chain2.xlsx");
  std::map<std::string, std::string> saved;
  for (auto& [name, data] : ReadZip(dir / "chain2.xlsx")) saved[name] = data;
  EXPECT_EQ(saved.count("xl/calcChain.xml"), 0u);
  EXPECT_EQ(saved["[Content_Types].xml"].find("calcChain"), std::string::npos);
  EXPECT_EQ(saved["xl/_rels/workbook.xml.rels"].find("calcChain"), std::string::npos);
  ASSERT_EQ(saved.count("xl/worksheets/sheet1.xml"), 1u);
  EXPECT_EQ(Workbook::Open(dir / "chain2.xlsx")->CellText(1, 3), "answer");
}

}  // namespace

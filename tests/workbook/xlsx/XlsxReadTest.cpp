// Reading .xlsx/.xlsm workbooks: every real fixture, cell texts of each kind, and files
// that are broken or hostile.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>

#include "XlsxTestSupport.h"
#include "workbook/Workbook.h"
#include "workbook/xlsx/CellRef.h"
#include "workbook/xlsx/WorksheetCells.h"
#include "workbook/xlsx/ZipPackage.h"

namespace {

// Reads the whole used area, as the range picker does.
void ReadEveryCell(const Workbook& workbook) {
  for (int row = 1; row <= workbook.RowCount(); ++row) {
    for (int col = 1; col <= workbook.ColCount(); ++col) (void)workbook.CellText(row, col);
  }
}

TEST(XlsxRead, EveryFixtureOpensAndReads) {
  int opened = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Fixture(""))) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".xlsx" && extension != ".xlsm") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::unique_ptr<Workbook> workbook;
    ASSERT_NO_THROW(workbook = Workbook::Open(entry.path()));
    EXPECT_NO_THROW(ReadEveryCell(*workbook));
    ++opened;
  }
  EXPECT_GE(opened, 17);
}

TEST(XlsxRead, CellTextOfEachKind) {
  const struct {
    const char* file;
    int row, col;
    const char* text;
  } cases[] = {
      {"date.xlsx", 1, 1, "2021-01-01"},
      {"date.xlsx", 2, 1, "2021-01-02"},
      {"date.xlsx", 3, 1, "255:10:10"},  // [hh]:mm:ss, elapsed hours
      {"date.xlsx", 1, 2, "15"},
      {"date.xlsx", 4, 1, ""},
      {"errors.xlsx", 1, 1, "#DIV/0!"},
      {"errors.xlsx", 2, 1, "#NAME?"},
      {"errors.xlsx", 7, 1, "#N/A"},
      {"has_x000D_.xlsx", 1, 1, "ABC\r\nDEF"},
      {"encoded_entities.xlsx", 1, 1, "&"},
      {"encoded_entities.xlsx", 2, 1, "\n"},
      {"nonstandard-xml-ns-prefix.xlsx", 1, 2, "b"},
      {"nonstandard-xml-ns-prefix.xlsx", 3, 2, "4"},
      {"hyperlinks.xlsx", 1, 1, "calamine repo"},   // inline string
      {"inlineStr_with_value.xlsx", 1, 1, "NN"},    // rich inline string
      {"inlineStr_with_value.xlsx", 2, 1, "1"},     // "1.0"
      {"formula.issue.xlsx", 1, 1, "23"},           // cached number of a formula
      {"formula.issue.xlsx", 14, 10, "US"},         // cached text of a formula
      {"issues.xlsx", 2, 1, "0"},                   // second sheet is the active one
      {"issue3.xlsm", 1, 2, "a"},
      {"merge_cells.xlsx", 1, 2, ""},               // styled, empty
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.row) + "," + std::to_string(c.col));
    EXPECT_EQ(Workbook::Open(Fixture(c.file))->CellText(c.row, c.col), c.text);
  }
}

TEST(XlsxRead, UsedAreaComesFromTheCells) {
  const struct {
    const char* file;
    int rows, cols;
  } cases[] = {
      {"errors.xlsx", 7, 1},  // an empty hidden row 20 holds nothing
      {"merge_cells.xlsx", 4, 4},
      {"date.xlsx", 3, 2},
      {"issues.xlsx", 2, 1},
      {"empty_sheet.xlsx", 0, 0},
  };
  for (const auto& c : cases) {
    const auto workbook = Workbook::Open(Fixture(c.file));
    EXPECT_EQ(workbook->RowCount(), c.rows) << c.file;
    EXPECT_EQ(workbook->ColCount(), c.cols) << c.file;
  }
}

TEST(XlsxRead, RichAndPhoneticTextAndEscapes) {
  ScratchDir dir;
  WriteZip(dir / "t.xlsx",
           MinimalWorkbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                           "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" t=\"b\"><v>0</v></c>"
                           "<c r=\"E1\" t=\"str\"><v>a_x005F_x0041_b</v></c></row>",
                           "", {"</t><r><t>漢</t></r><r><t xml:space=\"preserve\"> 字 </t></r><rPh sb=\"0\" eb=\"1\"><t>かん</t></rPh><t>",
                                "_xD83D__xDE00__x0009_"}));
  const auto workbook = Workbook::Open(dir / "t.xlsx");
  EXPECT_EQ(workbook->CellText(1, 1), "漢 字 ");
  EXPECT_EQ(workbook->CellText(1, 2), "\xF0\x9F\x98\x80\t");
  EXPECT_EQ(workbook->CellText(1, 3), "TRUE");
  EXPECT_EQ(workbook->CellText(1, 4), "FALSE");
  EXPECT_EQ(workbook->CellText(1, 5), "a_x0041_b");
  EXPECT_EQ(workbook->CellText(0, 1), "");
  EXPECT_EQ(workbook->CellText(99, 99), "");
}

TEST(XlsxRead, EmptySharedStringAndIsoDateCells) {
  ScratchDir dir;
  WriteZip(dir / "d.xlsx",
           MinimalWorkbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v/></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
                           "<c r=\"C1\" t=\"d\"><v>2021-01-01T10:10:10</v></c>"
                           "<c r=\"D1\" t=\"d\"><v>2021-01-01</v></c>"
                           "<c r=\"E1\" t=\"d\"><v>10:10:10</v></c><c r=\"F1\" t=\"d\"><v>soon</v></c></row>",
                           "", {"text"}));
  const auto workbook = Workbook::Open(dir / "d.xlsx");
  const std::vector<std::string> expected = {"", "text", "2021-01-01 10:10:10", "2021-01-01", "10:10:10", "soon"};
  for (int col = 1; col <= 6; ++col) EXPECT_EQ(workbook->CellText(1, col), expected[col - 1]) << col;
}

// Sets the declared uncompressed size of an entry in its local header and in the central
// directory.
void PatchDeclaredSize(std::string& zip, const std::string& name, std::uint32_t size) {
  const auto patch = [&](const char* signature, std::size_t sizeOffset, std::size_t nameOffset,
                         std::size_t headerSize) {
    for (std::size_t pos = zip.find(signature); pos != std::string::npos;
         pos = zip.find(signature, pos + 1)) {
      std::uint16_t nameLength;
      std::memcpy(&nameLength, zip.data() + pos + nameOffset, 2);
      if (zip.compare(pos + headerSize, nameLength, name) == 0) {
        std::memcpy(zip.data() + pos + sizeOffset, &size, 4);
      }
    }
  };
  patch("PK\x03\x04", 22, 26, 30);
  patch("PK\x01\x02", 24, 28, 46);
}

TEST(XlsxRead, BrokenOrHostileFilesRaise) {
  ScratchDir dir;
  const std::string padding(4 << 20, ' ');  // compresses to almost nothing
  const std::string sheetPart = "xl/worksheets/sheet1.xml";
  const auto build = [&](const std::string& name, ZipEntries entries) {
    WriteZip(dir / name, entries);
    return dir / name;
  };
  const auto withSheet = [&](const std::string& xml) {
    ZipEntries entries = MinimalWorkbook("");
    for (auto& [name, data] : entries) {
      if (name == sheetPart) data = xml;
    }
    return entries;
  };
  const std::string head = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";

  std::vector<std::pair<std::string, std::filesystem::path>> cases;
  const std::string good = ReadBytes(Fixture("date.xlsx"));
  WriteBytes(dir / "truncated.xlsx", good.substr(0, good.size() / 2));
  cases.emplace_back("truncated", dir / "truncated.xlsx");
  WriteBytes(dir / "text.xlsx", "just some text, not a workbook");
  cases.emplace_back("not a zip", dir / "text.xlsx");
  cases.emplace_back("missing file", dir / "none.xlsx");
  cases.emplace_back("zip without workbook", build("plain.xlsx", {{"a.txt", "hello"}}));
  cases.emplace_back("malformed sheet XML", build("bad.xlsx", withSheet(head + "<sheetData><row>")));
  cases.emplace_back("rows out of order",
                     build("order.xlsx", withSheet(head + "<sheetData><row r=\"2\"/><row r=\"1\"/></sheetData></worksheet>")));
  cases.emplace_back("cell beyond the last column",
                     build("wide.xlsx", withSheet(head + "<sheetData><row r=\"1\"><c r=\"XFE1\"/></row></sheetData></worksheet>")));
  cases.emplace_back("cell in another row",
                     build("row.xlsx", withSheet(head + "<sheetData><row r=\"1\"><c r=\"A2\"/></row></sheetData></worksheet>")));

  // A sheet that claims to be 4 GiB, and one that is larger than it claims.
  const std::string bombXml = head + "<sheetData/>" + padding + "</worksheet>";
  WriteZip(dir / "bomb.xlsx", withSheet(bombXml));
  std::string bomb = ReadBytes(dir / "bomb.xlsx");
  PatchDeclaredSize(bomb, sheetPart, 0xFFFFFFF0u);
  WriteBytes(dir / "huge.xlsx", bomb);
  cases.emplace_back("declared huge", dir / "huge.xlsx");
  PatchDeclaredSize(bomb, sheetPart, 100);
  WriteBytes(dir / "liar.xlsx", bomb);
  cases.emplace_back("larger than declared", dir / "liar.xlsx");

  for (const auto& [what, path] : cases) {
    SCOPED_TRACE(what);
    try {
      Workbook::Open(path);
      ADD_FAILURE() << "opened";
    } catch (const EWorkbookError& error) {
      EXPECT_NE(error.Message().find(path.filename().string()), std::string::npos) << error.Message();
    }
  }
}

// XML forbids an attribute twice on one element; other readers reject such a sheet, and
// which of the two counts is anyone's guess, so the sheet is refused as damaged.
TEST(XlsxRead, RepeatedAttributeOfACellOrRowIsDamage) {
  std::string many;
  for (int k = 1; k <= 20; ++k) many += " a" + std::to_string(k) + "=\"" + std::to_string(k) + "\"";
  const struct {
    const char* what;
    std::string rows;
    std::string damage;  // "" when the sheet opens
  } cases[] = {
      {"type twice", "<row r=\"2\"><c r=\"C2\" t=\"inlX\" t=\"n\"><v>5</v></c></row>",
       "the cell C2 carries the attribute \"t\" twice"},
      {"style twice, apart", "<row r=\"2\"><c r=\"A2\"/><c r=\"B2\" s=\"0\" t=\"n\" s=\"1\"/></row>",
       "the cell B2 carries the attribute \"s\" twice"},
      {"among many", "<row r=\"3\"><c r=\"D3\"" + many + " a7=\"x\"/></row>",
       "the cell D3 carries the attribute \"a7\" twice"},
      {"on a row", "<row r=\"4\" spans=\"1:2\" spans=\"1:3\"><c r=\"A4\"><v>1</v></c></row>",
       "the row 4 carries the attribute \"spans\" twice"},
      {"many, none twice", "<row r=\"3\"><c r=\"D3\"" + many + "><v>7</v></c></row>", ""},
      {"same local name, other prefix",
       "<row r=\"3\"><c r=\"D3\" xmlns:x=\"urn:x\" x:t=\"s\" t=\"n\"><v>7</v></c></row>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteZip(dir / "dup.xlsx", MinimalWorkbook(c.rows));
    try {
      const auto workbook = Workbook::Open(dir / "dup.xlsx");
      EXPECT_EQ(c.damage, "") << "opened";
      if (c.damage.empty()) {
        EXPECT_EQ(workbook->CellText(3, 4), "7");
      }
    } catch (const EWorkbookError& error) {
      EXPECT_EQ(error.Message(), "Cannot open " + (dir / "dup.xlsx").string() +
                                     ": The worksheet xl/worksheets/sheet1.xml is damaged: " + c.damage);
    }
  }
}

TEST(XlsxRead, SharedStringIndexOutOfRangeRaises) {
  ScratchDir dir;
  WriteZip(dir / "sst.xlsx",
           MinimalWorkbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>-1</v></c>"
                           "<c r=\"C1\" t=\"s\"><v>x</v></c><c r=\"D1\" t=\"s\"><v>0</v></c></row>",
                           "", {"only"}));
  const auto workbook = Workbook::Open(dir / "sst.xlsx");
  EXPECT_EQ(workbook->CellText(1, 4), "only");
  for (int col = 1; col <= 3; ++col) EXPECT_THROW(workbook->CellText(1, col), EWorkbookError) << col;
}

}  // namespace

// A sheet is read from its text until it is first changed, and from its tree after that:
// both must give every cell's text, whatever the layout of the markup.
TEST(XlsxRead, EveryLayoutReadsTheSameBeforeAndAfterAChange) {
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  const struct {
    const char* what;
    std::string sheet;
  } cases[] = {
      {"compact", "<worksheet " + ns + "><sheetData><row r=\"1\"><c r=\"A1\"><v>1.5</v></c>"
                  "<c r=\"B1\" t=\"s\"><v>0</v></c></row><row r=\"3\"><c r=\"C3\" t=\"inlineStr\"><is><t>x</t></is></c>"
                  "</row></sheetData></worksheet>"},
      {"indented, with comments and instructions",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet " + ns + ">\n  <sheetData>\n    <!-- rows -->\n"
       "    <row r=\"1\">\n      <c r=\"A1\"><v>1.5</v></c>\n      <?pi x?>\n      <c r=\"B1\" t=\"s\"><v>0</v></c>\n"
       "    </row>\n    <row r=\"2\"/>\n    <row r=\"3\">\n      <c r=\"C3\" t=\"inlineStr\"><is><t>x</t></is></c>\n"
       "      <!-- a <c> in a comment -->\n    </row>\n  </sheetData>\n</worksheet>\n"},
      {"prefixed", "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
                   "<x:row r=\"1\"><x:c r=\"A1\"><x:v>1.5</x:v></x:c><x:c r=\"B1\" t=\"s\"><x:v>0</x:v></x:c></x:row>"
                   "<x:row r=\"3\"><x:c r=\"C3\" t=\"inlineStr\"><x:is><x:t>x</x:t></x:is></x:c></x:row>"
                   "</x:sheetData></x:worksheet>"},
      {"without positions", "<worksheet " + ns + "><sheetData><row><c><v>1.5</v></c><c t=\"s\"><v>0</v></c></row>"
                            "<row/><row><c/><c/><c t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData></worksheet>"},
      {"quoted '>', entities and CDATA",
       "<worksheet " + ns + "><sheetData><row r=\"1\" x='a>b'><c r=\"A1\" y=\"</row>\"><v>1.5</v></c>"
       "<c r=\"B1\" t=\"s\"><v>&#48;</v></c></row><row r=\"3\"><c r=\"C3\" t=\"inlineStr\"><is><t><![CDATA[x]]></t>"
       "</is></c></row></sheetData></worksheet>"},
      {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet " + ns + "><sheetData><row r=\"1\">"
                  "<c r=\"A1\"><v>1.5</v></c><c r=\"B1\" t=\"s\"><v>0</v></c></row><row r=\"3\"><c r=\"C3\" "
                  "t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData><!-- \xE9 --></worksheet>"},
  };
  const std::vector<std::pair<xlsx::CellPos, std::string>> expected = {
      {{1, 1}, "1.5"}, {{1, 2}, "shared"}, {{1, 3}, ""}, {{2, 1}, ""}, {{3, 3}, "x"}, {{3, 2}, ""}, {{4, 1}, ""}};
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZipEntries entries = MinimalWorkbook("", "", {"shared"});
    for (auto& [name, data] : entries) {
      if (name == "xl/worksheets/sheet1.xml") data = c.sheet;
    }
    const std::filesystem::path path = dir / (std::string(c.what).substr(0, 6) + ".xlsx");
    WriteZip(path, entries);
    const auto workbook = Workbook::Open(path);
    EXPECT_EQ(workbook->RowCount(), 3);
    EXPECT_EQ(workbook->ColCount(), 3);
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& [pos, text] : expected) EXPECT_EQ(workbook->CellText(pos.row, pos.col), text) << pass;
      workbook->SetCellText(4, 4, "answer");
    }
    EXPECT_EQ(workbook->CellText(4, 4), "answer");
  }
}

// The budget charges a part's text once and its tree by what the markup opens.
TEST(XlsxRead, MemoryBudgetChargesTextOnceAndTreeByMarkup) {
  const std::string text(1 << 20, 'x');
  std::string markup;
  for (int k = 0; k < 100000; ++k) markup += "<a b=\"1\"/>";  // 1 MB, a node and an attribute each
  const struct {
    const char* what;
    std::string xml;
    std::uint64_t budget;
    bool fits;
  } cases[] = {
      {"text within", "<r>" + text + "</r>", (1 << 20) + 4096, true},
      {"text beyond", "<r>" + text + "</r>", (1 << 20) - 4096, false},
      {"markup within", "<r>" + markup + "</r>", 1'000'000 + 100'000 * 104 + 4096, true},
      {"markup beyond", "<r>" + markup + "</r>", 1'000'000 + 100'000 * 104 - 4096, false},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteZip(dir / "part.zip", {{"part.xml", c.xml}});
    xlsx::ZipPackage package(std::make_shared<const std::string>(ReadBytes(dir / "part.zip")), c.budget);
    if (c.fits) {
      EXPECT_EQ(package.Read("part.xml").size(), c.xml.size());
    } else {
      EXPECT_THROW(package.Read("part.xml"), EWorkbookError);
    }
  }
}

namespace {

// Each cell of the first rows and columns as its XML, read from `sheet` as it stands.
std::string CellsAsXml(const xlsx::WorksheetCells& sheet) {
  std::ostringstream out;
  for (int row = 1; row <= 3; ++row) {
    for (int col = 1; col <= 3; ++col) {
      sheet.ReadCell(row, col).print(out, "", pugi::format_raw);
      out << '|';
    }
  }
  const xlsx::CellPos last = sheet.LastUsedCell();
  out << last.row << ',' << last.col;
  return out.str();
}

}  // namespace

// Every snippet put at every place of a small sheet: the sheet read row by row, when it
// takes the text at all, must be the sheet a whole parse reads, with the same cells; a
// sheet the whole parse refuses is refused when it opens.
TEST(XlsxRead, RowByRowReaderAgreesWithTheWholeParse) {
  const std::string sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"http://schemas.openxmlformats.org/"
      "spreadsheetml/2006/main\"><dimension ref=\"A1:B2\"/><sheetData>\n<row r=\"1\"><c r=\"A1\"><v>1</v></c>"
      "<c r=\"B1\" t=\"inlineStr\"><is><t>x &amp; y</t></is></c></row>\n<row r=\"2\"><c r=\"A2\" t=\"str\">"
      "<v>two</v></c></row></sheetData><pageMargins left=\"0.7\"/></worksheet>";
  const std::vector<std::string> snippets = {
      std::string(1, '\0'), "<?xml version=\"1.0\"?>", "<?xml?>", "<?>", "<? ?>", "<?pi x?>", "]]>", "stray",
      "\x01", "\x1F", "&bogus;", "&#0;", "&#xD800;", "&", "&amp", "<!-- c -->", "<!-- a -- b -->",
      "<![CDATA[x]]>", "<a:b/>", "<1bad/>", "<a$b/>", "<c r=\"Z9\"/>", "\"", "'", "=", "<", ">", "</row>",
      "<row>", "<row/>", "</c>", "<c>", "<!DOCTYPE x>", "\r\n", " a=\"1\"", " a='1' a='2'", " r=\"A1\"",
      std::string("<!-- \0 -->", 10), "\xEF\xBB\xBF", "\xFF"};
  int lazy = 0, refused = 0;
  for (const std::string& snippet : snippets) {
    for (std::size_t at = 0; at <= sheet.size(); ++at) {
      std::string text = sheet;
      text.insert(at, snippet);
      xlsx::MemoryBudget budget(1 << 30);
      std::unique_ptr<xlsx::WorksheetCells> cells;
      try {
        cells = std::make_unique<xlsx::WorksheetCells>(text, "sheet.xml", budget);
      } catch (const EWorkbookError&) {
        // Refused by the whole parse, or by the checks every sheet passes.
        ++refused;
        continue;
      }
      const std::string read = CellsAsXml(*cells);
      std::string whole;
      try {
        cells->Root();  // parses the whole text, when it was read row by row
        whole = CellsAsXml(*cells);
      } catch (const EWorkbookError& error) {
        whole = "refused: " + error.Message();
      }
      if (read != whole) ADD_FAILURE() << "snippet " << ::testing::PrintToString(snippet) << " at " << at << ": " << read << "\nparsed whole: " << whole;
      ++lazy;
    }
  }
  // Both readers met: most places take most snippets, many do not.
  EXPECT_GT(lazy, 1000);
  EXPECT_GT(refused, 1000);
}

// The faults a whole parse finds between rows, found when the workbook opens and named
// as the whole parse names them.
TEST(XlsxRead, DamageBetweenRowsIsRefusedWhenTheWorkbookOpens) {
  for (const std::string& between : {std::string(1, '\0'), std::string("<?xml version=\"1.0\"?>"), std::string("<?>")}) {
    SCOPED_TRACE(::testing::PrintToString(between));
    ScratchDir dir;
    WriteZip(dir / "book.xlsx", MinimalWorkbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + between +
                                                "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"));
    try {
      Workbook::Open(dir / "book.xlsx");
      ADD_FAILURE() << "opened";
    } catch (const EWorkbookError& error) {
      EXPECT_NE(error.Message().find("The workbook part xl/worksheets/sheet1.xml is not valid XML"), std::string::npos)
          << error.Message();
    }
  }
}

// Reading .xlsx/.xlsm workbooks: every real fixture, cell texts of each kind, and files
// that are broken or hostile.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>

#include "XlsxTestSupport.h"
#include "platform/Encoding.h"
#include "workbook/Workbook.h"
#include "workbook/xlsx/BudgetScope.h"
#include "workbook/xlsx/CellRef.h"
#include "workbook/xlsx/WorksheetCells.h"
#include "workbook/xlsx/XmlParts.h"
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

// The budget charges a part's text once and its tree by what pugixml takes for the markup,
// as it is built: a node and an attribute each of 64 and 40 bytes, in blocks of 32 KB.
TEST(XlsxRead, MemoryBudgetChargesTextOnceAndTreeByMarkup) {
  constexpr std::uint64_t kSlack = 64 << 10;
  const std::string text(1 << 20, 'x');
  std::string markup;
  for (int k = 0; k < 100000; ++k) markup += "<a b=\"1\"/>";  // 1 MB, a node and an attribute each
  const struct {
    const char* what;
    std::string xml;
    std::uint64_t budget;
    bool fits;
  } cases[] = {
      {"text within", "<r>" + text + "</r>", (1 << 20) + kSlack, true},
      {"text beyond", "<r>" + text + "</r>", (1 << 20) - kSlack, false},
      {"markup within", "<r>" + markup + "</r>", 1'000'000 + 100'000 * 104 + kSlack, true},
      {"markup beyond", "<r>" + markup + "</r>", 1'000'000 + 100'000 * 104 - kSlack, false},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteZip(dir / "part.zip", {{"part.xml", c.xml}});
    xlsx::ZipPackage package(std::make_shared<const std::string>(ReadBytes(dir / "part.zip")), c.budget);
    const xlsx::BudgetScope scope(package.Budget());
    const auto readAndParse = [&] {
      std::string xml = package.Read("part.xml");
      EXPECT_EQ(xml.size(), c.xml.size());
      pugi::xml_document doc;
      xlsx::ParseXmlPartInPlace(doc, xml, "part.xml");
    };
    if (c.fits) {
      EXPECT_NO_THROW(readAndParse());
    } else {
      EXPECT_THROW(readAndParse(), EWorkbookError);
    }
  }
}

// Workbooks read one after another on one pool (an export, then the check of its copy):
// each account gives back all it held, its trees' blocks included, when it goes; a tree
// the pool cannot give is the workbook's size, never a fault of its XML.
TEST(XlsxRead, AccountsOnAPoolGiveBackAllTheyHeld) {
  constexpr std::uint64_t kPool = 1 << 20;
  const auto pool = std::make_shared<xlsx::MemoryBudget>(kPool);
  {
    xlsx::MemoryBudget account(pool);
    account.Charge(1000, "part.xml");
    const xlsx::BudgetScope scope(account);
    pugi::xml_document doc;
    xlsx::ParseXmlPart(doc, "<a><b c=\"1\"/></a>", "part.xml");
    EXPECT_LT(pool->Left(), kPool - 1000);
    std::string markup;
    for (int k = 0; k < 20000; ++k) markup += "<b/>";
    pugi::xml_document large;
    try {
      xlsx::ParseXmlPart(large, "<a>" + markup + "</a>", "large.xml");
      ADD_FAILURE() << "parsed";
    } catch (const EWorkbookError& error) {
      EXPECT_NE(error.Message().find("too large"), std::string::npos) << error.Message();
    }
  }
  EXPECT_EQ(pool->Left(), kPool);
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

// A sheet refused while it is indexed gives back all it charged: the budget is the
// workbook's, which goes on after a sheet it reads for an insert or a check is refused.
TEST(XlsxRead, ARefusedSheetGivesBackWhatItCharged) {
  const std::string head =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  const struct {
    const char* what;
    std::string sheetData;
  } cases[] = {
      // Rows without positions are indexed from the whole parse, which then finds the fault.
      {"cells out of order", "<row><c><v>1</v></c></row><row><c r=\"B2\"/><c r=\"A2\"/></row>"},
      {"a cell in another row", "<row><c><v>1</v></c></row><row><c r=\"A7\"/></row>"},
  };
  for (const auto& c : cases) {
    xlsx::MemoryBudget budget(1 << 30);
    EXPECT_THROW(xlsx::WorksheetCells(head + c.sheetData + "</sheetData></worksheet>", "sheet.xml", budget),
                 EWorkbookError)
        << c.what;
    EXPECT_EQ(budget.Left(), std::uint64_t{1} << 30) << c.what;
  }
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
namespace {

const std::string kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kSheetPart = "xl/worksheets/sheet1.xml";
const std::string kStringsPart = "xl/sharedStrings.xml";

void ReplacePart(ZipEntries& entries, const std::string& part, const std::string& data) {
  for (auto& [name, bytes] : entries) {
    if (name == part) bytes = data;
  }
}

// A row holding one cell in column A; `cell` is what follows the position in its start tag.
std::string RowOfOneCell(int row, const std::string& cell, const std::string& rowAttributes = "") {
  const std::string r = std::to_string(row);
  return "<row r=\"" + r + "\"" + rowAttributes + "><c r=\"A" + r + "\"" + cell + "</c></row>";
}

// The text of each cell of column A, rows 1 to `rows`: read from the sheet's text, and again
// from its tree once a change has parsed it whole.
std::vector<std::string> ColumnTextsBothWays(const std::filesystem::path& path, int rows) {
  const auto workbook = Workbook::Open(path);
  std::vector<std::string> texts;
  for (int row = 1; row <= rows; ++row) texts.push_back(workbook->CellText(row, 1));
  workbook->SetCellText(rows + 1, 2, "change");
  for (int row = 1; row <= rows; ++row) {
    EXPECT_EQ(workbook->CellText(row, 1), texts[static_cast<std::size_t>(row - 1)]) << "row " << row << " parsed whole";
  }
  return texts;
}

// A number, a string index, a Boolean, an error and a date are tokens, read without the
// white space around them; text keeps its spaces. openpyxl reads every case it can read the
// same way.
TEST(XlsxRead, TokenValuesReadWithoutTheWhiteSpaceAroundThem) {
  const struct {
    const char* what;
    const char* cell;  // what follows the position in the cell's start tag
    const char* text;
    const char* openpyxl;  // what openpyxl reads, as Python writes it; none when it reads otherwise
  } cases[] = {
      {"number on its own line", "><v>\n12\n</v>", "12", "12"},
      {"number in spaces", "><v> 1.5 </v>", "1.5", "1.5"},
      {"number in a tab and a carriage return", "><v>\t7&#13;\n</v>", "7", "7"},
      {"shared string index in spaces", " t=\"s\"><v> 0 </v>", "zero", "'zero'"},
      {"shared string index on its own line", " t=\"s\"><v>\n1\n</v>", "one", "'one'"},
      {"Boolean in spaces", " t=\"b\"><v> 1 </v>", "TRUE", "True"},
      {"false Boolean on its own line", " t=\"b\"><v>\n0\n</v>", "FALSE", "False"},
      {"formula's cached number", "><f>1+1</f><v>\n2\n</v>", "2", "2"},
      {"formula's cached text keeps its spaces", " t=\"str\"><f>\" x \"</f><v> x </v>", " x ", "' x '"},
      {"inline text keeps its spaces", " t=\"inlineStr\"><is><t xml:space=\"preserve\"> a </t></is>", " a ", "' a '"},
      {"error in spaces", " t=\"e\"><v> #N/A </v>", "#N/A", nullptr},  // openpyxl keeps the spaces
      {"date in spaces", " t=\"d\"><v> 2021-01-01T10:10:10 </v>", "2021-01-01 10:10:10", nullptr},  // refused
      {"white space only", "><v> \n </v>", "", nullptr},  // refused
      {"shared string cell of white space only", " t=\"s\"><v> </v>", "", nullptr},
  };
  std::string rows, openpyxlRows, openpyxlExpected;
  int row = 0, openpyxlRow = 0;
  for (const auto& c : cases) {
    rows += RowOfOneCell(++row, c.cell);
    if (!c.openpyxl) continue;
    openpyxlRows += RowOfOneCell(++openpyxlRow, c.cell);
    openpyxlExpected += std::string(c.openpyxl) + "\n";
  }
  ScratchDir dir;
  WriteZip(dir / "ws.xlsx", MinimalWorkbook(rows, "", {"zero", "one"}));
  const std::vector<std::string> texts = ColumnTextsBothWays(dir / "ws.xlsx", row);
  for (std::size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(texts[k], cases[k].text) << cases[k].what;

  WriteZip(dir / "py.xlsx", MinimalWorkbook(openpyxlRows, "", {"zero", "one"}));
  EXPECT_EQ(RunPython("import openpyxl\nws = openpyxl.load_workbook('" + (dir / "py.xlsx").string() +
                      "', data_only=True).active\nfor row in ws.iter_rows(): print(repr(row[0].value))\n"),
            openpyxlExpected);
}

// Only the text and runs of the spreadsheet namespace, transitional or strict, are part of
// a string, whatever prefix names it and wherever it is declared: on the root (which a cell
// read from the sheet's text alone does not hold), on the row, or on the element.
TEST(XlsxRead, TextOfOtherNamespacesIsNoPartOfAString) {
  const std::string other = "urn:example:other";
  const struct {
    const char* what;
    std::string rowAttributes;
    std::string cell;  // what follows the position in the cell's start tag
    const char* text;
  } cases[] = {
      {"other namespace declared on the root", "", " t=\"inlineStr\"><is><t>no</t><o:t>yes</o:t></is>", "no"},
      {"declared on the element", "",
       " t=\"inlineStr\"><is><t>no</t><p:t xmlns:p=\"" + other + "\">yes</p:t></is>", "no"},
      {"default namespace of another", "",
       " t=\"inlineStr\"><is><t xmlns=\"" + other + "\">yes</t><t>no</t></is>", "no"},
      {"declared on the row", " xmlns:q=\"" + other + "\"", " t=\"inlineStr\"><is><t>no</t><q:t>yes</q:t></is>",
       "no"},
      {"runs of another namespace", "",
       " t=\"inlineStr\"><is><r><t>a</t></r><o:r><t>b</t></o:r><r><o:t>c</o:t><t>d</t></r></is>", "ad"},
      {"main namespace by a prefix of the root", "",
       " t=\"inlineStr\"><is><x:t>a</x:t><x:r><x:t>b</x:t></x:r></is>", "ab"},
      {"strict namespace", "", " t=\"inlineStr\"><is><s:t>a</s:t><s:r><s:t>b</s:t></s:r></is>", "ab"},
      {"main namespace by a prefix of the cell", "",
       " t=\"inlineStr\" xmlns:m=\"" + kMainNs + "\"><m:is><m:t>a</m:t></m:is>", "a"},
      {"prefix of the root bound to another on the cell", "",
       " t=\"inlineStr\" xmlns:x=\"" + other + "\"><is><x:t>no</x:t><t>yes</t></is>", "yes"},
      {"prefix declared nowhere, as loosely written parts have it", "",
       " t=\"inlineStr\"><is><t>a</t><u:t>b</u:t></is>", "ab"},
      {"value of another namespace", "", "><o:v>5</o:v><v>6</v>", "6"},
      {"shared string with text of another namespace", "", " t=\"s\"><v>0</v>", "one"},
      {"shared string after an item of another namespace", "", " t=\"s\"><v>1</v>", "three"},
  };
  std::string rows;
  int row = 0;
  for (const auto& c : cases) rows += RowOfOneCell(++row, c.cell, c.rowAttributes);
  const std::string declarations = "xmlns:o=\"" + other + "\" xmlns:x=\"" + kMainNs +
                                   "\" xmlns:s=\"http://purl.oclc.org/ooxml/spreadsheetml/main\" ";
  ZipEntries entries = MinimalWorkbook(rows);
  InsertBefore(entries, kSheetPart, "xmlns=", declarations);
  ReplacePart(entries, kStringsPart,
              "<sst xmlns=\"" + kMainNs + "\" xmlns:o=\"" + other + "\"><si><t>one</t><o:t>two</o:t></si>"
              "<o:si><t>skipped</t></o:si><si><r><t>th</t></r><o:r><t>x</t></o:r><r><t>ree</t></r></si></sst>");
  ScratchDir dir;
  WriteZip(dir / "ns.xlsx", entries);
  const std::vector<std::string> texts = ColumnTextsBothWays(dir / "ns.xlsx", row);
  for (std::size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(texts[k], cases[k].text) << cases[k].what;
}

// A stored number or shared string index may begin with one "+", as openpyxl and
// LibreOffice read it; a second sign, a blank or nothing after it leaves no number. openpyxl
// reads the same every case it does not refuse.
TEST(XlsxRead, AStoredNumberMayBeginWithAPlusSign) {
  const struct {
    const char* stored;
    const char* number;        // the text of a number cell that stores it
    const char* sharedString;  // of a shared string cell; none when the index is refused
    const char* openpyxl;      // what openpyxl reads of both, as Python writes it; none when it refuses
  } cases[] = {
      {"+5", "5", "s5", "5 's5'"},
      {"+1", "1", "s1", "1 's1'"},
      {"+1.5E3", "1500", nullptr, "1500.0"},
      {"+.5", "0.5", nullptr, "0.5"},
      {"-5", "-5", nullptr, "-5"},
      {"++5", "++5", nullptr, nullptr},
      {"+-5", "+-5", nullptr, nullptr},
      {"+", "+", nullptr, nullptr},
      {"+ 5", "+ 5", nullptr, nullptr},
  };
  const std::vector<std::string> strings = {"s0", "s1", "s2", "s3", "s4", "s5"};
  std::string rows, openpyxlRows, openpyxlExpected;
  int row = 0, openpyxlRow = 0;
  for (const auto& c : cases) {
    const std::string number = "><v>" + std::string(c.stored) + "</v>";
    const auto andSharedString = [&](int at) {
      return number + "</c><c r=\"B" + std::to_string(at) + "\" t=\"s\"><v>" + c.stored + "</v>";
    };
    ++row;
    rows += RowOfOneCell(row, andSharedString(row));
    if (!c.openpyxl) continue;
    ++openpyxlRow;
    openpyxlRows += RowOfOneCell(openpyxlRow, c.sharedString ? andSharedString(openpyxlRow) : number);
    openpyxlExpected += std::string(c.openpyxl) + (c.sharedString ? "" : " None") + "\n";
  }
  ScratchDir dir;
  WriteZip(dir / "plus.xlsx", MinimalWorkbook(rows, "", strings));
  const std::vector<std::string> texts = ColumnTextsBothWays(dir / "plus.xlsx", row);
  const auto workbook = Workbook::Open(dir / "plus.xlsx");
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(texts[k], c.number);
    const int at = static_cast<int>(k) + 1;
    try {
      EXPECT_EQ(workbook->CellText(at, 2), c.sharedString ? c.sharedString : "(refused)");
    } catch (const EWorkbookError& error) {
      EXPECT_EQ(c.sharedString, nullptr) << error.Message();
      EXPECT_EQ(error.Message(), "The cell B" + std::to_string(at) + " refers to shared string \"" + c.stored +
                                     "\", which the workbook does not have");
    }
  }

  WriteZip(dir / "py.xlsx", MinimalWorkbook(openpyxlRows, "", strings));
  EXPECT_EQ(RunPython("import openpyxl\nws = openpyxl.load_workbook('" + (dir / "py.xlsx").string() +
                      "').active\nfor row in ws.iter_rows(): print(*(repr(cell.value) for cell in row))\n"),
            openpyxlExpected);
}

// A part in an encoding other than those of Unicode is decoded from it, or refused naming
// the encoding and the part; a part in UTF-16 reads as before. A UTF-8 byte-order mark gives
// way to the declaration, as openpyxl and LibreOffice have it; a UTF-16 one does not, as
// LibreOffice has it (openpyxl refuses the part). UTF-7, which may hide markup in its base64
// runs, is refused by any name.
TEST(XlsxRead, PartsInTheEncodingTheirDeclarationNames) {
  const auto sheet = [](const std::string& declaration, const std::string& text) {
    return declaration + "<worksheet xmlns=\"" + kMainNs + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\">"
           "<is><t>" + text + "</t></is></c></row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>"
           "</sheetData></worksheet>";
  };
  const auto strings = [](const std::string& declaration, const std::string& text) {
    return declaration + "<sst xmlns=\"" + kMainNs + "\"><si><t>" + text + "</t></si></sst>";
  };
  const auto declaring = [](const std::string& encoding) {
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>";
  };
  const std::string cp1252 = declaring("windows-1252");
  const std::string utf8 = declaring("UTF-8");
  const std::string mark = "\xEF\xBB\xBF";
  const std::string hiddenMarkup = "+ADw-/t+AD4-+ADw-t+AD4-x";  // UTF-7 for "</t><t>x"
  const std::string undecodable = strings(cp1252, "a\x81");
  const std::string sheetCannotRead = "The workbook part " + kSheetPart + " is written in the encoding ";
  struct Case {
    std::string what;
    std::string sheet, strings;
    std::vector<std::string> texts;  // of A1 and A2
    std::string error;               // what the refusal says, after the file's name
  };
  std::vector<Case> cases = {
      {"windows-1252", sheet(cp1252, "caf\xE9 \x80"), strings(cp1252, "na\xEFve"), {"café €", "naïve"}, ""},
      {"other quotes and letter case, and more after the encoding",
       sheet("<?xml version='1.0' encoding='WINDOWS-1252' standalone='yes'?>", "\xE9"), strings(utf8, "u"),
       {"é", "u"}, ""},
      {"Shift_JIS", sheet("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", "\x8A\xBF\x8E\x9A"), strings(utf8, "u"),
       {"漢字", "u"}, ""},
      {"UTF-16 with its byte-order mark",
       EncodeFromUtf8("\xEF\xBB\xBF" + sheet("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "café €"), "UTF-16LE"),
       strings(cp1252, "\xE9"), {"café €", "é"}, ""},
      {"UTF-8 byte-order mark and windows-1252", mark + sheet(cp1252, "caf\xE9 \x80"),
       mark + strings(cp1252, "na\xEFve"), {"café €", "naïve"}, ""},
      {"UTF-8 byte-order mark and windows-1252 on UTF-8 bytes: the declaration still wins",
       mark + sheet(cp1252, "\xC3\xA9"), strings(utf8, "u"), {"Ã©", "u"}, ""},
      {"UTF-16 little-endian byte-order mark and windows-1252",
       EncodeFromUtf8(mark + sheet(cp1252, "café €"), "UTF-16LE"), strings(utf8, "u"), {"café €", "u"}, ""},
      {"UTF-16 big-endian byte-order mark and windows-1252",
       EncodeFromUtf8(mark + sheet(cp1252, "café €"), "UTF-16BE"), strings(utf8, "u"), {"café €", "u"}, ""},
      {"an encoding iconv does not know", sheet("<?xml version=\"1.0\" encoding=\"x-no-such-thing\"?>", "a"),
       strings(utf8, "u"), {}, sheetCannotRead + "\"x-no-such-thing\", which this program cannot read"},
      {"what is no encoding name", sheet("<?xml version=\"1.0\" encoding=\"windows-1252//IGNORE\"?>", "a"),
       strings(utf8, "u"), {}, sheetCannotRead + "\"windows-1252//IGNORE\", which this program cannot read"},
      {"an encoding that does not keep ASCII", sheet("<?xml version=\"1.0\" encoding=\"IBM037\"?>", "a"),
       strings(utf8, "u"), {}, sheetCannotRead + "\"IBM037\", which this program cannot read"},
      {"a byte the encoding does not have", sheet(utf8, "a"), undecodable, {},
       "The workbook part " + kStringsPart + " is not valid windows-1252 text (Invalid windows-1252 text at byte " +
           std::to_string(undecodable.find('\x81')) + ")"},
  };
  for (const std::string name : {"UTF-7", "utf-7", "UTF7", "UTF-7-IMAP", "UNICODE-1-1-UTF-7", "csUnicode11UTF7"}) {
    for (const std::string& before : {std::string(), mark}) {
      cases.push_back({name + (before.empty() ? "" : " after a byte-order mark"),
                       before + sheet(declaring(name), hiddenMarkup), strings(utf8, "u"), {},
                       sheetCannotRead + "\"" + name + "\", which this program cannot read"});
    }
  }
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZipEntries entries = MinimalWorkbook("");
    ReplacePart(entries, kSheetPart, c.sheet);
    ReplacePart(entries, kStringsPart, c.strings);
    WriteZip(dir / "enc.xlsx", entries);
    try {
      EXPECT_EQ(ColumnTextsBothWays(dir / "enc.xlsx", 2), c.texts);
      EXPECT_EQ(c.error, "");
    } catch (const EWorkbookError& error) {
      EXPECT_EQ(error.Message(), "Cannot open " + (dir / "enc.xlsx").string() + ": " + c.error);
    }
    if (c.what == "windows-1252" || c.what == "UTF-8 byte-order mark and windows-1252") {
      EXPECT_EQ(RunPython("import openpyxl\nws = openpyxl.load_workbook('" + (dir / "enc.xlsx").string() +
                          "').active\nprint(ws['A1'].value, ws['A2'].value)\n"),
                "café € naïve\n");
    }
  }
}

// The sheet of a copy is written from its UTF-8 text and says so; the strings the export
// does not change keep their bytes and their encoding. Both read back as they were.
TEST(XlsxRead, CopyOfAWorkbookInALegacyEncodingReadsBack) {
  const std::string cp1252 = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>";
  ZipEntries entries = MinimalWorkbook("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>caf\xE9</t></is></c>"
                                       "<c r=\"B1\" t=\"s\"><v>0</v></c></row>");
  std::string sheet;
  for (const auto& [name, data] : entries) {
    if (name == kSheetPart) sheet = cp1252 + data.substr(data.find("?>") + 2);
  }
  ReplacePart(entries, kSheetPart, sheet);
  const std::string strings = cp1252 + "<sst xmlns=\"" + kMainNs + "\"><si><t>\x80 5</t></si></sst>";
  ReplacePart(entries, kStringsPart, strings);
  ScratchDir dir;
  WriteZip(dir / "source.xlsx", entries);
  const std::filesystem::path copy = Export(dir / "source.xlsx", dir / "copy.xlsx", 2, true);

  const std::string copySheet = ZipEntry(copy, kSheetPart);
  EXPECT_EQ(copySheet.find("windows-1252"), std::string::npos) << copySheet.substr(0, 80);
  EXPECT_NE(copySheet.find("caf\xC3\xA9"), std::string::npos);
  EXPECT_EQ(ZipEntry(copy, kStringsPart), strings);
  const auto workbook = Workbook::Open(copy);
  EXPECT_EQ(workbook->CellText(1, 1), "café");
  EXPECT_EQ(workbook->CellText(1, 2), Answer(1));
  EXPECT_EQ(workbook->CellText(1, 3), "€ 5");
  EXPECT_EQ(RunPython("import openpyxl\nws = openpyxl.load_workbook('" + copy.string() +
                      "').active\nprint(ws['A1'].value, '|', ws['B1'].value, '|', ws['C1'].value)\n"),
            "café | " + Answer(1) + " | € 5\n");
}

// A part decoded to UTF-8 is charged what its text holds once decoded: windows-1252 "€" is
// one byte in the zip and three in memory, where the bytes and the text are held at once
// while it is decoded.
TEST(XlsxRead, MemoryBudgetChargesTheDecodedText) {
  constexpr std::uint64_t kMiB = 1 << 20;
  const std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>" + std::string(kMiB, '\x80') + "</r>";
  ScratchDir dir;
  WriteZip(dir / "part.zip", {{"part.xml", xml}});
  const auto bytes = std::make_shared<const std::string>(ReadBytes(dir / "part.zip"));
  {
    xlsx::ZipPackage package(bytes, 4 * kMiB + 4096);
    const xlsx::ZipPackage::ChargedPart part = package.ReadCharged("part.xml");
    EXPECT_EQ(part.text.size(), 3 * kMiB + 28);
    EXPECT_EQ(part.text.substr(0, 27), "<?xml version=\"1.0\"?><r>\xE2\x82\xAC");
    EXPECT_GE(part.charge, 3 * kMiB);
    EXPECT_LE(part.charge, 3 * kMiB + 4096);
  }
  xlsx::ZipPackage package(bytes, 4 * kMiB - 4096);
  try {
    package.Read("part.xml");
    ADD_FAILURE() << "read";
  } catch (const EWorkbookError& error) {
    EXPECT_EQ(error.Message(), "The workbook part part.xml is too large (" + std::to_string(xml.size()) +
                                   " bytes uncompressed)");
  }
}

}  // namespace

// The report card: lookups that count the columns of the class sheet by position, exported
// with a column inserted among those columns, must still read the same cells.

#include <gtest/gtest.h>

#include "XlsxTestSupport.h"
#include "workbook/Workbook.h"

namespace {

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string Text(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// A formula cell with its value as last calculated; `str` for a text value.
std::string Formula(const std::string& ref, const std::string& formula, const std::string& value, bool str = false) {
  return "<c r=\"" + ref + "\"" + (str ? " t=\"str\"" : "") + "><f>" + formula + "</f><v>" + value + "</v></c>";
}

// The Card sheet's lookups (in column A from row 2), their values for student 3, and their
// texts once the answers' column D is inserted.
struct CardLookup {
  std::string formula, value, moved;
  bool str = false;
};

const std::vector<CardLookup>& CardLookups() {
  static const std::vector<CardLookup> lookups = {
      {"VLOOKUP(B1,Class!$A$2:$D$11,4,FALSE)", "55", "VLOOKUP(B1,Class!$A$2:$E$11,5,FALSE)"},
      {"INDEX(Class!$A$2:$D$11,MATCH(B1,Class!$A$2:$A$11,0),4)", "55",
       "INDEX(Class!$A$2:$E$11,MATCH(B1,Class!$A$2:$A$11,0),5)"},
      {"OFFSET(Class!$A$1,B1,3)", "55", "OFFSET(Class!$A$1,B1,4)"},
      {"SUM(OFFSET(Class!$A$2,0,3,10,1))", "675", "SUM(OFFSET(Class!$A$2,0,4,10,1))"},
      {"INDEX(Class!$A$1:$D$1,4)", "Score", "INDEX(Class!$A$1:$E$1,5)", true},
      {"VLOOKUP(B1,Scores,4,FALSE)", "55", "VLOOKUP(B1,Scores,5,FALSE)"},
      {"VLOOKUP(B1,Marks,4,FALSE)", "55", "VLOOKUP(B1,Marks,5,FALSE)"},
      {"INDEX(Marks[#Headers],4)", "Score", "INDEX(Marks[#Headers],5)", true},
      {"VLOOKUP(B1,Marks[[No]:[Score]],4,FALSE)", "55", "VLOOKUP(B1,Marks[[No]:[Score]],5,FALSE)"},
      {"INDEX(Marks[[#All],[Name]:[Score]],1,3)", "Score", "INDEX(Marks[[#All],[Name]:[Score]],1,4)", true},
      {"CardScore", "55", "CardScore"},
      {"OFFSET(Class!$D$1,B1,-2)", "student 3", "OFFSET(Class!$E$1,B1,-3)", true},
      {"VLOOKUP(B1,Class!$A$2:$D$11,2,FALSE)", "student 3", "VLOOKUP(B1,Class!$A$2:$E$11,2,FALSE)", true},
  };
  return lookups;
}

// Sheet Class: No, Name, Answer, Score for ten students (student k scores 40 + 5k), also as
// the table "Marks"; then the sheet Card, whose worksheet holds `card` after its cells, and
// the definedName elements `names`.
ZipEntries ClassAndCard(const std::string& card, const std::string& names) {
  std::string rows = "<row r=\"1\">" + Text("A1", "No") + Text("B1", "Name") + Text("C1", "Answer") +
                     Text("D1", "Score") + "</row>";
  for (int k = 1; k <= 10; ++k) {
    const std::string r = std::to_string(k + 1);
    rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + std::to_string(k) + "</v></c>" +
            Text("B" + r, "student " + std::to_string(k)) + Text("C" + r, "answer of student " + std::to_string(k)) +
            "<c r=\"D" + r + "\"><v>" + std::to_string(40 + 5 * k) + "</v></c></row>";
  }
  ZipEntries entries = MinimalWorkbook(rows, "<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>");
  for (auto& [name, xml] : entries) {
    if (name == "xl/workbook.xml") xml.replace(xml.find("Sheet1"), 6, "Class");
  }
  AddRelationship(entries, "xl/worksheets/sheet1.xml", "rId1", kRels + "/table", "../tables/table1.xml");
  AddPart(entries, "xl/tables/table1.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml",
          "<table xmlns=\"" + kMain + "\" id=\"1\" name=\"Marks\" displayName=\"Marks\" ref=\"A1:D11\">"
          "<autoFilter ref=\"A1:D11\"/><tableColumns count=\"4\"><tableColumn id=\"1\" name=\"No\"/>"
          "<tableColumn id=\"2\" name=\"Name\"/><tableColumn id=\"3\" name=\"Answer\"/><tableColumn id=\"4\" name=\"Score\"/>"
          "</tableColumns></table>");
  AddSheet(entries, "Card", "<worksheet xmlns=\"" + kMain + "\">" + card + "</worksheet>");
  InsertBefore(entries, "xl/workbook.xml", "</workbook>", "<definedNames>" + names + "</definedNames>");
  return entries;
}

// The report card: sheet Card looks up student 3 in the Class sheet, also through the name
// "Scores", and the name CardScore and a conditional format of Card do too.
ZipEntries ReportCard() {
  std::string card = "<row r=\"1\"><c r=\"B1\"><v>3</v></c></row>";
  for (std::size_t k = 0; k < CardLookups().size(); ++k) {
    const CardLookup& lookup = CardLookups()[k];
    const std::string r = std::to_string(k + 2);
    std::string more;
    if (k < 2) {  // students 1 and 2 by a shared formula, and student 3 by an array formula
      const std::string shared = k == 0 ? "<f t=\"shared\" ref=\"C2:C3\" si=\"0\">VLOOKUP(B2,Class!$A$2:$D$11,4,FALSE)</f>"
                                        : "<f t=\"shared\" si=\"0\"/>";
      more = "<c r=\"B" + r + "\"><v>" + std::to_string(k + 1) + "</v></c><c r=\"C" + r + "\">" + shared + "<v>" +
             std::to_string(45 + 5 * k) + "</v></c>";
    }
    if (k == 0) more += "<c r=\"D2\"><f t=\"array\" ref=\"D2\">INDEX(Class!$A$2:$D$11,B1,4)</f><v>55</v></c>";
    card += "<row r=\"" + r + "\">" + Formula("A" + r, lookup.formula, lookup.value, lookup.str) + more + "</row>";
  }
  return ClassAndCard("<sheetData>" + card + "</sheetData>"
                      "<conditionalFormatting sqref=\"A2\"><cfRule type=\"expression\" priority=\"1\">"
                      "<formula>A2&lt;&gt;VLOOKUP($B$1,Class!$A$2:$D$11,4,FALSE)</formula></cfRule></conditionalFormatting>",
                      "<definedName name=\"CardScore\">VLOOKUP(Card!$B$1,Class!$A$2:$D$11,4,FALSE)</definedName>"
                      "<definedName name=\"Scores\">Class!$A$2:$D$11</definedName>");
}

TEST(XlsxLookups, ReportCardReadsTheSameCellsAfterTheInsert) {
  ScratchDir dir;
  WriteZip(dir / "card.xlsx", ReportCard());
  const std::filesystem::path copy = Export(dir / "card.xlsx", dir / "card2.xlsx", 4, true);

  const auto source = Workbook::Open(dir / "card.xlsx");
  const auto exported = Workbook::Open(copy);
  const int rows = static_cast<int>(CardLookups().size()) + 1;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(exported->CellTextOn(1, r, c), source->CellTextOn(1, r, c)) << r << "," << c;
  }
  EXPECT_EQ(exported->CellText(4, 5), "55");  // the scores moved to E

  std::string expected;
  for (const CardLookup& lookup : CardLookups()) expected += "=" + lookup.moved + "\n";
  expected += "VLOOKUP(Card!$B$1,Class!$A$2:$E$11,5,FALSE) Class!$A$2:$E$11\n"
              "['A2<>VLOOKUP($B$1,Class!$A$2:$E$11,5,FALSE)']\n"
              "A1:E11\n"
              "=VLOOKUP(B2,Class!$A$2:$E$11,5,FALSE) =VLOOKUP(B3,Class!$A$2:$E$11,5,FALSE) =INDEX(Class!$A$2:$E$11,B1,5)\n";
  EXPECT_EQ(RunPython("import openpyxl\nwb = openpyxl.load_workbook('" + copy.string() + "')\n"
                      "card = wb['Card']\n"
                      "for r in range(2, " + std::to_string(rows + 1) + "): print(card.cell(r, 1).value)\n"
                      "names = {d.name: d.attr_text for d in wb.defined_names.definedName}\n"
                      "print(names['CardScore'], names['Scores'])\n"
                      "print([f for cf in card.conditional_formatting for rule in cf.rules for f in rule.formula])\n"
                      "print(wb['Class'].tables['Marks'].ref)\n"
                      "print(card['C2'].value, card['C3'].value, card['D2'].value)\n"),
            expected);
}

// A formula of Card!A2, and why the insert of column D is refused, or (the message empty)
// how the formula reads after it.
struct CardCase {
  std::string formula;
  std::string message;
  std::string moved;
  std::string name = "";  // another definedName element
};

template <std::size_t N>
void ExpectRefusedOrMoved(const CardCase (&cases)[N], const std::string& names) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    ScratchDir dir;
    WriteZip(dir / "card.xlsx", ClassAndCard("<sheetData><row r=\"1\"><c r=\"B1\"><v>3</v></c></row><row r=\"2\">" +
                                                 Formula("A2", c.formula, "55") + "</row></sheetData>",
                                             names + c.name));
    try {
      const std::filesystem::path copy = Export(dir / "card.xlsx", dir / "card2.xlsx", 4, true);
      if (!c.message.empty()) {
        ADD_FAILURE() << "inserted";
        continue;
      }
      const std::string sheet = ZipEntry(copy, "xl/worksheets/sheet2.xml");
      EXPECT_NE(sheet.find("<f>" + c.moved + "</f>"), std::string::npos) << sheet;
    } catch (const EWorkbookError& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
  }
}

// A number counting columns in a defined name whose cells depend on the cell using it cannot
// be made to follow every use: where those cells may lie on the sheet that takes the column,
// the insert is refused. A position MATCH finds, a name whose cells lie elsewhere, and a name
// of fixed cells are no reason to.
TEST(XlsxLookups, NumberCountingInANameCountedFromItsUseIsRefused) {
  const std::string names = "<definedName name=\"Near\">Class!A1:D10</definedName>"  // from Card!A2: Class!A2:D11
                            "<definedName name=\"Here\">A1:D10</definedName>"  // on the using cell's sheet
                            "<definedName name=\"Scores\">Class!$A$2:$D$11</definedName>";
  const std::string refused = " counts columns by number in a defined name whose cells depend on the cell using it.";
  const CardCase cases[] = {
      {"VLOOKUP(B1,Near,4,FALSE)", "Cannot insert cells: the formula =VLOOKUP(B1,Near,4,FALSE) in Card!A2" + refused, ""},
      {"INDEX(Near,B1,4)", "Cannot insert cells: the formula =INDEX(Near,B1,4) in Card!A2" + refused, ""},
      {"SUM(OFFSET(Near,0,3,10,1))", "Cannot insert cells: the formula =SUM(OFFSET(Near,0,3,10,1)) in Card!A2" + refused, ""},
      {"CardScore",
       "Cannot insert cells: the defined name \"CardScore\" (=VLOOKUP(Card!$B$1,Near,4,FALSE))" + refused, "",
       "<definedName name=\"CardScore\">VLOOKUP(Card!$B$1,Near,4,FALSE)</definedName>"},
      {"VLOOKUP(B1,Class!Mine,4,FALSE)",
       "Cannot insert cells: the formula =VLOOKUP(B1,Class!Mine,4,FALSE) in Card!A2" + refused, "",
       "<definedName name=\"Mine\" localSheetId=\"0\">A1:D10</definedName>"},  // the Class sheet's own name
      {"VLOOKUP(B1,Near,MATCH(\"Score\",Class!$A$1:$D$1,0),FALSE)", "",
       "VLOOKUP(B1,Near,MATCH(\"Score\",Class!$A$1:$E$1,0),FALSE)"},
      {"VLOOKUP(B1,Here,4,FALSE)", "", "VLOOKUP(B1,Here,4,FALSE)"},
      {"VLOOKUP(B1,Scores,4,FALSE)", "", "VLOOKUP(B1,Scores,5,FALSE)"},
  };
  ExpectRefusedOrMoved(cases, names);
}

// A number counting in a range the insert widens follows however the range is written, or
// the insert is refused: a name's own lookup over cells counted from each use, a range whose
// part is not read, and a number written in another form are.
TEST(XlsxLookups, NumberThatCannotFollowIsRefused) {
  const std::string relative = " counts columns by number in a defined name whose cells depend on the cell using it.";
  const std::string unread =
      " counts columns by number in a range the insert would widen, written in a form this program cannot follow.";
  const CardCase cases[] = {
      {"Pick", "Cannot insert cells: the defined name \"Pick\" (=VLOOKUP(1,Class!$A1:$D1,4,FALSE))" + relative, "",
       "<definedName name=\"Pick\">VLOOKUP(1,Class!$A1:$D1,4,FALSE)</definedName>"},
      {"Pick", "", "Pick", "<definedName name=\"Pick\">VLOOKUP(1,Class!$A1:$D1,2,FALSE)</definedName>"},
      {"VLOOKUP(B1,Marks[[#Headers],[#Data]],4,FALSE)", "", "VLOOKUP(B1,Marks[[#Headers],[#Data]],5,FALSE)"},
      {"INDEX(Marks[[#Data],[#Totals],[No]:[Score]],B1,4)", "", "INDEX(Marks[[#Data],[#Totals],[No]:[Score]],B1,5)"},
      {"VLOOKUP(B1,Marks[[#This Row],[No]:[Score]],4,FALSE)",
       "Cannot insert cells: the formula =VLOOKUP(B1,Marks[[#This Row],[No]:[Score]],4,FALSE) in Card!A2" + unread, ""},
      {"VLOOKUP(B1,IF(B1&gt;0,Class!$A$2:$D$11),4,FALSE)",
       "Cannot insert cells: the formula =VLOOKUP(B1,IF(B1>0,Class!$A$2:$D$11),4,FALSE) in Card!A2" + unread, ""},
      {"VLOOKUP(B1,Dyn,4,FALSE)", "Cannot insert cells: the formula =VLOOKUP(B1,Dyn,4,FALSE) in Card!A2" + unread, "",
       "<definedName name=\"Dyn\">OFFSET(Class!$A$1,0,0,11,4)</definedName>"},  // its width follows
      {"VLOOKUP(B1,Class!$A$2:$D$11,4.0,FALSE)",
       "Cannot insert cells: the formula =VLOOKUP(B1,Class!$A$2:$D$11,4.0,FALSE) in Card!A2" + unread, ""},
      {"VLOOKUP(B1,Class!$A$2:$D$11,+2,FALSE)", "", "VLOOKUP(B1,Class!$A$2:$E$11,+2,FALSE)"},
  };
  ExpectRefusedOrMoved(cases, "");
}

}  // namespace

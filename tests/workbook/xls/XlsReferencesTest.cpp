// The insert moves every reference to the cells it moves, wherever in the workbook it
// stands: other sheets' formulas, defined names, conditional formats, validations and
// chart series; only the rows it is given move, and what it cannot keep right it refuses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "XlsTestSupport.h"
#include "workbook/xls/ByteIo.h"
#include "workbook/xls/ColumnInsert.h"
#include "workbook/xls/FormulaSpans.h"
#include "workbook/xls/XlsWorkbook.h"

using namespace xlstest;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Substreams of scores.xls: the globals, the active sheet 採点 (answers in column C, scores
// in D, an embedded chart of the scores) and the summary sheet 集計 (formulas on 採点's
// scores and a chart of them).
constexpr std::size_t kGlobals = 0, kScores = 1, kSummary = 2;

std::string Tokens(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

struct FormulasExpected {
  std::size_t substream;
  uint16_t type;
  std::vector<std::string> texts;
};

void ExpectFormulas(const std::filesystem::path& path, const std::vector<FormulasExpected>& expected) {
  const std::string stream = WorkbookStream(path);
  for (const FormulasExpected& e : expected)
    EXPECT_EQ(FormulaTexts(stream, e.substream, e.type), e.texts)
        << path.filename() << " substream " << e.substream << " record " << e.type;
}

// The ranges of the first record of `type` on the sheet: its range list at `countAt`.
std::vector<std::string> Ranges(const std::filesystem::path& path, uint16_t type, std::size_t countAt) {
  std::vector<std::string> names;
  for (const auto& record : SubstreamRecords(WorkbookStream(path), kScores)) {
    if (record.type != type) continue;
    const std::size_t at = type == xls::rt::kDv ? xls::ValidationRangesAt(record.data) : countAt;
    for (const xls::CellRange& range : xls::ReadRangeList(record.data, at)) names.push_back(xls::RangeName(range));
    break;
  }
  return names;
}

// The summary sheet's =SUM(採点!D3:D12) and everything else that refers to the scores
// follows them to column E when the answer column is inserted at D, =SUM(採点!D3:D100)
// too, though it reaches below the rows that move (nothing stands there); references to
// cells left of it stay.
TEST(XlsReferences, EverythingReferringToTheMovedCellsFollows) {
  ScratchDir dir;
  const auto target = dir / "scores2.xls";
  const auto book = OpenXls(TestData("scores.xls"));
  book->InsertCellsShiftRight(1, book->RowCount(), 4, 1);
  book->SaveCopy(target);

  const std::vector<std::string> scoreTimesTwo = {
      "#0!E3*2", "#0!E4*2", "#0!E5*2", "#0!E6*2", "#0!E7*2",
      "#0!E8*2", "#0!E9*2", "#0!E10*2", "#0!E11*2", "#0!E12*2"};
  std::vector<std::string> summary = {"SUM(#0!E3:E12)", "SUM(#0!A3:A12)", "SUM(#0!E3:E100)", "SUM(NAME1)",
                                      "#0!E3+#0!B3"};
  summary.insert(summary.end(), scoreTimesTwo.begin(), scoreTimesTwo.end());
  std::vector<std::string> ratios;
  for (int row = 3; row <= 12; ++row) ratios.push_back("E" + std::to_string(row) + "/$I$1");
  ratios.push_back("SUM(E3:E12)");
  ExpectFormulas(target, {
      {kGlobals, xls::rt::kName, {"#0!$E$3:$E$12"}},
      {kScores, xls::rt::kFormula, ratios},
      {kScores, xls::rt::kCf, {"R[0]C[0]>=$I$1-1 ; "}},
      {kScores, xls::rt::kDv, {"0 ; $I$1"}},
      {kScores, xls::rt::kBrai, {"#0!E2", "#0!$E$3:$E$12", "#0!$B$3:$B$12", ""}},
      {kSummary, xls::rt::kFormula, summary},
      {kSummary, xls::rt::kBrai, {"#0!E2", "#0!$E$3:$E$12", "", ""}},
  });
  EXPECT_THAT(Ranges(target, xls::rt::kCondFmt, 12), ElementsAre("E3:E40"));
  EXPECT_THAT(Ranges(target, xls::rt::kDv, 0), ElementsAre("E3:E40"));
  EXPECT_THAT(StreamFaults(WorkbookStream(target)), testing::IsEmpty());
  // The cached results stay with their cells: the summary still shows 69.
  EXPECT_EQ(XlrdGrid(target, 1).at({0, 0}), "2:69.0");
  EXPECT_EQ(XlrdGrid(target, 1).at({0, 2}), "2:69.0");
}

// Only the rows asked for move: a conditional format and a validation reaching below them
// are split there, the part below staying with its cells; a merged range below stays.
TEST(XlsReferences, OnlyTheGivenRowsMove) {
  ScratchDir dir;
  const auto target = dir / "band.xls";
  const auto book = OpenXls(TestData("scores.xls"));
  book->InsertCellsShiftRight(1, 12, 4, 1);
  book->SaveCopy(target);
  EXPECT_THAT(Ranges(target, xls::rt::kCondFmt, 12), ElementsAre("E3:E12", "D13:D40"));
  EXPECT_THAT(Ranges(target, xls::rt::kDv, 0), ElementsAre("E3:E12", "D13:D40"));
  EXPECT_THAT(XlrdMerged(target, 0), ElementsAre("44,45,3,5"));
  ExpectFormulas(target, {
      {kScores, xls::rt::kCf, {"R[0]C[0]>=$I$1-1 ; "}},
      {kScores, xls::rt::kDv, {"0 ; $I$1"}},
  });
  std::string bound;
  for (const auto& record : SubstreamRecords(WorkbookStream(target), kScores))
    if (record.type == xls::rt::kCondFmt) bound = record.data.substr(4, 8);
  EXPECT_EQ(bound, std::string("\x02\0\x27\0\x03\0\x04\0", 8));  // D3:E40
  EXPECT_THAT(StreamFaults(WorkbookStream(target)), testing::IsEmpty());
}

struct ExportCase {
  const char* name;
  std::filesystem::path source;
  int sheetIndex;  // of the active sheet, for xlrd
  int answerColumn;
  bool insert;  // "Add Column for Answers" ticked
  std::vector<FormulasExpected> formulas;  // in the copy
};

class XlsExportCase : public testing::TestWithParam<ExportCase> {};

// The export, ticked or not, on workbooks that spreadsheet programs wrote: the copy reads
// as the source plus the answers in both readers, and the formulas whose numbers depend on
// the moved cells name them where they now are.
TEST_P(XlsExportCase, CopyReadsAsTheSourcePlusTheAnswers) {
  const ExportCase& c = GetParam();
  ScratchDir dir;
  const auto copy = CheckExport(dir, c.source, c.sheetIndex, c.answerColumn, c.insert);
  ExpectFormulas(copy, c.formulas);
}

const ExportCase kExportCases[] = {
    {"ScoresInserted", TestData("scores.xls"), 0, 3, true,
     {{kGlobals, xls::rt::kName, {"#0!$E$3:$E$12"}},
      {kSummary, xls::rt::kBrai, {"#0!E2", "#0!$E$3:$E$12", "", ""}}}},
    {"ScoresOverwritten", TestData("scores.xls"), 0, 3, false,
     {{kGlobals, xls::rt::kName, {"#0!$D$3:$D$12"}},
      {kScores, xls::rt::kBrai, {"#0!D2", "#0!$D$3:$D$12", "#0!$B$3:$B$12", ""}}}},
    {"PivotTableAndItsSourceRightOfTheInsert", TestData("pivot_right.xls"), 0, 0, true,
     {{kGlobals, xls::rt::kName, {"#0!$E$3:$E$12"}}}},
    {"FeaturesOverwritten", TestData("features.xls"), 0, 2, false, {}},
    {"MergedCellsInserted", Fixture("merge_cells.xls"), 0, 3, true, {}},
    {"MacroWorkbookSecondSheetOverwritten", Fixture("issues.xls"), 1, 1, false, {}},
    {"SharedFormulasOverwritten", Fixture("optional_records.xls"), 0, 4, false, {}},
};

INSTANTIATE_TEST_SUITE_P(Workbooks, XlsExportCase, testing::ValuesIn(kExportCases),
                         [](const testing::TestParamInfo<ExportCase>& info) { return info.param.name; });

// SXVIEW: the pivot table's range, its first header and data rows and first data column.
std::vector<int> PivotPlace(const std::filesystem::path& path) {
  for (const auto& record : SubstreamRecords(WorkbookStream(path), kScores))
    if (record.type == xls::rt::kSxView) {
      std::vector<int> fields;
      for (std::size_t at = 0; at <= 12; at += 2) fields.push_back(xls::Get16(record.data, at));
      return fields;
    }
  return {};
}

// The source range of the pivot cache (A2:D12), as the copy holds it.
std::string PivotSource(const std::filesystem::path& path) {
  for (const auto& record : SubstreamRecords(WorkbookStream(path), kGlobals))
    if (record.type == xls::rt::kDConRef) return record.data.substr(0, 6);
  return "";
}

// A pivot table wholly right of the insert moves with its cells, and so does its cache's
// source range on the sheet (A2:D12) when it lies wholly right of the insert too. A source
// the insert would widen is refused (the cache counts its fields by their position, so a
// refresh would sum the wrong column), as is a pivot table the insert would cut through,
// by name; the workbook stays as it was.
TEST(XlsReferences, PivotTablesMoveOrRefuse) {
  ScratchDir dir;
  const auto sourceLeft = OpenXls(TestData("pivot_right.xls"));
  sourceLeft->InsertCellsShiftRight(1, sourceLeft->RowCount(), 5, 1);
  sourceLeft->SaveCopy(dir / "left.xls");
  EXPECT_EQ(PivotPlace(TestData("pivot_right.xls")), (std::vector<int>{22, 33, 11, 12, 23, 23, 12}));
  EXPECT_EQ(PivotPlace(dir / "left.xls"), (std::vector<int>{22, 33, 12, 13, 23, 23, 13}));
  EXPECT_EQ(PivotSource(dir / "left.xls"), std::string("\x01\0\x0b\0\0\x03", 6));  // A2:D12

  const auto sourceRight = OpenXls(TestData("pivot_right.xls"));
  sourceRight->InsertCellsShiftRight(1, sourceRight->RowCount(), 1, 1);
  sourceRight->SaveCopy(dir / "right.xls");
  EXPECT_EQ(PivotPlace(dir / "right.xls"), (std::vector<int>{22, 33, 12, 13, 23, 23, 13}));
  EXPECT_EQ(PivotSource(dir / "right.xls"), std::string("\x01\0\x0b\0\x01\x04", 6));  // B2:E12

  ExpectInsertRefused(TestData("pivot_right.xls"), 4, "inside the range A2:D12, which a pivot table reads");
  ExpectInsertRefused(TestData("pivot_across.xls"), 4, "pivot table \"横断表\" (C51:D62)");
}

// A text written into a pivot table's body would be lost when a spreadsheet program
// rebuilds the table on opening: refused by name, where the table is and after it moved;
// the cells around it take answers.
TEST(XlsReferences, AnswersAreNotWrittenIntoAPivotTable) {
  const auto book = OpenXls(TestData("pivot_right.xls"));  // "得点表" at L23:M34
  auto expectRefused = [&](int row, int col, const std::string& reason) {
    try {
      book->SetCellText(row, col, "answer");
      ADD_FAILURE() << "wrote into " << row << "," << col;
    } catch (const EWorkbookError& error) {
      EXPECT_THAT(error.Message(), HasSubstr(reason));
    }
  };
  expectRefused(23, 12, "Cannot write into L23: it is part of the pivot table \"得点表\" (L23:M34)");
  expectRefused(34, 13, "M34");
  for (const auto& [row, col] : {std::pair{22, 12}, {35, 13}, {23, 11}, {34, 14}})
    EXPECT_NO_THROW(book->SetCellText(row, col, "answer")) << row << "," << col;
  book->InsertCellsShiftRight(1, book->RowCount(), 1, 1);
  expectRefused(23, 14, "(M23:N34)");
  EXPECT_NO_THROW(book->SetCellText(23, 12, "answer"));
}

// An autofilter over A2:D12 of the scores' sheet (its range the built-in name
// _FilterDatabase, its count of columns AUTOFILTERINFO): the count follows the range where
// the insert widens it, and stays where the range moves whole or stays.
TEST(XlsReferences, AutofilterColumnCountFollowsItsRange) {
  ScratchDir dir;
  const auto source = dir / "filter.xls";
  const std::string area = Tokens({0x3B, 0, 0, 1, 0, 11, 0, 0, 0, 3, 0});
  WriteWithStream(TestData("scores.xls"), source, [&](std::string& stream) {
    InsertRecords(stream, kGlobals, NameRecord(0x0021, "\x0D", 1, area));
    InsertRecords(stream, kScores, RecordBytes(xls::rt::kAutoFilterInfo, Tokens({4, 0})));
  });
  struct Case {
    int col;
    std::string range;
    int count;
  };
  for (const Case& c : {Case{4, "#0!$A$2:$E$12", 5}, Case{1, "#0!$B$2:$E$12", 4}, Case{6, "#0!$A$2:$D$12", 4}}) {
    const auto target = dir / ("out" + std::to_string(c.col) + ".xls");
    const auto book = OpenXls(source);
    book->InsertCellsShiftRight(1, book->RowCount(), c.col, 1);
    book->SaveCopy(target);
    const std::string stream = WorkbookStream(target);
    EXPECT_EQ(FormulaTexts(stream, kGlobals, xls::rt::kName).at(1), c.range) << c.col;
    int count = -1;
    for (const auto& record : SubstreamRecords(stream, kScores))
      if (record.type == xls::rt::kAutoFilterInfo) count = xls::Get16(record.data, 0);
    EXPECT_EQ(count, c.count) << c.col;
    EXPECT_THAT(StreamFaults(stream), testing::IsEmpty());
  }
}

// A 3D reference as a defined name holds it: to 採点 (EXTERNSHEET entry 0) or, with `ixti`
// 1, to 集計 (the entry the names' fixture adds); a row and a column field whose flags
// 0x8000 (row) and 0x4000 (column) make them offsets from the cell that uses the name.
std::string NameRef(int row, int colField, int ixti = 0) {
  return Tokens({0x3A, ixti & 0xFF, ixti >> 8, row & 0xFF, row >> 8, colField & 0xFF, colField >> 8});
}

// =NAMEk in a cell (k counts the NAME records from 1; scores.xls holds 点数 as NAME1).
std::string UseName(int k) { return Tokens({0x43, k, 0, 0, 0}); }

// Users of a name one per row of a column, rows first..last (0-based).
std::string UsersInColumn(int col, int first, int last, int name) {
  std::string records;
  for (int row = first; row <= last; ++row) records += FormulaRecord(row, col, UseName(name));
  return records;
}

// A conditional format over rows first..last of one column whose rule is =NAMEk.
std::string FormatUsingName(int col, int first, int last, int name) {
  auto fields = [](std::initializer_list<int> values) {
    std::string out;
    for (int v : values) xls::Put16(out, static_cast<uint16_t>(v));
    return out;
  };
  return RecordBytes(xls::rt::kCondFmt, fields({1, 0, first, last, col, col, 1, first, last, col, col})) +
         RecordBytes(0x01B1, Tokens({2, 0, 5, 0, 0, 0}) + std::string(6, '\0') + UseName(name));
}

struct NameCase {
  const char* name;
  std::vector<std::string> names;  // NAME records added as NAME2, NAME3, ...
  std::string onScores, onSummary;  // records added to 採点 (the changed sheet) and 集計
  int lastRow;  // cells are inserted at column D in rows 1..lastRow (1-based)
  std::vector<std::string> after;  // the added names' formulas afterwards; empty when refused
  const char* refused = "";
  std::string message = "";  // the whole refusal, where the case checks its words
};

// A defined name's relative parts count from the cell that uses it (ScoreHere = 採点!$D1
// is "this row's score"). After the insert every use of a name must reach the same cells,
// where they moved: a relative part stays when each user moves as the cells it reaches do,
// changes when all users need the same change, and otherwise the insert is refused, naming
// the name and its formula. A name with no cell of its own to count from (the print area) counts from A1.
// Nor may a use come to reach cells left of or above itself that it did not reach so before
// (SumSame = 集計!A1, "this column of 集計", used in G, which moves to H while 集計!G
// stays): the offset would have to wrap round the sheet's edge (集計!IV1), which only Excel
// reads. A name that counts back already in the source is moved as the others are.
TEST(XlsReferences, DefinedNamesWithRelativeReferences) {
  const std::string scoreHere = NameRecord(0, "ScoreHere", 0, NameRef(0, 0x8003));   // $D1
  const std::string plus3 = NameRecord(0, "Plus3", 0, NameRef(0, 0xC003));           // three right
  const std::string left3 = NameRecord(0, "Left3", 0, NameRef(0, 0xC0FD));           // three left
  const std::string twice = NameRecord(0, "Twice", 0, UseName(2) + Tokens({0x1E, 2, 0, 0x05}));
  const std::string sumSame = NameRecord(0, "SumSame", 0, NameRef(0, 0xC000, 1));    // 集計, same cell
  const auto reachBack = [](const std::string& name) {
    return "Cannot insert cells: the defined name " + name +
           " has a relative reference that would have to reach left of or above the cells that use it, which not "
           "every spreadsheet program can read.";
  };
  const NameCase cases[] = {
      {"column absolute, row relative: users in the moving rows follow the scores to E",
       {scoreHere}, UsersInColumn(6, 2, 11, 2), "", 0, {"#0!$E1"}},
      {"column absolute, row relative: a user below the moving rows would still need D",
       {scoreHere}, UsersInColumn(6, 2, 2, 2) + UsersInColumn(6, 19, 19, 2), "", 12, {}, "\"ScoreHere\" (=採点!$D1)"},
      {"users moving with the cells they reach", {plus3}, UsersInColumn(5, 2, 11, 2), "", 0, {"#0!D1"}},
      {"users staying left of the insert, the cells they reach moving", {plus3},
       UsersInColumn(0, 2, 11, 2), "", 0, {"#0!E1"}},
      {"users on another sheet, whose cells stay", {plus3}, "", UsersInColumn(1, 2, 11, 2), 0, {"#0!E1"}},
      {"a conditional format's cells as users", {plus3}, FormatUsingName(0, 2, 11, 2), "", 0, {"#0!E1"}},
      {"users that move and users that stay", {plus3},
       UsersInColumn(0, 2, 2, 2) + UsersInColumn(5, 3, 3, 2), "", 0, {}, "\"Plus3\" (=採点!D1)"},
      {"wrap-around offset: users moving away from the cells they reach", {left3},
       UsersInColumn(5, 2, 11, 2), "", 0, {"#0!IS1"}},
      {"wrap-around offset: users moving with the cells they reach", {left3},
       UsersInColumn(6, 2, 11, 2), "", 0, {"#0!IT1"}},
      {"used through another name", {scoreHere, twice}, UsersInColumn(6, 2, 11, 3), "", 0,
       {"#0!$E1", "NAME2*2"}},
      {"used through another name, by users that disagree", {scoreHere, twice},
       UsersInColumn(6, 2, 2, 3) + UsersInColumn(6, 19, 19, 3), "", 12, {}, "\"ScoreHere\" (=採点!$D1)"},
      {"no user: left as it is", {plus3}, "", "", 0, {"#0!D1"}},
      // $D$3 without a sheet: the changed sheet's D3 for users there, the summary's for users
      // on the summary.
      {"a reference to the sheet of each user, used on the changed sheet",
       {NameRecord(0, "Here", 0, Tokens({0x24, 2, 0, 3, 0}))}, UsersInColumn(6, 2, 2, 2), "", 0, {"$E$3"}},
      {"a reference to the sheet of each user, used on another sheet",
       {NameRecord(0, "Here", 0, Tokens({0x24, 2, 0, 3, 0}))}, "", UsersInColumn(1, 2, 2, 2), 0, {"$D$3"}},
      {"a reference to the sheet of each user, used on both sheets",
       {NameRecord(0, "Here", 0, Tokens({0x24, 2, 0, 3, 0}))}, UsersInColumn(6, 2, 2, 2),
       UsersInColumn(1, 2, 2, 2), 0, {}, "\"Here\" (=$D$3)",
       "Cannot insert cells: the defined name \"Here\" (=$D$3) counts its cells from each cell that uses it, and its "
       "uses would need different changes."},
      {"print area with a relative last column, counted from A1", 
       {NameRecord(0x0020, "\x06", 1, Tokens({0x3B, 0, 0, 0, 0, 11, 0, 0, 0, 3, 0x40}))}, "", "", 0,
       {"#0!$A$1:E$12"}},
      {"another sheet's cell in the users' column, the users moving past it", {sumSame},
       UsersInColumn(6, 2, 11, 2), "", 0, {}, "\"SumSame\" (=集計!A1)", reachBack("\"SumSame\" (=集計!A1)")},
      {"the same, used through another name", {sumSame, NameRecord(0, "Via", 0, UseName(2) + Tokens({0x1E, 2, 0, 0x05}))},
       UsersInColumn(6, 2, 11, 3), "", 0, {}, "\"SumSame\" (=集計!A1)", reachBack("\"SumSame\" (=集計!A1)")},
      {"the same, used by a conditional format's cells", {sumSame}, FormatUsingName(6, 2, 11, 2), "", 0, {},
       "\"SumSame\" (=集計!A1)", reachBack("\"SumSame\" (=集計!A1)")},
      {"the changed sheet's cell below the moving rows, in the users' column",
       {NameRecord(0, "SumSame", 0, NameRef(40, 0x4000))}, UsersInColumn(6, 2, 11, 2), "", 12, {},
       "\"SumSame\" (=採点!A$41)", reachBack("\"SumSame\" (=採点!A$41)")},
      {"a built-in name, named as .xlsx files spell it", {NameRecord(0x0020, "\x06", 1, NameRef(0, 0xC000, 1))},
       UsersInColumn(6, 2, 11, 2), "", 0, {}, "\"_xlnm.Print_Area\" (=集計!A1)",
       reachBack("\"_xlnm.Print_Area\" (=集計!A1)")},
      {"another sheet's cell in the users' column, the users below the moving rows", {sumSame},
       UsersInColumn(6, 19, 21, 2), "", 12, {"#1!A1"}},
      {"another sheet's cell one column left already, the users moving", {NameRecord(0, "Prev", 0, NameRef(0, 0xC0FF, 1))},
       UsersInColumn(6, 2, 11, 2), "", 0, {"#1!IU1"}},
  };
  ScratchDir dir;
  for (const NameCase& c : cases) {
    const auto source = dir / "names.xls";
    WriteWithStream(TestData("scores.xls"), source, [&](std::string& stream) {
      std::string names;
      for (const std::string& record : c.names) names += record;
      InsertRecords(stream, kGlobals, names);
      InsertRecords(stream, kScores, c.onScores);
      InsertRecords(stream, kSummary, c.onSummary);
      AddExternSheetEntry(stream, 1);  // 集計
    });
    const auto book = OpenXls(source);
    const int lastRow = c.lastRow ? c.lastRow : book->RowCount();
    if (c.after.empty()) {
      try {
        book->InsertCellsShiftRight(1, lastRow, 4, 1);
        ADD_FAILURE() << c.name << ": inserted";
      } catch (const EWorkbookError& error) {
        EXPECT_THAT(error.Message(), HasSubstr(std::string("the defined name ") + c.refused)) << c.name;
        if (!c.message.empty()) {
          EXPECT_EQ(error.Message(), c.message) << c.name;
        }
      }
      book->SaveCopy(dir / "copy.xls");
      EXPECT_TRUE(WorkbookStream(dir / "copy.xls") == WorkbookStream(source)) << c.name;
    } else {
      book->InsertCellsShiftRight(1, lastRow, 4, 1);
      book->SaveCopy(dir / "copy.xls");
      std::vector<std::string> names = FormulaTexts(WorkbookStream(dir / "copy.xls"), kGlobals, xls::rt::kName);
      names.erase(names.begin());  // 点数
      EXPECT_EQ(names, c.after) << c.name;
      EXPECT_THAT(StreamFaults(WorkbookStream(dir / "copy.xls")), testing::IsEmpty()) << c.name;
      EXPECT_EQ(XlrdGrid(dir / "copy.xls", 0).at({2, 4}), "2:7.0") << c.name;  // the first score, in E3
    }
    std::filesystem::remove(dir / "copy.xls");
    std::filesystem::remove(source);
  }
}

// A 3D reference to a range of sheets (Answers:Other!C4) cannot follow cells that move on
// one of them only: refused, naming the formula and its cell, and the workbook stays as it was.
TEST(XlsReferences, ReferenceToSeveralSheetsIsRefused) {
  ScratchDir dir;
  const auto source = dir / "several.xls";
  WriteWithStream(TestData("features.xls"), source, [](std::string& stream) {
    // The second EXTERNSHEET entry, which G3's Answers!C4 uses, reaches to the second sheet.
    const auto globals = xls::SplitStream(stream).substreams.front();
    for (std::size_t pos = 0; pos < globals.length; pos += 4 + xls::Get16(stream, pos + 2))
      if (xls::Get16(stream, pos) == xls::rt::kExternSheet) xls::Set16(stream, pos + 4 + 12, 1);
  });
  ExpectInsertRefused(source, 2,
                      "Cannot insert cells: the formula =Other!A1+Answers:Other!C4 in Answers!G3 refers to the moved "
                      "cells on several sheets at once.");
}

// A defined name whose record is too short for its fields is a damaged file: the insert says
// so and changes nothing, as for any other damaged record.
TEST(XlsReferences, TruncatedDefinedNameIsReportedAsDamage) {
  ScratchDir dir;
  const auto source = dir / "short_name.xls";
  WriteWithStream(TestData("scores.xls"), source, [](std::string& stream) {
    // The NAME record keeps 10 bytes of its body; an unknown record fills the rest, so that
    // nothing after it moves.
    const auto globals = xls::SplitStream(stream).substreams.front();
    for (std::size_t pos = 0; pos < globals.length; pos += 4 + xls::Get16(stream, pos + 2)) {
      if (xls::Get16(stream, pos) != xls::rt::kName) continue;
      const uint16_t size = xls::Get16(stream, pos + 2);
      ASSERT_GT(size, 14 + 4);
      xls::Set16(stream, pos + 2, 10);
      xls::Set16(stream, pos + 4 + 10, 0x089C);
      xls::Set16(stream, pos + 4 + 12, static_cast<uint16_t>(size - 10 - 4));
      return;
    }
    FAIL() << "no defined name";
  });
  ExpectInsertRefused(source, 3, "damaged");
}

struct UsedCase {
  const char* name;
  std::string tokens;
  std::vector<xls::CellRange> users;
  xls::WalkResult result;
  std::string moved;  // the tokens afterwards, when walked
  bool otherSheet = false;  // the formula lies on another sheet: its cells stay
};

// Formulas whose relative references hold offsets from the cell using them (conditional
// formats, validations, shared formulas), with cells inserted at column D (3) in rows 1 to
// 10 (0 to 9) of their own sheet: a reference changes the same way for every using cell,
// or the walk says it cannot be moved.
TEST(XlsReferences, RelativeReferencesOfFormulasUsedByManyCells) {
  xls::RefMove move{xls::ColumnInsert{0, 9, 3, 1}, [](uint16_t) { return xls::SheetScope::kThis; },
                    [](const xls::CellRange&) { return false; }, true, {}};
  const std::vector<UsedCase> cases = {
      {"the using cell itself, all of them moving", Tokens({0x4C, 0, 0, 0, 0xC0}), {{0, 9, 3, 3}},
       xls::WalkResult::Done, Tokens({0x4C, 0, 0, 0, 0xC0})},
      {"two columns left, the using cells moving past the insert", Tokens({0x4C, 0, 0, 0xFE, 0xC0}),
       {{0, 9, 4, 4}}, xls::WalkResult::Done, Tokens({0x4C, 0, 0, 0xFD, 0xC0})},
      {"the column right of cells that stay", Tokens({0x4C, 0, 0, 1, 0xC0}), {{0, 9, 2, 2}},
       xls::WalkResult::Done, Tokens({0x4C, 0, 0, 2, 0xC0})},
      {"cells below the rows and in them, each seeing itself", Tokens({0x4C, 0, 0, 0, 0xC0}),
       {{5, 20, 3, 3}}, xls::WalkResult::Done, Tokens({0x4C, 0, 0, 0, 0xC0})},
      {"an absolute row, the cells using it staying", Tokens({0x4C, 0, 0, 1, 0x40}), {{5, 20, 2, 2}},
       xls::WalkResult::Done, Tokens({0x4C, 0, 0, 2, 0x40})},
      {"the next column, moving for the cells in the rows only", Tokens({0x4C, 0, 0, 1, 0xC0}),
       {{5, 20, 2, 2}}, xls::WalkResult::Ambiguous, ""},
      {"absolute references move as in a cell", Tokens({0x44, 0, 0, 7, 0}), {{30, 40, 0, 0}},
       xls::WalkResult::Done, Tokens({0x44, 0, 0, 8, 0})},
      {"a 3D reference of a shared formula", Tokens({0x3A, 0, 0, 0xFF, 0xFF, 0, 0xC0}), {{1, 9, 3, 3}},
       xls::WalkResult::Done, Tokens({0x3A, 0, 0, 0xFF, 0xFF, 0, 0xC0})},
      {"a shared formula on another sheet, =Sheet!D2 filled down", Tokens({0x3A, 0, 0, 1, 0, 3, 0x80}),
       {{0, 8, 0, 0}}, xls::WalkResult::Done, Tokens({0x3A, 0, 0, 1, 0, 4, 0x80}), true},
      {"a shared formula on another sheet reaching below the rows", Tokens({0x3A, 0, 0, 1, 0, 3, 0x80}),
       {{1, 20, 0, 0}}, xls::WalkResult::Ambiguous, "", true},
      {"a token this reader does not know", Tokens({0x4C, 0, 0, 0, 0xC0, 0x80}), {{0, 0, 0, 0}},
       xls::WalkResult::Unreadable, ""},
  };
  for (const UsedCase& c : cases) {
    move.onThisSheet = !c.otherSheet;
    std::string tokens = c.tokens;
    EXPECT_EQ(xls::VisitUsedReferences(tokens, move.Use(c.users), move), c.result) << c.name;
    EXPECT_EQ(tokens, c.result == xls::WalkResult::Done ? c.moved : c.tokens) << c.name;
  }
}

}  // namespace

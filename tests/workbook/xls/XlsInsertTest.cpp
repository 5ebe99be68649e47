// Inserting cells with a shift to the right: cells, rows, merged ranges and formulas move,
// and the copy reads as expected in our reader and in xlrd.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "XlsTestSupport.h"
#include "workbook/xls/ByteIo.h"
#include "workbook/xls/XlsWorkbook.h"

using namespace xlstest;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

TEST(XlsInsert, MergedCellsGridMovesAndMergesFollow) {
  CheckExport(Fixture("merge_cells.xls"), 0, 1, true);
  ScratchDir dir;
  const auto book = OpenXls(Fixture("merge_cells.xls"));
  book->InsertCellsShiftRight(1, book->RowCount(), 2, 1);
  book->SaveCopy(dir / "m.xls");
  // A1:B1 spans the insert and widens; A2:A4 lies left of it; B2:D4 moves right.
  EXPECT_THAT(XlrdMerged(dir / "m.xls", 0),
              testing::ElementsAre("0,1,0,3", "1,4,0,1", "1,4,2,5"));
}

TEST(XlsInsert, SheetWithSharedFormulasAndMacros) { CheckExport(Fixture("optional_records.xls"), 0, 2, true); }

TEST(XlsInsert, ActiveSecondSheetOfAMacroWorkbook) { CheckExport(Fixture("issues.xls"), 1, 0, true); }

TEST(XlsInsert, ColumnRightOfTheData) { CheckExport(Fixture("date.xls"), 0, 2, true); }

// A workbook written by another spreadsheet program, without INDEX records, with every
// kind of range the insert moves: each one ends up where the moved cells are.
TEST(XlsInsert, EveryRangeAndFormulaOfTheSheetFollows) {
  CheckExport(TestData("features.xls"), 0, 1, true);
  ScratchDir dir;
  const auto target = dir / "features2.xls";
  const auto book = OpenXls(TestData("features.xls"));
  book->InsertCellsShiftRight(1, book->RowCount(), 2, 1);
  book->SaveCopy(target);
  EXPECT_THAT(XlrdMerged(target, 0), testing::ElementsAre("12,13,0,4"));

  struct Expected {
    uint16_t type;
    std::size_t at;  // of the first 16-bit field; from the end when negative
    std::vector<int> fields;
  };
  const Expected expected[] = {
      {xls::rt::kHLink, 0, {1, 1, 5, 5}},
      {xls::rt::kNote, 0, {2, 3}},
      {xls::rt::kCondFmt, 4, {1, 10, 3, 3, 1, 1, 10, 3, 3}},  // bounds, then its one range
      {xls::rt::kDv, static_cast<std::size_t>(-10), {1, 1, 10, 3, 3}},
      {xls::rt::kArray, 0, {1, 2, 8 | 8 << 8}},                  // H2:H3 to I2:I3
      {xls::rt::kDimensions, 8, {0, 10}},
  };
  const auto records = SubstreamRecords(WorkbookStream(target), 1);
  for (const Expected& e : expected) {
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&](const xls::Record& r) { return r.type == e.type; });
    ASSERT_NE(found, records.end()) << e.type;
    const std::size_t at = static_cast<std::ptrdiff_t>(e.at) < 0 ? found->data.size() + e.at : e.at;
    std::vector<int> fields;
    for (std::size_t i = 0; i < e.fields.size(); ++i) fields.push_back(xls::Get16(found->data, at + 2 * i));
    EXPECT_EQ(fields, e.fields) << "record " << e.type;
  }
  // Shared formulas became single ones; =Other!A1+Answers!C4 in G3 moved to H3 and follows
  // its own sheet's cell only.
  std::string g3;
  for (const auto& record : records) {
    EXPECT_NE(record.type, xls::rt::kShrFmla);
    if (record.type == xls::rt::kFormula && xls::Get16(record.data, 0) == 2 && xls::Get16(record.data, 2) == 7)
      g3 = record.data.substr(22);
  }
  EXPECT_EQ(g3, std::string("\x5A\0\0\0\0\0\xC0\x5A\1\0\3\0\3\xC0\x03", 15));
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// The body of the one FORMULA record of a file's last sheet.
std::string FormulaBody(const std::filesystem::path& path) {
  const std::string stream = WorkbookStream(path);
  const auto layout = xls::SplitStream(stream);
  const auto& sheet = layout.substreams.back();
  for (const auto& record : xls::ParseRecords(std::string_view(stream).substr(sheet.offset, sheet.length)))
    if (record.type == xls::rt::kFormula) return record.data;
  return "";
}

// =B1+A1+SUM(A1:C3)+B5 in D1, cells inserted at column B in rows 1 to 3: the formula moves
// to E1, B1 becomes C1, A1 stays, A1:C3 widens to A1:D3, B5 (outside the rows) stays.
TEST(XlsInsert, FormulaReferencesFollowTheCells) {
  ScratchDir dir;
  const auto source = dir / "formula.xls";
  const std::string tokens = Bytes({0x44, 0, 0, 1, 0xC0, 0x44, 0, 0, 0, 0xC0, 0x03,
                                    0x25, 0, 0, 2, 0, 0, 0xC0, 2, 0xC0, 0x19, 0x10, 0, 0, 0x03,
                                    0x44, 4, 0, 1, 0xC0, 0x03});
  WriteWithStream(Fixture("date.xls"), source,
                  [&](std::string& stream) { AppendToLastSheet(stream, FormulaRecord(0, 3, tokens)); });
  const auto book = OpenXls(source);
  book->InsertCellsShiftRight(1, 3, 2, 1);
  book->SaveCopy(dir / "out.xls");

  const std::string body = FormulaBody(dir / "out.xls");
  ASSERT_GE(body.size(), 22u);
  EXPECT_EQ(xls::Get16(body, 0), 0);
  EXPECT_EQ(xls::Get16(body, 2), 4);
  EXPECT_EQ(body.substr(22), Bytes({0x44, 0, 0, 2, 0xC0, 0x44, 0, 0, 0, 0xC0, 0x03,
                                    0x25, 0, 0, 2, 0, 0, 0xC0, 3, 0xC0, 0x19, 0x10, 0, 0, 0x03,
                                    0x44, 4, 0, 1, 0xC0, 0x03}));
  EXPECT_EQ(OpenXls(dir / "out.xls")->CellText(1, 5), "0");
  EXPECT_EQ(XlrdGrid(dir / "out.xls", 0).at({0, 4}), "2:0.0");
}

// Cells with a value never fall off the last column: the insert is refused and nothing
// changes. An empty cell that only carries a format is dropped instead.
TEST(XlsInsert, NoRoomForAnotherColumn) {
  ScratchDir dir;
  const auto source = dir / "full.xls";
  std::string lastColumn, formattedOnly;
  for (int v : {1, 255, 15, 0, 0, 0, 0}) xls::Put16(lastColumn, static_cast<uint16_t>(v));
  for (int v : {0, 255, 15}) xls::Put16(formattedOnly, static_cast<uint16_t>(v));
  WriteWithStream(Fixture("date.xls"), source, [&](std::string& stream) {
    AppendToLastSheet(stream, RecordBytes(xls::rt::kNumber, lastColumn) +
                                  RecordBytes(xls::rt::kBlank, formattedOnly));
  });
  const auto book = OpenXls(source);
  try {
    book->InsertCellsShiftRight(1, 3, 1, 1);
    FAIL() << "inserted";
  } catch (const EWorkbookError& error) {
    EXPECT_THAT(error.Message(), HasSubstr("no room for another column"));
  }
  EXPECT_EQ(book->CellText(1, 1), "2021-01-01");
  EXPECT_EQ(book->ColCount(), 256);
  book->InsertCellsShiftRight(1, 1, 1, 1);  // row 2 holds the full row, row 1 only a blank
  EXPECT_EQ(book->CellText(1, 2), "2021-01-01");
  book->SaveCopy(dir / "dropped.xls");
  EXPECT_EQ(XlrdGrid(dir / "dropped.xls", 0).count({0, 255}), 0u);
  EXPECT_EQ(XlrdGrid(dir / "dropped.xls", 0).at({1, 255}), "2:0.0");
  EXPECT_EQ(book->CellText(2, 1), "2021-01-02");
  EXPECT_THROW(book->InsertCellsShiftRight(0, 3, 1, 1), EWorkbookError);
  EXPECT_THROW(book->InsertCellsShiftRight(1, 3, 0, 1), EWorkbookError);
  book->InsertCellsShiftRight(1, 0, 1, 1);  // no rows: nothing to do
  EXPECT_EQ(book->CellText(1, 2), "2021-01-01");
}

// The body of a record whose first fields are 16-bit values.
std::string Fields(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) xls::Put16(out, static_cast<uint16_t>(v));
  return out;
}

// A ptgArea token (absolute rows and columns in the file, relative flags set).
std::string Area(int firstRow, int lastRow, int firstCol, int lastCol) {
  return Bytes({0x25}) + Fields({firstRow, lastRow, firstCol | 0xC000, lastCol | 0xC000});
}

std::string NumberCell(int row, int col) {
  return RecordBytes(xls::rt::kNumber, Fields({row, col, 15, 0, 0, 0, 0}));
}

struct ReachingCase {
  const char* name;
  std::string area;    // the formula =SUM(area) in D1 of date.xls (values in A1:B3)
  std::string others;  // other cells added
  std::string moved;   // the area afterwards; empty when refused
  const char* shown = "";  // the area as a refusal shows it
};

// Cells inserted at column B in rows 1 to 3 only: a reference reaching below those rows
// moves whole when nothing with a value stands below them, stays when no cell with a value
// moves out of it or into it, and is refused otherwise (its sum would change).
TEST(XlsInsert, ReferencesReachingBeyondTheRows) {
  const ReachingCase cases[] = {
      {"empty below: follows the moved cells", Area(0, 9, 1, 1), "", Area(0, 9, 2, 2)},
      {"a value below, and values moving", Area(0, 9, 1, 1), NumberCell(7, 1), "", "B1:B10"},
      {"a value below, nothing with a value moving", Area(0, 9, 5, 5), NumberCell(7, 5), Area(0, 9, 5, 5)},
      {"a value below, the formula itself moving into it", Area(0, 9, 4, 4), NumberCell(7, 4), "", "E1:E10"},
      {"a value below where the moved area would reach", Area(0, 9, 1, 1), NumberCell(7, 2), "", "B1:B10"},
      {"a value below, values moving in from the left", Area(0, 9, 2, 2), NumberCell(7, 2), "", "C1:C10"},
      {"wholly below the rows", Area(4, 9, 1, 1), NumberCell(7, 1), Area(4, 9, 1, 1)},
  };
  ScratchDir dir;
  for (const ReachingCase& c : cases) {
    const auto source = dir / "reaching.xls";
    const std::string tokens = c.area + Bytes({0x19, 0x10, 0, 0});
    WriteWithStream(Fixture("date.xls"), source, [&](std::string& stream) {
      AppendToLastSheet(stream, FormulaRecord(0, 3, tokens) + c.others);
    });
    const auto book = OpenXls(source);
    if (c.moved.empty()) {
      try {
        book->InsertCellsShiftRight(1, 3, 2, 1);
        ADD_FAILURE() << c.name << ": inserted";
      } catch (const EWorkbookError& error) {
        EXPECT_EQ(error.Message(), "Cannot insert cells: the formula =SUM(" + std::string(c.shown) +
                                       ") in Sheet1!D1 refers to " + c.shown + ", of which only some cells would move.")
            << c.name;
      }
    } else {
      book->InsertCellsShiftRight(1, 3, 2, 1);
      book->SaveCopy(dir / "out.xls");
      EXPECT_EQ(FormulaBody(dir / "out.xls").substr(22), c.moved + Bytes({0x19, 0x10, 0, 0})) << c.name;
      std::filesystem::remove(dir / "out.xls");
    }
    std::filesystem::remove(source);
  }
}


// A shared formula's first cell at (0, 3): its FORMULA names itself, its SHRFMLA holds the
// formula of the range D1:D2.
std::string SharedFormula(const std::string& tokens) {
  std::string formula = FormulaRecord(0, 3, Bytes({0x01, 0, 0, 3, 0}));
  formula[4 + 14] = 0x08;  // shared
  const std::string shared =
      Fields({0, 1}) + Bytes({3, 3, 0, 2}) + Fields({static_cast<int>(tokens.size())}) + tokens;
  return formula + RecordBytes(xls::rt::kShrFmla, shared);
}

struct RefusedCase {
  const char* name;
  std::string records;  // added to the sheet of date.xls (A1:B3 used)
  const char* error;
  // Why writing a text into D1 is refused too (other cells depend on its formula); empty
  // when it is written.
  std::string writeRefusal;
};

// What the insert cannot do right it refuses, naming the reason, and the workbook stays as
// it was: a copy saved afterwards holds the source's Workbook stream.
TEST(XlsInsert, RefusedWithAReasonAndNothingChanged) {
  const RefusedCase cases[] = {
      {"formula token this reader does not know",
       FormulaRecord(0, 3, Bytes({0x44, 0, 0, 1, 0xC0, 0x80})),
       "Cannot insert cells: the formula in Sheet1!D1 (which cannot be shown) holds parts this program cannot read.",
       ""},
      {"shared formula that cannot be taken apart",
       SharedFormula(Bytes({0x4C, 0, 0, 0xFF, 0xFF, 0x80})),
       "Cannot insert cells: the shared formula of Sheet1!D1:D2 (whose formula cannot be shown) cannot be taken apart.",
       "Cannot change the first cell of the shared formula of Sheet1!D1:D2 (whose formula cannot be shown), which "
       "cannot be taken apart."},
      {"array formula reaching below the rows",
       FormulaRecord(0, 3, Bytes({0x01, 0, 0, 3, 0})) +
           RecordBytes(xls::rt::kArray,
                       Fields({0, 5}) + Bytes({3, 3}) + Fields({0, 0, 0, 3}) + Bytes({0x1E, 1, 0})),
       "array formula in D1:D6",
       "Cannot write into D1: it is part of the array formula in D1:D6, whose cells are changed only together."},
      {"conditional format pushed off the sheet",
       RecordBytes(xls::rt::kCondFmt, Fields({0, 0, 0, 2, 255, 255, 1, 0, 2, 255, 255})),
       "conditional format IV1:IV3 would be pushed past", ""},
      {"conditional format widened past the last column",
       RecordBytes(xls::rt::kCondFmt, Fields({0, 0, 0, 2, 1, 255, 1, 0, 2, 1, 255})),
       "conditional format B1:IV3 would be pushed past", ""},
      {"merged range reaching below the rows",
       RecordBytes(xls::rt::kMergeCells, Fields({1, 1, 4, 1, 1})), "merged range B2:B5", ""},
      // Ranges kept whole lose no columns past the last one: refused rather than shrunk.
      {"merged range pushed past the last column",
       RecordBytes(xls::rt::kMergeCells, Fields({1, 0, 0, 254, 255})),
       "merged range IU1:IV1 would be pushed past", ""},
      {"merged range widened past the last column",
       RecordBytes(xls::rt::kMergeCells, Fields({1, 1, 1, 1, 255})),
       "merged range B2:IV2 would be pushed past", ""},
      {"hyperlink widened past the last column",
       RecordBytes(xls::rt::kHLink, Fields({0, 0, 1, 255}) + std::string(24, '\0')),
       "hyperlink B1:IV1 would be pushed past", ""},
      {"hyperlink reaching below the rows",
       RecordBytes(xls::rt::kHLink, Fields({1, 4, 1, 1}) + std::string(24, '\0')), "hyperlink B2:B5", ""},
      // =B$1 on B1:B5: the cells in the rows move to C and still see B$1 (now C$1) as their
      // own column, those below stay in B and would see it one column right.
      {"conditional format formula that would differ between its cells",
       RecordBytes(xls::rt::kCondFmt, Fields({1, 0, 0, 4, 1, 1, 1, 0, 4, 1, 1})) +
           RecordBytes(0x01B1, Bytes({2, 0, 5, 0, 0, 0}) + std::string(6, '\0') +
                                   Bytes({0x4C, 0, 0, 0, 0x40})),
       "Cannot insert cells: the conditional format of Sheet1!B1:B5 (=B$1) would have to refer to other cells for "
       "some of the cells that use it.",
       ""},
  };
  ScratchDir dir;
  for (const RefusedCase& c : cases) {
    const auto source = dir / "source.xls";
    WriteWithStream(Fixture("date.xls"), source,
                    [&](std::string& stream) { AppendToLastSheet(stream, c.records); });
    const auto book = OpenXls(source);
    try {
      book->InsertCellsShiftRight(1, 3, 2, 1);
      ADD_FAILURE() << c.name << ": inserted";
    } catch (const EWorkbookError& error) {
      EXPECT_THAT(error.Message(), HasSubstr(c.error)) << c.name;
    }
    EXPECT_EQ(book->CellText(1, 2), "15") << c.name;
    const auto copy = dir / "copy.xls";
    book->SaveCopy(copy);
    EXPECT_TRUE(WorkbookStream(copy) == WorkbookStream(source)) << c.name;
    std::filesystem::remove(copy);
    if (c.writeRefusal.empty()) {
      EXPECT_NO_THROW(book->SetCellText(1, 4, "x")) << c.name;
      continue;
    }
    try {
      book->SetCellText(1, 4, "x");
      ADD_FAILURE() << c.name << ": written";
    } catch (const EWorkbookError& error) {
      EXPECT_EQ(error.Message(), c.writeRefusal) << c.name;
    }
  }
}

// Ranges over whole rows (every column) hold the moved cells before and after: they stay
// as they are, never pushed past the last column.
TEST(XlsInsert, WholeRowRangesStay) {
  ScratchDir dir;
  const auto source = dir / "rows.xls";
  const std::string merged = Fields({1, 1, 1, 0, 255});
  const std::string format = Fields({0, 0, 0, 2, 0, 255, 1, 0, 2, 0, 255});
  WriteWithStream(Fixture("date.xls"), source, [&](std::string& stream) {
    AppendToLastSheet(stream, RecordBytes(xls::rt::kMergeCells, merged) + RecordBytes(xls::rt::kCondFmt, format));
  });
  const auto book = OpenXls(source);
  book->InsertCellsShiftRight(1, 3, 2, 1);
  EXPECT_EQ(book->CellText(1, 3), "15");
  book->SaveCopy(dir / "out.xls");
  std::map<uint16_t, std::string> kept;
  for (const auto& record : SubstreamRecords(WorkbookStream(dir / "out.xls"), 1)) kept[record.type] = record.data;
  EXPECT_EQ(kept[xls::rt::kMergeCells], merged);
  EXPECT_EQ(kept[xls::rt::kCondFmt], format);
}

// A conditional format's rule (CF) with no range list (CONDFMT) before it applies to no
// cell: the insert keeps it as it is and moves the cells.
TEST(XlsInsert, StrayConditionalFormatRuleIsKept) {
  ScratchDir dir;
  const auto source = dir / "stray.xls";
  const std::string rule = Bytes({2, 0, 5, 0, 0, 0}) + std::string(6, '\0') + Bytes({0x4C, 0, 0, 0, 0x40});
  WriteWithStream(Fixture("date.xls"), source,
                  [&](std::string& stream) { AppendToLastSheet(stream, RecordBytes(0x01B1, rule)); });
  const auto book = OpenXls(source);
  book->InsertCellsShiftRight(1, 3, 2, 1);
  EXPECT_EQ(book->CellText(1, 3), "15");
  book->SaveCopy(dir / "out.xls");
  std::vector<std::string> rules;
  for (const auto& record : SubstreamRecords(WorkbookStream(dir / "out.xls"), 1))
    if (record.type == 0x01B1) rules.push_back(record.data);
  EXPECT_EQ(rules, std::vector<std::string>{rule});
}

// An answer written into part of an array formula would turn its other cells into
// constants: refused, naming the array's range.
TEST(XlsInsert, WritingIntoPartOfAnArrayIsRefused) {
  const auto book = OpenXls(TestData("features.xls"));
  for (int row : {2, 3}) {
    try {
      book->SetCellText(row, 8, "answer");
      ADD_FAILURE() << "wrote into the array at row " << row;
    } catch (const EWorkbookError& error) {
      EXPECT_THAT(error.Message(), HasSubstr("H2:H3")) << row;
    }
  }
}

// A data table's cells name its first cell with PtgTbl: they move with it, with the TABLE
// record's range and input cells, and are not overwritten by a text.
TEST(XlsInsert, DataTableMovesAndIsNotOverwritten) {
  ScratchDir dir;
  const auto source = dir / "table.xls";
  const std::string table = FormulaRecord(0, 3, Bytes({0x02, 0, 0, 3, 0})) +
                            RecordBytes(xls::rt::kTable, Fields({0, 0}) + Bytes({3, 3, 0, 0}) +
                                                             Fields({0, 1, 5, 0}));
  WriteWithStream(Fixture("date.xls"), source,
                  [&](std::string& stream) { AppendToLastSheet(stream, table); });
  const auto book = OpenXls(source);
  EXPECT_THROW(book->SetCellText(1, 4, "x"), EWorkbookError);
  book->InsertCellsShiftRight(1, 3, 2, 1);
  EXPECT_THROW(book->SetCellText(1, 5, "x"), EWorkbookError);
  book->SaveCopy(dir / "out.xls");
  const std::string body = FormulaBody(dir / "out.xls");
  EXPECT_EQ(body.substr(0, 4), Fields({0, 4}));
  EXPECT_EQ(body.substr(22), Bytes({0x02, 0, 0, 4, 0}));
  // The TABLE's range is E1:E1 now, its input cells C1 (was B1) and A6 (outside the rows).
  std::string tableBody;
  for (const auto& record : SubstreamRecords(WorkbookStream(dir / "out.xls"), 1))
    if (record.type == xls::rt::kTable) tableBody = record.data;
  EXPECT_EQ(tableBody, Fields({0, 0}) + Bytes({4, 4, 0, 0}) + Fields({0, 2, 5, 0}));
}

// The used area a sheet declares counts formatted rows and columns too: it is kept, grown by
// the insert, and still covers every ROW record.
TEST(XlsInsert, DeclaredUsedAreaIsKeptAndGrows) {
  ScratchDir dir;
  for (const char* name : {"gh548_incorrect_sst_unique_count.xls", "optional_records.xls"}) {
    const auto target = dir / name;
    const auto book = OpenXls(Fixture(name));
    book->InsertCellsShiftRight(1, book->RowCount(), 2, 1);
    book->SetCellText(1, 2, "answer");
    book->SaveCopy(target);
    EXPECT_THAT(StreamFaults(WorkbookStream(target)), IsEmpty()) << name;
    auto dimensions = [](const std::filesystem::path& path) {
      for (const auto& record : SubstreamRecords(WorkbookStream(path), 1))
        if (record.type == xls::rt::kDimensions) return record.data;
      return std::string();
    };
    std::string expected = dimensions(Fixture(name));
    xls::Set16(expected, 10, static_cast<uint16_t>(xls::Get16(expected, 10) + 1));
    EXPECT_EQ(dimensions(target), expected) << name;
  }
}

}  // namespace

/*
 * Checks the column arithmetic of an insert that shifts cells right: how a run of columns splits
 * and moves, what outline level the inserted columns take, and when an insert moves whole columns.
 * Each result is compared as a short text, so a failure shows every piece at once.
 */
#include "workbook/ColumnRuns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes each piece as "kind first-last " with a trailing space, so no pieces give the empty
// string, as the last column alone expects.
std::string Text(const std::vector<ColumnRunPiece>& pieces) {
  // Indexed by the piece's integer value: the order must stay kept, left, inserted, moved.
  static const char* const kNames[] = {"kept", "left", "inserted", "moved"};
  std::string text;
  for (const ColumnRunPiece& piece : pieces) {
    text += std::string(kNames[static_cast<int>(piece.piece)]) + " " + std::to_string(piece.first) + "-" +
            std::to_string(piece.last) + " ";
  }
  return text;
}

// Every run keeps the columns it had, moved as their cells move; the inserted columns come
// only from the run of the column left of them; nothing passes the last column.
TEST(ColumnRuns, RunsMoveAndSplitAsTheirCells) {
  constexpr int kLast = 16384;
  const ColumnInsertAt atD{4, 1, kLast};
  const struct {
    const char* name;
    int first, last;
    ColumnInsertAt insert;
    const char* pieces;
  } cases[] = {
      {"left of the insert", 1, 2, atD, "kept 1-2 "},
      {"ending left of the insert", 3, 3, atD, "kept 3-3 inserted 4-4 "},
      {"across the insert", 2, 5, atD, "left 2-3 inserted 4-4 moved 5-6 "},
      {"starting at the insert", 4, 4, atD, "moved 5-5 "},
      {"right of the insert", 6, 8, atD, "moved 7-9 "},
      {"to the last column", 5, kLast, atD, "moved 6-16384 "},
      {"every column", 1, kLast, atD, "left 1-3 inserted 4-4 moved 5-16384 "},
      {"the last column alone", kLast, kLast, atD, ""},
      {"pushed partly past the last column", 16380, 16383, atD, "moved 16381-16384 "},
      {"several columns inserted", 2, 5, {4, 3, kLast}, "left 2-3 inserted 4-6 moved 7-8 "},
      {"inserted up to the last column", 2, 5, {4, kLast, kLast}, "left 2-3 inserted 4-16384 "},
      {"insert at the first column", 1, 3, {1, 1, kLast}, "moved 2-4 "},
      {"insert at the last column", 16383, kLast, {kLast, 1, kLast}, "left 16383-16383 inserted 16384-16384 "},
      {"ending past the last column (0-based, as some .xls writers end it)", 4, 256, {3, 1, 255}, "moved 5-256 "},
      {"first after last", 5, 3, atD, "kept 5-3 "},
      {"past the last column", 16385, 16390, atD, "kept 16385-16390 "},
  };
  // For "across the insert" at D: columns 2-3 are left, the new column 4 takes the run of column
  // 3, and 4-5 shift to 5-6.
  for (const auto& c : cases) EXPECT_EQ(Text(ShiftColumnRun(c.first, c.last, c.insert)), c.pieces) << c.name;
  // One kept piece counts as unchanged; a run ending at column 3 gains an inserted piece.
  EXPECT_TRUE(RunUnchanged(ShiftColumnRun(1, 2, atD)));
  EXPECT_FALSE(RunUnchanged(ShiftColumnRun(3, 3, atD)));
}

TEST(ColumnRuns, InsertedColumnsJoinOnlyAGroupAroundThem) {
  // The arguments are the levels on either side of the inserted column, which is grouped only when
  // both sides are.
  EXPECT_EQ(InsertedOutlineLevel(0, 0), 0);
  EXPECT_EQ(InsertedOutlineLevel(2, 0), 0);  // a group ending at the answer column
  EXPECT_EQ(InsertedOutlineLevel(0, 1), 0);  // a group starting right of it
  EXPECT_EQ(InsertedOutlineLevel(2, 1), 1);
}

TEST(ColumnRuns, OnlyAnInsertOverEveryUsedRowMovesWholeColumns) {
  // First row, last row, used rows: an insert covering rows 1 to at least 40 moves whole columns.
  EXPECT_TRUE(InsertMovesWholeColumns(1, 40, 40));
  EXPECT_TRUE(InsertMovesWholeColumns(1, 65536, 40));
  EXPECT_TRUE(InsertMovesWholeColumns(1, 1, 0));  // a sheet without cells
  // Missing row 40, or row 1, leaves cells behind.
  EXPECT_FALSE(InsertMovesWholeColumns(1, 39, 40));
  EXPECT_FALSE(InsertMovesWholeColumns(2, 40, 40));
}

}  // namespace

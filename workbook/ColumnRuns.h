#pragma once
// What an insert of whole columns does to the properties a sheet keeps for runs of columns
// (width, hidden, outline level, style): in every workbook format they are listed as runs
// first..last, and the arithmetic of moving them is the same. Columns may be counted from 0
// or from 1, as long as every number given counts the same way.

#include <vector>

// `count` columns inserted at column `col` of a sheet whose last column is `lastCol`.
struct ColumnInsertAt {
  int col = 0, count = 0, lastCol = 0;
};

// What a piece of a run stands for after the insert.
enum class RunPiece {
  kKept,      // the run as it was: left of the insert, or one that cannot be read
  kLeft,      // the part of a run across the insert that stays left of it
  kInserted,  // the inserted columns, which take the properties of the column left of them
  kMoved,     // the run, or its part right of the insert, moved right
};

struct ColumnRunPiece {
  int first = 0, last = 0;
  RunPiece piece = RunPiece::kKept;
};

// Where the run first..last goes, left to right: a run right of the insert moves by the
// count, one across it is split around the inserted columns. The run holding the column
// left of the insert also gives the inserted columns their properties (a kInserted piece
// right after it). A piece pushed past the last column is cut there or, wholly past it,
// dropped; a run that ends at or past the last column (a run over "every column to the
// right") keeps its end. A run that cannot be (first > last, or first past the last column)
// is kept as it is.
std::vector<ColumnRunPiece> ShiftColumnRun(int first, int last, const ColumnInsertAt& insert);
// Whether those pieces are the run as it was, which then stays untouched.
inline bool RunUnchanged(const std::vector<ColumnRunPiece>& pieces) {
  return pieces.size() == 1 && pieces.front().piece == RunPiece::kKept;
}

// The outline level the inserted columns take: they belong to a group only when the columns
// on both sides of them do, at the level those share. The answers written into them sit
// beside the column they were inserted after, so they take its width and style, but a group
// that ends at that column must not grow by the inserted columns.
int InsertedOutlineLevel(int leftLevel, int rightLevel);

// The properties of whole columns move with an insert only when it moves the cells of every
// row that holds any (rows `firstRow` to `lastRow`, counted from 1, of a sheet whose last
// used row is `lastUsedRow`): otherwise the columns still hold cells that stay.
bool InsertMovesWholeColumns(int firstRow, int lastRow, int lastUsedRow);

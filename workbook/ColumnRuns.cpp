#include "workbook/ColumnRuns.h"

#include <algorithm>

std::vector<ColumnRunPiece> ShiftColumnRun(int first, int last, const ColumnInsertAt& insert) {
  const int col = insert.col, count = insert.count;
  if (first > last || first > insert.lastCol || count <= 0 || last < col - 1) return {{first, last, RunPiece::kKept}};
  std::vector<ColumnRunPiece> pieces;
  if (first < col) {
    pieces.push_back({first, col - 1, last < col ? RunPiece::kKept : RunPiece::kLeft});
    pieces.push_back({col, std::min(col + count - 1, insert.lastCol), RunPiece::kInserted});
  }
  if (last < col) return pieces;
  const int movedFirst = std::max(first, col) + count;
  if (movedFirst > insert.lastCol) return pieces;
  const int movedLast = last >= insert.lastCol ? last : std::min(last + count, insert.lastCol);
  pieces.push_back({movedFirst, movedLast, RunPiece::kMoved});
  return pieces;
}

int InsertedOutlineLevel(int leftLevel, int rightLevel) { return std::min(leftLevel, rightLevel); }

bool InsertMovesWholeColumns(int firstRow, int lastRow, int lastUsedRow) {
  return firstRow == 1 && lastRow >= lastUsedRow;
}

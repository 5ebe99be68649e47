/*
 * Looks up stored cells through a cache holding one row's cells, and compares two stored cells
 * cheaply before falling back on their plain texts.
 */
#include "workbook/StoredRows.h"

#include <algorithm>

const StoredCell* StoredRows::Find(int row, int col) {
  // A new row refills FCells and restarts the sequential guess; Forget() sets FRow to -1, so the
  // next call refills too.
  if (row != FRow) {
    FBook.StoredRow(FTab, row, FCells);
    FRow = row;
    FNext = 0;
  }
  // Cells are mostly asked for in order: the one after the last found comes first.
  if (FNext < FCells.size() && FCells[FNext].col == col) return &FCells[FNext++];
  // Otherwise a binary search over the row, which StoredRow gives by column; e.g. columns 1, 3, 5
  // asked for 4 yield nullptr.
  const auto it = std::lower_bound(FCells.begin(), FCells.end(), col,
                                   [](const StoredCell& cell, int c) { return cell.col < c; });
  if (it == FCells.end() || it->col != col) return nullptr;
  FNext = static_cast<std::size_t>(it - FCells.begin()) + 1;
  return &*it;
}

std::optional<std::string_view> PlainText(const StoredCell* cell) {
  if (!cell || cell->kind != 't') return std::nullopt;
  return cell->text.empty() ? cell->value : std::string_view(cell->text);
}

bool SurelySame(const StoredCell* expected, const StoredCell* read) {
  if (!expected || !read) return false;
  if (expected->SameAs(*read)) return true;
  const std::optional<std::string_view> text = PlainText(expected);
  return text && text == PlainText(read);
}

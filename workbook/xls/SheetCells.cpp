/*
 * Splits a worksheet substream into its other records and a per-row table of cells, then writes it
 * back with the cell table rebuilt. The constructor collects the offsets of the table's records,
 * counts each row's cells to reserve storage, then hands each record to AddTableRecord and puts
 * rows in column order. Edits go through Put, EraseCells and ReplaceOther; each cell change must
 * be followed by Changed so the cached used area is recomputed. Write lays the other records out,
 * inserts the cell table in blocks of rows with DBCELL records, and fills in the INDEX and
 * DIMENSIONS records from the cells as they now stand.
 */
#include "workbook/xls/SheetCells.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <type_traits>
#include <utility>

#include "workbook/xls/ByteIo.h"

namespace xls {
namespace {

// Rows are grouped into DBCELL blocks by row / 32, so rows 0–31 form block 0, rows 32–63 block 1,
// and so on.
constexpr std::size_t kRowsPerBlock = 32;
// The XF used for new ROW records, and the last fallback in DefaultXf when it is within the XF
// count.
constexpr uint16_t kDefaultXf = 15;

// The 6-byte head every single-cell record starts with: row, column, XF, each 16 bits.
std::string CellRecordHead(uint16_t row, uint16_t col, uint16_t xf) {
  std::string data;
  Put16(data, row);
  Put16(data, col);
  Put16(data, xf);
  return data;
}

}  // namespace

uint16_t Cell::Row() const { return Get16(record.data, 0); }
uint16_t Cell::Col() const { return Get16(record.data, 2); }
uint16_t Cell::Xf() const { return Get16(record.data, 4); }
void Cell::SetPosition(uint16_t row, uint16_t col) {
  Set16(record.data, 0, row);
  Set16(record.data, 2, col);
}

CellContent Cell::Content() const {
  // The body after the 6-byte head, and the formula records, are views into this cell's strings,
  // so they are valid only while the cell is unchanged.
  CellContent content{record.type, Xf(), std::string_view(record.data).substr(6), {}};
  for (const Record& belonging : extra) content.formulaRecords.push_back({belonging.type, belonging.data});
  return content;
}

SheetCells::SheetCells(std::string_view substream) {
  // The records are first sorted into the cell table and the others, counting the cells of
  // each row so that every row's cells are allocated once.
  std::vector<uint32_t> table;  // where the cell table's records start in the substream
  std::vector<std::size_t> cellsPerRow;
  std::optional<std::size_t> tableAt;
  int depth = 0;
  bool inTable = false;
  ForEachRecord(substream, [&](uint16_t type, std::string_view body) {
    // Depth counts BOF/EOF nesting: only records at depth 1 can be table records, so those of
    // embedded substreams stay among the others.
    if (type == rt::kBof) ++depth;
    const bool cellType = MinimumCellSize(type) > 0;
    const bool multiple = IsCellRun(type);
    // A record that belongs to a formula counts as a table record only when it directly follows
    // another table record.
    const bool tableRecord = depth == 1 && (cellType || multiple || type == rt::kRow ||
                                            type == rt::kDbCell || (inTable && BelongsToFormula(type)));
    if (type == rt::kEof) --depth;
    if (!tableRecord) {
      FOthers.push_back(Record{type, std::string(body)});
      inTable = false;
      return;
    }
    // The index in FOthers where the first table record would have stood; the cell table is
    // written back there.
    if (!tableAt) tableAt = FOthers.size();
    inTable = true;
    // Offsets of the 4-byte record header (type, length), not of the body.
    table.push_back(static_cast<uint32_t>(body.data() - substream.data() - 4));
    if ((cellType || multiple || type == rt::kRow) && body.size() >= 6) {
      const uint16_t row = Get16(body, 0);
      if (row >= cellsPerRow.size()) cellsPerRow.resize(std::size_t{row} + 1);
      // A ROW record adds no cells but still makes its row held.
      cellsPerRow[row] += cellType ? 1 : multiple ? CellRunCount(type, body) : 0;
    }
  });
  FRows.resize(cellsPerRow.size());
  // Reserving each row's count keeps its cell vector from reallocating while cells are added, so
  // `last` keeps pointing at a live cell.
  for (std::size_t row = 0; row < cellsPerRow.size(); ++row) FRows[row].cells.reserve(cellsPerRow[row]);

  Cell* last = nullptr;  // the cell the formula records that follow belong to
  for (uint32_t at : table)
    AddTableRecord(Get16(substream, at), substream.substr(at + 4, Get16(substream, at + 2)), last);
  OrderRows();
  FCellTableAt = tableAt ? *tableAt : DefaultCellTablePosition();
}

void SheetCells::AddTableRecord(uint16_t type, std::string_view body, Cell*& last) {
  CheckCellTableRecord(type, body);
  auto put = [&](uint16_t cellType, std::string data) {
    // Each new cell becomes the one that later formula records attach to.
    last = &RowAt(Get16(data, 0)).cells.emplace_back(Cell{Record{cellType, std::move(data)}, {}});
  };
  if (MinimumCellSize(type) > 0) {
    put(type, std::string(body));
  } else if (type == rt::kRow) {
    // A later ROW record for the same row replaces an earlier one.
    RowAt(Get16(body, 0)).record = Record{type, std::string(body)};
  } else if (IsCellRun(type)) {
    // A MULRK or MULBLANK is split into one RK or BLANK cell per entry; each entry is an XF,
    // followed by a 4-byte RK value for MULRK. For example, a MULBLANK for row 3 starting at
    // column 2 with three entries gives BLANK cells at (3,2), (3,3) and (3,4).
    const std::size_t each = CellRunEntrySize(type);
    const uint16_t row = Get16(body, 0);
    const uint16_t first = Get16(body, 2);
    for (std::size_t i = 0; i < CellRunCount(type, body); ++i) {
      std::string data = CellRecordHead(row, static_cast<uint16_t>(first + i), 0);
      // The entry's XF replaces the zero XF of the head.
      data.replace(4, 2, body.substr(4 + i * each, 2));
      if (type == rt::kMulRk) data.append(body.substr(6 + i * each, 4));
      put(type == rt::kMulRk ? rt::kRk : rt::kBlank, std::move(data));
    }
  } else if (type != rt::kDbCell && last) {
    last->extra.push_back(Record{type, std::string(body)});
  }
}

// Cells come by row and column in the files spreadsheet programs write; any others are put
// in order here, the later of two cells at one position winning.
void SheetCells::OrderRows() {
  for (Row& row : FRows) {
    // With >= as the predicate, any pair out of order or at the same column is found; rows already
    // strictly ascending are left alone.
    auto notAfter = [](const Cell& a, const Cell& b) { return a.Col() >= b.Col(); };
    if (std::adjacent_find(row.cells.begin(), row.cells.end(), notAfter) == row.cells.end()) continue;
    std::stable_sort(row.cells.begin(), row.cells.end(),
                     [](const Cell& a, const Cell& b) { return a.Col() < b.Col(); });
    // Stable sorting keeps cells at one column in file order, and popping the earlier one keeps
    // the last. For example, columns 3, 1, 3 sort to 1, 3, 3 and become 1 and the second 3.
    std::vector<Cell> ordered;
    for (Cell& cell : row.cells) {
      if (!ordered.empty() && ordered.back().Col() == cell.Col()) ordered.pop_back();
      ordered.push_back(std::move(cell));
    }
    row.cells = std::move(ordered);
  }
}

// Where a sheet without cells gets its cell table: after DIMENSIONS, else before WINDOW2.
std::size_t SheetCells::DefaultCellTablePosition() const {
  auto at = [&](uint16_t type) {
    return std::find_if(FOthers.begin(), FOthers.end(),
                        [type](const Record& r) { return r.type == type; });
  };
  if (auto dims = at(rt::kDimensions); dims != FOthers.end()) return dims - FOthers.begin() + 1;
  if (auto window = at(rt::kWindow2); window != FOthers.end()) return window - FOthers.begin();
  // With neither record, the table goes before the last other record, or first when there are
  // none.
  return FOthers.empty() ? 0 : FOthers.size() - 1;
}

// Growing the rows moves them; cells must stay where they are for `last` above.
static_assert(std::is_nothrow_move_constructible_v<std::vector<Cell>>);

SheetCells::Row& SheetCells::RowAt(uint16_t row) {
  if (row >= FRows.size()) FRows.resize(std::size_t{row} + 1);
  return FRows[row];
}

namespace {

template <class Cells>
auto FindInRow(Cells& cells, int col) {
  // Binary search: relies on the row's cells being in ascending column order.
  return std::lower_bound(cells.begin(), cells.end(), col,
                          [](const Cell& cell, int wanted) { return cell.Col() < wanted; });
}

}  // namespace

const Cell* SheetCells::Find(int row, int col) const {
  if (row < 0 || static_cast<std::size_t>(row) >= FRows.size() || col < 0 || col >= kMaxCols)
    return nullptr;
  const std::vector<Cell>& cells = FRows[row].cells;
  auto found = FindInRow(cells, col);
  return found != cells.end() && found->Col() == col ? &*found : nullptr;
}

bool SheetCells::HasValues(int firstRow, int lastRow, int firstCol, int lastCol) const {
  const int rows = static_cast<int>(FRows.size());
  // Rows below 0 are skipped and rows past the last held row are not read.
  for (int row = std::max(firstRow, 0); row <= lastRow && row < rows; ++row) {
    const std::vector<Cell>& cells = FRows[row].cells;
    // Starts at the first cell at or after firstCol and stops past lastCol.
    for (auto it = FindInRow(cells, firstCol); it != cells.end() && it->Col() <= lastCol; ++it)
      if (it->record.type != rt::kBlank) return true;
  }
  return false;
}

void SheetCells::ReplaceOther(std::size_t i, std::vector<Record> records) {
  const std::size_t count = records.size();
  FOthers.erase(FOthers.begin() + static_cast<std::ptrdiff_t>(i));
  FOthers.insert(FOthers.begin() + static_cast<std::ptrdiff_t>(i), std::make_move_iterator(records.begin()),
                 std::make_move_iterator(records.end()));
  // The table position moves by the change in count. For example, with the table at 5, replacing
  // record 2 with three records puts it at 7. With no records it drops by one, because unsigned
  // arithmetic wraps back.
  if (i < FCellTableAt) FCellTableAt = FCellTableAt + count - 1;
}

void SheetCells::Put(Cell cell) {
  const uint16_t col = cell.Col();
  if (col >= kMaxCols) Broken("a cell lies outside the sheet's 256 columns");
  std::vector<Cell>& cells = RowAt(cell.Row()).cells;
  auto at = FindInRow(cells, col);
  // A cell already at that column is overwritten; otherwise the insert keeps the row in column
  // order.
  if (at != cells.end() && at->Col() == col)
    *at = std::move(cell);
  else
    cells.insert(at, std::move(cell));
  Changed();
}

uint16_t SheetCells::DefaultXf(int row, int col, std::size_t xfCount) const {
  auto valid = [xfCount](uint16_t xf) { return xf < xfCount; };
  if (row >= 0 && static_cast<std::size_t>(row) < FRows.size() && FRows[row].record) {
    const std::string& data = FRows[row].record->data;
    // A ROW record's option flags at offset 12 mark whether the row carries its own XF, which is
    // held in the low 12 bits at offset 14.
    const bool rowFormatted = (Get16(data, 12) & 0x0080) != 0;
    const uint16_t xf = Get16(data, 14) & 0x0FFF;
    if (rowFormatted && valid(xf)) return xf;
  }
  // The first COLINFO whose column range covers `col` and whose XF is valid wins.
  for (const Record& record : FOthers) {
    if (record.type != rt::kColInfo || record.data.size() < 8) continue;
    if (Get16(record.data, 0) <= col && col <= Get16(record.data, 2)) {
      const uint16_t xf = Get16(record.data, 6);
      if (valid(xf)) return xf;
    }
  }
  return valid(kDefaultXf) ? kDefaultXf : 0;
}

const SheetCells::Used& SheetCells::UsedArea() const {
  // The result is cached in FUsed until Changed is called.
  if (!FUsed) {
    Used used;
    for (std::size_t row = 0; row < FRows.size(); ++row) {
      const std::vector<Cell>& cells = FRows[row].cells;
      if (cells.empty()) continue;
      used.rows = static_cast<int>(row) + 1;
      // Since a row's cells are sorted, its last cell has the highest column.
      used.cols = std::max(used.cols, cells.back().Col() + 1);
    }
    FUsed = used;
  }
  return *FUsed;
}

int SheetCells::RowCount() const { return UsedArea().rows; }
int SheetCells::ColCount() const { return UsedArea().cols; }

std::vector<uint16_t> SheetCells::TableRows() const {
  std::vector<uint16_t> rows;
  for (std::size_t row = 0; row < FRows.size(); ++row)
    if (FRows[row].record || !FRows[row].cells.empty()) rows.push_back(static_cast<uint16_t>(row));
  return rows;
}

std::string SheetCells::Write(std::vector<uint32_t>& pointers) const {
  const std::vector<uint16_t> rows = TableRows();
  // Rows are grouped with the same division as in WriteCellTable, so the INDEX has one slot per
  // DBCELL written.
  std::set<std::size_t> blocks;
  for (uint16_t row : rows) blocks.insert(row / kRowsPerBlock);

  std::string out;
  std::vector<uint32_t> dbCells;
  std::optional<std::size_t> indexAt, defColWidthAt;
  int depth = 0;
  for (std::size_t i = 0; i < FOthers.size(); ++i) {
    if (i == FCellTableAt) WriteCellTable(out, dbCells);
    const Record& record = FOthers[i];
    if (record.type == rt::kBof) ++depth;
    if (depth == 1 && record.type == rt::kIndex) {
      indexAt = out.size();
      // A zeroed INDEX of the right size is written first, because the positions it holds are only
      // known after the cell table.
      AppendRecord(out, rt::kIndex, std::string(16 + 4 * blocks.size(), '\0'));
    } else if (depth == 1 && record.type == rt::kDimensions) {
      // DIMENSIONS is always rebuilt from the cells.
      AppendRecord(out, rt::kDimensions, Dimensions(record.data));
    } else {
      if (depth == 1 && record.type == rt::kDefColWidth) defColWidthAt = out.size();
      AppendRecord(out, record.type, record.data);
    }
    if (record.type == rt::kEof) --depth;
  }
  // When the table position lies past every other record, the table goes at the end.
  if (FCellTableAt >= FOthers.size()) WriteCellTable(out, dbCells);

  if (indexAt) {
    const std::size_t body = *indexAt + 4;
    // The INDEX holds the first table row and one past the last, or 0 and 0 when there are none.
    Set32(out, body + 4, rows.empty() ? 0 : rows.front());
    Set32(out, body + 8, rows.empty() ? 0 : rows.back() + 1u);
    if (defColWidthAt) {
      Set32(out, body + 12, static_cast<uint32_t>(*defColWidthAt));
      // Each stream position written is also reported in `pointers`, so the caller can turn these
      // substream offsets into positions in the whole stream.
      pointers.push_back(static_cast<uint32_t>(body + 12));
    }
    for (std::size_t i = 0; i < dbCells.size(); ++i) {
      Set32(out, body + 16 + 4 * i, dbCells[i]);
      pointers.push_back(static_cast<uint32_t>(body + 16 + 4 * i));
    }
  }
  return out;
}

// The used area the sheet declares: what it declared (spreadsheet programs count formatted
// rows and columns in), grown to take in every cell.
std::string SheetCells::Dimensions(const std::string& declared) const {
  uint32_t firstRow = kMaxRows, lastRow = 0;  // lastRow and lastCol one past the last
  uint16_t firstCol = kMaxCols, lastCol = 0;
  // A declared area is used only when its end row is above 0; otherwise it starts empty, with the
  // first bounds at their maximum.
  if (declared.size() >= 12 && Get32(declared, 4) > 0) {
    firstRow = Get32(declared, 0);
    lastRow = Get32(declared, 4);
    firstCol = Get16(declared, 8);
    lastCol = Get16(declared, 10);
  }
  for (std::size_t row = 0; row < FRows.size(); ++row) {
    const std::vector<Cell>& cells = FRows[row].cells;
    if (cells.empty()) continue;
    firstRow = std::min(firstRow, static_cast<uint32_t>(row));
    // For example, a declared area of rows 2 to 5 (end 5) with a cell in row 9 gets an end of 10.
    lastRow = std::max(lastRow, static_cast<uint32_t>(row + 1));
    firstCol = std::min(firstCol, cells.front().Col());
    lastCol = std::max(lastCol, static_cast<uint16_t>(cells.back().Col() + 1));
  }
  std::string dims;
  const bool empty = lastRow == 0;
  Put32(dims, empty ? 0 : firstRow);
  Put32(dims, lastRow);
  Put16(dims, empty ? 0 : firstCol);
  Put16(dims, lastCol);
  // A final zero field completes the body.
  Put16(dims, 0);
  return dims;
}

void SheetCells::WriteCellTable(std::string& out, std::vector<uint32_t>& dbCells) const {
  const std::vector<uint16_t> rows = TableRows();

  // An existing ROW record is kept but its column span is reset from the cells; a row without one
  // gets a new record.
  auto writeRow = [&](uint16_t row) {
    const std::vector<Cell>& cells = FRows[row].cells;
    std::string data;
    if (FRows[row].record) {
      data = FRows[row].record->data;
    } else {
      data = CellRecordHead(row, 0, 0);
      Put16(data, 0x00FF);  // default height; not marked as set by hand
      Put16(data, 0);
      Put16(data, 0);
      Put16(data, 0x0100);
      Put16(data, kDefaultXf);
    }
    if (!cells.empty()) {
      // First column and one past the last: cells in columns 2 to 7 give 2 and 8.
      Set16(data, 2, cells.front().Col());
      Set16(data, 4, static_cast<uint16_t>(cells.back().Col() + 1));
    }
    AppendRecord(out, rt::kRow, data);
  };
  auto writeCells = [&](uint16_t row) {
    const std::vector<Cell>& cells = FRows[row].cells;
    for (auto it = cells.begin(), end = cells.end(); it != end;) {
      const Cell& cell = *it;
      const uint16_t type = cell.record.type;
      auto runEnd = std::next(it);
      // Only RK or BLANK cells without formula records can join a run, which goes on while the
      // next cell has the same type and the next column.
      if ((type == rt::kRk || type == rt::kBlank) && cell.extra.empty()) {
        uint16_t nextCol = cell.Col() + 1;
        while (runEnd != end && runEnd->record.type == type && runEnd->extra.empty() &&
               runEnd->Col() == nextCol) {
          ++runEnd;
          ++nextCol;
        }
      }
      // A run of two or more is written as one MULRK or MULBLANK: row, first column, each member's
      // XF (and RK value), then the last column.
      if (std::distance(it, runEnd) >= 2) {
        std::string data;
        Put16(data, row);
        Put16(data, cell.Col());
        for (auto member = it; member != runEnd; ++member) {
          data.append(member->record.data, 4, 2);
          if (type == rt::kRk) data.append(member->record.data, 6, 4);
        }
        Put16(data, std::prev(runEnd)->Col());
        AppendRecord(out, type == rt::kRk ? rt::kMulRk : rt::kMulBlank, data);
      } else {
        AppendRecord(out, type, cell.record.data);
        for (const Record& extra : cell.extra) AppendRecord(out, extra.type, extra.data);
      }
      it = runEnd;
    }
  };

  for (std::size_t begin = 0; begin < rows.size();) {
    std::size_t end = begin;
    while (end < rows.size() && rows[end] / kRowsPerBlock == rows[begin] / kRowsPerBlock) ++end;
    const std::size_t firstRowAt = out.size();
    for (std::size_t i = begin; i < end; ++i) writeRow(rows[i]);
    // The first offset counts from the end of the block's first ROW record to the start of the
    // first row's cells; each later offset counts from the start of the previous row's cells.
    std::size_t previous = firstRowAt + 4 + Get16(out, firstRowAt + 2);
    std::string dbCell;
    Put32(dbCell, 0);
    for (std::size_t i = begin; i < end; ++i) {
      Put16(dbCell, static_cast<uint16_t>(out.size() - previous));
      previous = out.size();
      writeCells(rows[i]);
    }
    // The DBCELL's first field is the distance from the block's first ROW record to the DBCELL
    // itself.
    Set32(dbCell, 0, static_cast<uint32_t>(out.size() - firstRowAt));
    // The DBCELL's position is recorded for the INDEX.
    dbCells.push_back(static_cast<uint32_t>(out.size()));
    AppendRecord(out, rt::kDbCell, dbCell);
    begin = end;
  }
}

}  // namespace xls

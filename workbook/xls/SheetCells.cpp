#include "workbook/xls/SheetCells.h"

#include <algorithm>
#include <set>

#include "workbook/xls/ByteIo.h"

namespace xls {
namespace {

constexpr std::size_t kRowsPerBlock = 32;
constexpr uint16_t kDefaultXf = 15;

// The smallest body each single-cell record type needs.
std::size_t MinimumCellSize(uint16_t type) {
  switch (type) {
    case rt::kBlank: return 6;
    case rt::kBoolErr: return 8;
    case rt::kRk: case rt::kLabelSst: return 10;
    case rt::kNumber: return 14;
    case rt::kLabel: case rt::kRString: return 9;
    case rt::kFormula: return 22;
    default: return 0;
  }
}

bool BelongsToFormula(uint16_t type) {
  return type == rt::kString || type == rt::kShrFmla || type == rt::kArray ||
         type == rt::kTable || type == rt::kContinue;
}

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

SheetCells::SheetCells(std::vector<Record> records) {
  int depth = 0;
  std::optional<std::size_t> tableAt;
  Cell* last = nullptr;
  bool inTable = false;
  auto put = [&](Record record) -> Cell* {
    const uint16_t col = Get16(record.data, 2);
    if (col >= kMaxCols) Broken("a cell lies outside the sheet's 256 columns");
    Cell& cell = FCells[CellKey(Get16(record.data, 0), col)];
    cell = Cell{std::move(record), {}};
    return &cell;
  };
  for (Record& record : records) {
    const uint16_t type = record.type;
    if (type == rt::kBof) ++depth;
    const bool cellType = MinimumCellSize(type) > 0;
    const bool tableRecord = depth == 1 && (cellType || type == rt::kRow || type == rt::kDbCell ||
                                            type == rt::kMulRk || type == rt::kMulBlank ||
                                            (inTable && BelongsToFormula(type)));
    if (type == rt::kEof) --depth;
    if (!tableRecord) {
      FOthers.push_back(std::move(record));
      inTable = false;
      continue;
    }
    if (!tableAt) tableAt = FOthers.size();
    inTable = true;
    if (cellType) {
      if (record.data.size() < MinimumCellSize(type)) Broken("a cell record is too short");
      last = put(std::move(record));
    } else if (type == rt::kRow) {
      if (record.data.size() < 16) Broken("a ROW record is too short");
      const uint16_t row = Get16(record.data, 0);
      FRows[row] = std::move(record);
    } else if (type == rt::kMulRk || type == rt::kMulBlank) {
      const std::size_t each = type == rt::kMulRk ? 6 : 2;
      if (record.data.size() < 6 + each) Broken("a MULRK or MULBLANK record is too short");
      const uint16_t row = Get16(record.data, 0);
      const uint16_t first = Get16(record.data, 2);
      const std::size_t count = (record.data.size() - 6) / each;
      if (first + count > kMaxCols) Broken("a cell lies outside the sheet's 256 columns");
      for (std::size_t i = 0; i < count; ++i) {
        std::string data = CellRecordHead(row, static_cast<uint16_t>(first + i), 0);
        data.replace(4, 2, record.data, 4 + i * each, 2);
        if (type == rt::kMulRk) data.append(record.data, 6 + i * each, 4);
        last = put(Record{type == rt::kMulRk ? rt::kRk : rt::kBlank, std::move(data)});
      }
    } else if (type != rt::kDbCell && last) {
      last->extra.push_back(std::move(record));
    }
  }
  if (!tableAt) {
    auto at = [&](uint16_t type) {
      return std::find_if(FOthers.begin(), FOthers.end(),
                          [type](const Record& r) { return r.type == type; });
    };
    if (auto dims = at(rt::kDimensions); dims != FOthers.end())
      tableAt = dims - FOthers.begin() + 1;
    else if (auto window = at(rt::kWindow2); window != FOthers.end())
      tableAt = window - FOthers.begin();
    else
      tableAt = FOthers.empty() ? 0 : FOthers.size() - 1;
  }
  FCellTableAt = *tableAt;
}

const Cell* SheetCells::Find(int row, int col) const {
  if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxCols) return nullptr;
  auto found = FCells.find(CellKey(row, col));
  return found == FCells.end() ? nullptr : &found->second;
}

uint16_t SheetCells::DefaultXf(int row, int col, std::size_t xfCount) const {
  auto valid = [xfCount](uint16_t xf) { return xf < xfCount; };
  if (auto found = FRows.find(static_cast<uint16_t>(row)); found != FRows.end()) {
    const std::string& data = found->second.data;
    const bool rowFormatted = (Get16(data, 12) & 0x0080) != 0;
    const uint16_t xf = Get16(data, 14) & 0x0FFF;
    if (rowFormatted && valid(xf)) return xf;
  }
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
  if (!FUsed) {
    Used used;
    if (!FCells.empty()) used.rows = static_cast<int>(FCells.rbegin()->first / kMaxCols) + 1;
    for (const auto& [key, cell] : FCells)
      used.cols = std::max(used.cols, static_cast<int>(key % kMaxCols) + 1);
    FUsed = used;
  }
  return *FUsed;
}

int SheetCells::RowCount() const { return UsedArea().rows; }
int SheetCells::ColCount() const { return UsedArea().cols; }

std::vector<uint16_t> SheetCells::TableRows() const {
  std::set<uint16_t> rows;
  for (const auto& [row, record] : FRows) rows.insert(row);
  for (const auto& [key, cell] : FCells) rows.insert(static_cast<uint16_t>(key / kMaxCols));
  return {rows.begin(), rows.end()};
}

std::string SheetCells::Write(std::vector<uint32_t>& pointers) const {
  const std::vector<uint16_t> rows = TableRows();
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
      AppendRecord(out, rt::kIndex, std::string(16 + 4 * blocks.size(), '\0'));
    } else if (depth == 1 && record.type == rt::kDimensions) {
      std::string dims;
      Put32(dims, FCells.empty() ? 0 : FCells.begin()->first / kMaxCols);
      Put32(dims, RowCount());
      uint16_t firstCol = kMaxCols;
      for (const auto& [key, cell] : FCells) firstCol = std::min<uint16_t>(firstCol, key % kMaxCols);
      Put16(dims, FCells.empty() ? 0 : firstCol);
      Put16(dims, static_cast<uint16_t>(ColCount()));
      Put16(dims, 0);
      AppendRecord(out, rt::kDimensions, dims);
    } else {
      if (depth == 1 && record.type == rt::kDefColWidth) defColWidthAt = out.size();
      AppendRecord(out, record.type, record.data);
    }
    if (record.type == rt::kEof) --depth;
  }
  if (FCellTableAt >= FOthers.size()) WriteCellTable(out, dbCells);

  if (indexAt) {
    const std::size_t body = *indexAt + 4;
    Set32(out, body + 4, rows.empty() ? 0 : rows.front());
    Set32(out, body + 8, rows.empty() ? 0 : rows.back() + 1u);
    if (defColWidthAt) {
      Set32(out, body + 12, static_cast<uint32_t>(*defColWidthAt));
      pointers.push_back(static_cast<uint32_t>(body + 12));
    }
    for (std::size_t i = 0; i < dbCells.size(); ++i) {
      Set32(out, body + 16 + 4 * i, dbCells[i]);
      pointers.push_back(static_cast<uint32_t>(body + 16 + 4 * i));
    }
  }
  return out;
}

void SheetCells::WriteCellTable(std::string& out, std::vector<uint32_t>& dbCells) const {
  const std::vector<uint16_t> rows = TableRows();

  auto cellsOf = [this](uint16_t row) {
    return std::make_pair(FCells.lower_bound(CellKey(row, 0)), FCells.lower_bound(CellKey(row + 1, 0)));
  };
  auto writeRow = [&](uint16_t row) {
    auto [first, end] = cellsOf(row);
    std::string data;
    if (auto found = FRows.find(row); found != FRows.end()) {
      data = found->second.data;
    } else {
      data = CellRecordHead(row, 0, 0);
      Put16(data, 0x00FF);  // default height; not marked as set by hand
      Put16(data, 0);
      Put16(data, 0);
      Put16(data, 0x0100);
      Put16(data, kDefaultXf);
    }
    if (first != end) {
      Set16(data, 2, first->second.Col());
      Set16(data, 4, static_cast<uint16_t>(std::prev(end)->second.Col() + 1));
    }
    AppendRecord(out, rt::kRow, data);
  };
  auto writeCells = [&](uint16_t row) {
    auto [it, end] = cellsOf(row);
    while (it != end) {
      const Cell& cell = it->second;
      const uint16_t type = cell.record.type;
      auto runEnd = std::next(it);
      if ((type == rt::kRk || type == rt::kBlank) && cell.extra.empty()) {
        uint16_t nextCol = cell.Col() + 1;
        while (runEnd != end && runEnd->second.record.type == type &&
               runEnd->second.extra.empty() && runEnd->second.Col() == nextCol) {
          ++runEnd;
          ++nextCol;
        }
      }
      if (std::distance(it, runEnd) >= 2) {
        std::string data;
        Put16(data, row);
        Put16(data, cell.Col());
        for (auto member = it; member != runEnd; ++member) {
          data.append(member->second.record.data, 4, 2);
          if (type == rt::kRk) data.append(member->second.record.data, 6, 4);
        }
        Put16(data, std::prev(runEnd)->second.Col());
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
    std::size_t previous = firstRowAt + 4 + Get16(out, firstRowAt + 2);
    std::string dbCell;
    Put32(dbCell, 0);
    for (std::size_t i = begin; i < end; ++i) {
      Put16(dbCell, static_cast<uint16_t>(out.size() - previous));
      previous = out.size();
      writeCells(rows[i]);
    }
    Set32(dbCell, 0, static_cast<uint32_t>(out.size() - firstRowAt));
    dbCells.push_back(static_cast<uint32_t>(out.size()));
    AppendRecord(out, rt::kDbCell, dbCell);
    begin = end;
  }
}

}  // namespace xls

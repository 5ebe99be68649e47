#include "workbook/xls/CellInsert.h"

#include <algorithm>
#include <map>
#include <set>

#include "workbook/xls/BiffStrings.h"
#include "workbook/xls/ByteIo.h"

namespace xls {
namespace {

constexpr std::size_t kFormulaTokens = 22;   // FORMULA: cce at 20, tokens from 22
constexpr std::size_t kShrFmlaTokens = 10;   // SHRFMLA: cce at 8
constexpr std::size_t kArrayTokens = 14;     // ARRAY: cce at 12
constexpr uint16_t kSharedFlag = 0x0008;

// The tokens of a record whose formula's length stands just before them.
std::string_view Tokens(const std::string& data, std::size_t at) {
  const std::size_t size = Get16(data, at - 2);
  if (at + size > data.size()) Broken("a formula runs past its record");
  return std::string_view(data).substr(at, size);
}

const char* const kNoRoom = "Cannot insert cells: the sheet has no room for another column.";

// Moves the references of a record's formula tokens in place. A formula whose tokens cannot
// be walked might refer to moved cells, so the insert is refused rather than leave it wrong.
void ShiftTokens(std::string& data, std::size_t at, const ColumnInsert& insert,
                 const std::function<bool(const FormulaRef&)>& inSheet) {
  std::string rgce(Tokens(data, at));
  const bool walked = VisitReferences(rgce, [&](FormulaRef& ref) {
    return inSheet(ref) ? insert.Apply(ref) : RefChange::Keep;
  });
  if (!walked)
    throw EWorkbookError(
        "Cannot insert cells: a formula of the sheet holds parts this program cannot read.");
  data.replace(at, rgce.size(), rgce);
}

// RefU of SHRFMLA, ARRAY and TABLE: 16-bit rows, 8-bit columns.
struct RangeU {
  int firstRow, lastRow, firstCol, lastCol;
};
RangeU ReadRangeU(const std::string& data) {
  return {Get16(data, 0), Get16(data, 2), Get8(data, 4), Get8(data, 5)};
}

bool CutsThrough(const RangeU& range, const ColumnInsert& insert) {
  const bool rowsInside = range.firstRow >= insert.firstRow && range.lastRow <= insert.lastRow;
  const bool rowsOutside = range.lastRow < insert.firstRow || range.firstRow > insert.lastRow;
  if (rowsOutside || range.lastCol < insert.col) return false;
  return !rowsInside || (range.firstCol < insert.col) ||
         range.lastCol + insert.count >= kMaxCols;
}

// A list of Ref8 ranges (16-bit rows and columns) with its 16-bit count at `countAt`;
// ranges pushed off the sheet are dropped. Returns the number of ranges left.
std::size_t ShiftRangeList(std::string& data, std::size_t countAt, const ColumnInsert& insert) {
  const std::size_t count = Get16(data, countAt);
  const std::size_t begin = countAt + 2;
  if (begin + 8 * count > data.size()) Broken("a range list runs past its record");
  std::string kept;
  std::size_t keptCount = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = begin + 8 * i;
    int firstCol = Get16(data, at + 4), lastCol = Get16(data, at + 6);
    if (insert.Apply(Get16(data, at), Get16(data, at + 2), firstCol, lastCol) == RefChange::Invalid)
      continue;
    kept.append(data, at, 4);
    Put16(kept, static_cast<uint16_t>(firstCol));
    Put16(kept, static_cast<uint16_t>(lastCol));
    ++keptCount;
  }
  data.replace(begin, 8 * count, kept);
  Set16(data, countAt, static_cast<uint16_t>(keptCount));
  return keptCount;
}

void ShiftRange8(std::string& data, std::size_t at, const ColumnInsert& insert) {
  int firstCol = Get16(data, at + 4), lastCol = Get16(data, at + 6);
  if (insert.Apply(Get16(data, at), Get16(data, at + 2), firstCol, lastCol) == RefChange::Moved) {
    Set16(data, at + 4, static_cast<uint16_t>(firstCol));
    Set16(data, at + 6, static_cast<uint16_t>(lastCol));
  }
}

// The conditional format's bounding range follows its ranges. Returns the number of ranges
// left.
std::size_t ShiftCondFmt(std::string& data, const ColumnInsert& insert) {
  const std::size_t count = ShiftRangeList(data, 12, insert);
  if (count == 0) return 0;
  int firstRow = kMaxRows, lastRow = 0, firstCol = kMaxCols, lastCol = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 14 + 8 * i;
    firstRow = std::min<int>(firstRow, Get16(data, at));
    lastRow = std::max<int>(lastRow, Get16(data, at + 2));
    firstCol = std::min<int>(firstCol, Get16(data, at + 4));
    lastCol = std::max<int>(lastCol, Get16(data, at + 6));
  }
  for (auto [at, value] : {std::pair{4, firstRow}, {6, lastRow}, {8, firstCol}, {10, lastCol}})
    Set16(data, at, static_cast<uint16_t>(value));
  return count;
}

// DV: flags, four strings, two formulas, then the ranges it applies to. Returns the number
// of ranges left.
std::size_t ShiftValidation(std::string& data, const ColumnInsert& insert) {
  std::size_t pos = 4;
  for (int i = 0; i < 4; ++i) {
    const std::size_t count = Get16(data, pos);
    pos += 3 + count * ((Get8(data, pos + 2) & 0x01) ? 2 : 1);
  }
  for (int i = 0; i < 2; ++i) pos += 4 + Get16(data, pos);
  return ShiftRangeList(data, pos, insert);
}

// The used area the sheet declares grows by the inserted columns when it reaches past them.
void ShiftDimensions(std::string& data, const ColumnInsert& insert) {
  const int colMac = Get16(data, 10);
  if (Get32(data, 4) > 0 && colMac > insert.col)
    Set16(data, 10, static_cast<uint16_t>(std::min(colMac + insert.count, kMaxCols)));
}

void ShiftOtherRecords(SheetCells& sheet, const ColumnInsert& insert) {
  int depth = 0;
  for (Record& record : sheet.Others()) {
    if (record.type == rt::kBof) ++depth;
    if (record.type == rt::kEof) --depth;
    if (depth != 1) continue;
    // A record this reader cannot take apart is kept as it is.
    std::string data = record.data;
    bool emptied = false;  // a format or validation would apply to no cell at all
    try {
      switch (record.type) {
        case rt::kMergeCells: ShiftRangeList(data, 0, insert); break;
        case rt::kHLink: ShiftRange8(data, 0, insert); break;
        case rt::kHLinkTooltip: ShiftRange8(data, 2, insert); break;
        case rt::kCondFmt: emptied = ShiftCondFmt(data, insert) == 0; break;
        case rt::kDv: emptied = ShiftValidation(data, insert) == 0; break;
        case rt::kDimensions: ShiftDimensions(data, insert); break;
        case rt::kNote: {
          int col = Get16(data, 2), same = col;
          if (insert.Apply(Get16(data, 0), Get16(data, 0), col, same) == RefChange::Moved)
            Set16(data, 2, static_cast<uint16_t>(col));
          break;
        }
        default: break;
      }
    } catch (const EWorkbookError&) {
      continue;
    }
    if (emptied) throw EWorkbookError(kNoRoom);
    record.data = std::move(data);
  }
}

// Cells, notes and hyperlinks never fall off the sheet, and array formulas and data
// tables are never cut in two.
void CheckRoom(const SheetCells& sheet, const ColumnInsert& insert) {
  auto inBand = [&](int row) { return row >= insert.firstRow && row <= insert.lastRow; };
  auto pushedOff = [&](int row, int col) {
    return inBand(row) && col >= insert.col && col + insert.count >= kMaxCols;
  };
  sheet.ForEachCell([&](const Cell& cell) {
    if (pushedOff(cell.Row(), cell.Col())) throw EWorkbookError(kNoRoom);
    for (const Record& extra : cell.extra)
      if ((extra.type == rt::kArray || extra.type == rt::kTable) &&
          CutsThrough(ReadRangeU(extra.data), insert))
        throw EWorkbookError("Cannot insert cells inside an array formula or data table.");
  });
  for (const Record& record : sheet.Others()) {
    if (record.type == rt::kNote && pushedOff(Get16(record.data, 0), Get16(record.data, 2)))
      throw EWorkbookError(kNoRoom);
    if (record.type == rt::kHLink && pushedOff(Get16(record.data, 0), Get16(record.data, 4)))
      throw EWorkbookError(kNoRoom);
  }
}

void MoveCell(Cell& cell, const ColumnInsert& insert) {
  int col = cell.Col(), same = col;
  if (insert.Apply(cell.Row(), cell.Row(), col, same) == RefChange::Moved)
    cell.SetPosition(cell.Row(), static_cast<uint16_t>(col));
  if (cell.record.type != rt::kFormula) return;
  // An array formula's cells name its first cell; its ARRAY or TABLE record its range.
  if (auto target = ExpTarget(Tokens(cell.record.data, kFormulaTokens))) {
    int targetCol = target->second, sameCol = targetCol;
    if (insert.Apply(target->first, target->first, targetCol, sameCol) == RefChange::Moved)
      Set16(cell.record.data, kFormulaTokens + 3, static_cast<uint16_t>(targetCol));
  }
  for (Record& extra : cell.extra) {
    if (extra.type != rt::kArray && extra.type != rt::kTable && extra.type != rt::kShrFmla)
      continue;
    RangeU range = ReadRangeU(extra.data);
    if (insert.Apply(range.firstRow, range.lastRow, range.firstCol, range.lastCol) ==
        RefChange::Moved) {
      extra.data[4] = static_cast<char>(range.firstCol);
      extra.data[5] = static_cast<char>(range.lastCol);
    }
    if (extra.type == rt::kTable && extra.data.size() >= 16) {
      for (std::size_t at : {std::size_t{8}, std::size_t{12}}) {  // the input cells
        int inputCol = Get16(extra.data, at + 2), sameInput = inputCol;
        if (insert.Apply(Get16(extra.data, at), Get16(extra.data, at), inputCol, sameInput) ==
            RefChange::Moved)
          Set16(extra.data, at + 2, static_cast<uint16_t>(inputCol));
      }
    }
  }
}

}  // namespace

RefChange ColumnInsert::Apply(int refFirstRow, int refLastRow, int& firstCol, int& lastCol) const {
  if (refFirstRow < firstRow || refLastRow > lastRow || lastCol < col) return RefChange::Keep;
  if (firstCol >= col) {
    firstCol += count;
    if (firstCol >= kMaxCols) return RefChange::Invalid;
  }
  lastCol = std::min(lastCol + count, kMaxCols - 1);
  return RefChange::Moved;
}

RefChange ColumnInsert::Apply(FormulaRef& ref) const {
  return Apply(ref.firstRow, ref.lastRow, ref.firstCol, ref.lastCol);
}

bool UnshareFormulas(SheetCells& sheet) {
  std::map<uint32_t, std::string> shared;  // first cell of the range -> SHRFMLA body
  sheet.ForEachCell([&](const Cell& cell) {
    for (const Record& extra : cell.extra)
      if (extra.type == rt::kShrFmla && extra.data.size() >= kShrFmlaTokens)
        shared.emplace(CellKey(Get16(extra.data, 0), Get8(extra.data, 4)), extra.data);
  });
  if (shared.empty()) return true;
  sheet.ForEachCell([&](Cell& cell) {
    if (cell.record.type != rt::kFormula) return;
    std::string& data = cell.record.data;
    if (!(Get16(data, 14) & kSharedFlag)) return;
    const auto target = ExpTarget(Tokens(data, kFormulaTokens));
    if (!target) return;
    const auto found = shared.find(CellKey(target->first, target->second));
    if (found == shared.end()) return;
    const std::string& body = found->second;
    const std::string_view tokens = Tokens(body, kShrFmlaTokens);
    const auto own = ResolveSharedFormula(tokens, cell.Row(), cell.Col());
    if (!own) return;
    std::string formula = data.substr(0, 20);
    Set16(formula, 14, Get16(formula, 14) & ~kSharedFlag);
    Put16(formula, static_cast<uint16_t>(own->size()));
    formula += *own;
    formula.append(body, kShrFmlaTokens + tokens.size());  // constant arrays of the formula
    if (formula.size() > kMaxRecordBody) return;
    data = std::move(formula);
  });
  // A range none of whose cells still points at it is gone.
  std::set<uint32_t> stillShared;
  sheet.ForEachCell([&](const Cell& cell) {
    if (cell.record.type != rt::kFormula || !(Get16(cell.record.data, 14) & kSharedFlag)) return;
    if (auto target = ExpTarget(Tokens(cell.record.data, kFormulaTokens)))
      stillShared.insert(CellKey(target->first, target->second));
  });
  sheet.ForEachCell([&](Cell& cell) {
    std::erase_if(cell.extra, [&](const Record& extra) {
      return extra.type == rt::kShrFmla &&
             !stillShared.contains(CellKey(Get16(extra.data, 0), Get8(extra.data, 4)));
    });
  });
  return stillShared.empty();
}

void InsertCells(SheetCells& sheet, const ColumnInsert& insert, const SheetTest& isThisSheet) {
  CheckRoom(sheet, insert);
  if (!UnshareFormulas(sheet))
    throw EWorkbookError(
        "Cannot insert cells: a shared formula of the sheet cannot be taken apart.");
  auto inSheet = [&](const FormulaRef& ref) { return !ref.threeD || isThisSheet(ref.ixti); };

  // Every cell of a row from the insert's column on moves by the same count (CheckRoom made
  // sure none falls off), so each row keeps its order.
  sheet.ForEachCell([&](Cell& cell) {
    MoveCell(cell, insert);
    if (cell.record.type == rt::kFormula) ShiftTokens(cell.record.data, kFormulaTokens, insert, inSheet);
    for (Record& extra : cell.extra)
      if (extra.type == rt::kArray && extra.data.size() >= kArrayTokens)
        ShiftTokens(extra.data, kArrayTokens, insert, inSheet);
  });
  ShiftOtherRecords(sheet, insert);
  sheet.Changed();
}

}  // namespace xls

#include "workbook/xls/CellInsert.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "workbook/InsertRefusals.h"
#include "workbook/xls/BiffStrings.h"
#include "workbook/xls/ByteIo.h"
#include "workbook/xls/FormulaSpans.h"
#include "platform/Text.h"

namespace xls {
namespace {

constexpr std::size_t kFormulaTokens = 22;   // FORMULA: cce at 20, tokens from 22
constexpr std::size_t kShrFmlaTokens = 10;   // SHRFMLA: cce at 8
constexpr uint16_t kSharedFlag = 0x0008;

// The tokens of a record whose formula's length stands just before them.
std::string_view Tokens(const std::string& data, std::size_t at) {
  const std::size_t size = Get16(data, at - 2);
  if (at + size > data.size()) Broken("a formula runs past its record");
  return std::string_view(data).substr(at, size);
}

const char* const kNoRoom = "Cannot insert cells: the sheet has no room for another column.";

// RefU of SHRFMLA, ARRAY and TABLE: 16-bit rows, 8-bit columns.
CellRange ReadRangeU(const std::string& data) {
  return {Get16(data, 0), Get16(data, 2), Get8(data, 4), Get8(data, 5)};
}

// Whether the insert would cut the range, or push part of it past the last column.
bool CutsThrough(const CellRange& range, const ColumnInsert& insert) {
  return insert.Cuts(range) || insert.PushesPastLastColumn(range);
}

// A range of the sheet (`what`) loses no columns past the last one: it would apply to other
// cells than before.
void RefusePushedOff(const CellRange& range, const ColumnInsert& insert, const std::string& what) {
  if (insert.PushesPastLastColumn(range))
    throw EInsertRefused("Cannot insert cells: the " + what + " " + RangeName(range) +
                         " would be pushed past the sheet's last column.");
}

[[noreturn]] void RefuseStraddling(const CellRange& range, const std::string& what) {
  throw EInsertRefused(RangeCutRefusal(what, RangeName(range)));
}

// What becomes of a range that reaches beyond the rows that move: a conditional format or
// validation applies to its parts as well as to it, a merged range or hyperlink cannot be
// cut.
enum class Straddling { kSplit, kRefuse };

// The range, cut at the band's edges where it reaches past them (or refused, named as
// `what`), each part moved; a part pushed past the last column is refused.
std::vector<CellRange> SplitAndMove(const CellRange& range, const ColumnInsert& insert,
                                    Straddling straddling, const std::string& what) {
  const bool straddles = insert.Straddles(range);
  if (straddles && straddling == Straddling::kRefuse) RefuseStraddling(range, what);
  const RowSpan rows{range.firstRow, range.lastRow};
  std::vector<CellRange> moved;
  for (const RowSpan& part : straddles ? SplitAtBand(rows, insert.Band()) : std::vector<RowSpan>{rows}) {
    CellRange piece{part.first, part.last, range.firstCol, range.lastCol};
    RefusePushedOff(piece, insert, what);
    insert.Apply(piece.firstRow, piece.lastRow, piece.firstCol, piece.lastCol);
    moved.push_back(piece);
  }
  return moved;
}

void PutRange8(std::string& out, const CellRange& range) {
  for (int value : {range.firstRow, range.lastRow, range.firstCol, range.lastCol})
    Put16(out, static_cast<uint16_t>(value));
}

// A list of ranges, with its 16-bit count at `countAt`, moved. Returns the ranges now in
// the list.
std::vector<CellRange> ShiftRangeList(std::string& data, std::size_t countAt, const ColumnInsert& insert,
                                      Straddling straddling, const std::string& what) {
  const std::vector<CellRange> ranges = ReadRangeList(data, countAt);
  std::vector<CellRange> moved;
  for (const CellRange& range : ranges)
    for (const CellRange& part : SplitAndMove(range, insert, straddling, what)) moved.push_back(part);
  std::string list;
  for (const CellRange& range : moved) PutRange8(list, range);
  data.replace(countAt + 2, 8 * ranges.size(), list);
  if (moved.size() > 0xFFFF || data.size() > kMaxRecordBody)
    throw EInsertRefused("Cannot insert cells: the " + what + " would have too many ranges.");
  Set16(data, countAt, static_cast<uint16_t>(moved.size()));
  return moved;
}

// The one range of a hyperlink record: it moves whole or the insert is refused.
void ShiftHyperlink(std::string& data, std::size_t at, const ColumnInsert& insert) {
  CellRange range{Get16(data, at), Get16(data, at + 2), Get16(data, at + 4), Get16(data, at + 6)};
  if (insert.Straddles(range)) RefuseStraddling(range, "hyperlink");
  RefusePushedOff(range, insert, "hyperlink");
  if (insert.Apply(range.firstRow, range.lastRow, range.firstCol, range.lastCol) == RefChange::Moved) {
    Set16(data, at + 4, static_cast<uint16_t>(range.firstCol));
    Set16(data, at + 6, static_cast<uint16_t>(range.lastCol));
  }
}

// SXVIEW: the pivot table's range, its first header and data rows, its first data column,
// ..., and its name (at 44, after its flags byte; its length at 40).
CellRange PivotTableRange(const std::string& data) {
  return {Get16(data, 0), Get16(data, 2), Get16(data, 4), Get16(data, 6)};
}

std::string PivotTableName(const std::string& data) {
  return Utf16ToUtf8(ReadCountedChars(data, 44, Get16(data, 40)));
}

void ShiftPivotTable(std::string& data, const ColumnInsert& insert) {
  CellRange range = PivotTableRange(data);
  if (insert.Cuts(range)) throw EInsertRefused(PivotTableCutRefusal(PivotTableName(data), RangeName(range)));
  if (insert.PushesPastLastColumn(range)) throw EInsertRefused(kNoRoom);
  if (insert.Apply(range.firstRow, range.lastRow, range.firstCol, range.lastCol) == RefChange::Keep) return;
  Set16(data, 4, static_cast<uint16_t>(range.firstCol));
  Set16(data, 6, static_cast<uint16_t>(range.lastCol));
  Set16(data, 12, static_cast<uint16_t>(Get16(data, 12) + insert.count));
}

// The conditional format's bounding range follows its ranges.
void ShiftCondFmt(std::string& data, const ColumnInsert& insert) {
  const std::vector<CellRange> ranges = ShiftRangeList(data, 12, insert, Straddling::kSplit, "conditional format");
  if (ranges.empty()) return;
  CellRange bound{kMaxRows, 0, kMaxCols, 0};
  for (const CellRange& range : ranges) {
    bound.firstRow = std::min(bound.firstRow, range.firstRow);
    bound.lastRow = std::max(bound.lastRow, range.lastRow);
    bound.firstCol = std::min(bound.firstCol, range.firstCol);
    bound.lastCol = std::max(bound.lastCol, range.lastCol);
  }
  std::string bytes;
  PutRange8(bytes, bound);
  data.replace(4, 8, bytes);
}

// The used area the sheet declares grows by the inserted columns when it reaches past them.
void ShiftDimensions(std::string& data, const ColumnInsert& insert) {
  const int colMac = Get16(data, 10);
  if (Get32(data, 4) > 0 && colMac > insert.col)
    Set16(data, 10, static_cast<uint16_t>(std::min(colMac + insert.count, kMaxCols)));
}

// Changes one record of the sheet (not a cell). `condRanges` holds the ranges of the last
// conditional format, whose CF records follow it.
void ShiftOtherRecord(Record& record, int depth, const RefMove& move, std::vector<CellRange>& condRanges,
                      const std::string& sheetName) {
  const ColumnInsert& insert = move.insert;
  std::string data = record.data;
  if (depth > 1) {  // an embedded chart's series
    MoveRecordFormulas(record.type, data, move, {}, sheetName);
  } else {
    switch (record.type) {
      case rt::kMergeCells: ShiftRangeList(data, 0, insert, Straddling::kRefuse, "merged range"); break;
      case rt::kHLink: ShiftHyperlink(data, 0, insert); break;
      case rt::kHLinkTooltip: ShiftHyperlink(data, 2, insert); break;
      case rt::kCondFmt:
        condRanges = ReadRangeList(data, 12);
        ShiftCondFmt(data, insert);
        break;
      case rt::kCf:
        // A rule without a conditional format before it applies to no cell: kept as it is.
        if (condRanges.empty()) break;
        MoveRecordFormulas(record.type, data, move, condRanges, sheetName);
        break;
      case rt::kDv: {
        const std::size_t rangesAt = ValidationRangesAt(data);
        const std::vector<CellRange> ranges = ReadRangeList(data, rangesAt);
        if (!ranges.empty())
          MoveRecordFormulas(record.type, data, move, ranges, sheetName);
        ShiftRangeList(data, rangesAt, insert, Straddling::kSplit, "validation");
        break;
      }
      case rt::kDimensions: ShiftDimensions(data, insert); break;
      case rt::kSxView: ShiftPivotTable(data, insert); break;
      case rt::kNote: {
        int col = Get16(data, 2), same = col;
        if (insert.Apply(Get16(data, 0), Get16(data, 0), col, same) == RefChange::Moved)
          Set16(data, 2, static_cast<uint16_t>(col));
        break;
      }
      default: break;
    }
  }
  record.data = std::move(data);
}

void ShiftOtherRecords(SheetCells& sheet, const RefMove& move, const std::string& sheetName) {
  int depth = 0;
  std::vector<CellRange> condRanges;
  for (Record& record : sheet.Others()) {
    if (record.type == rt::kBof) ++depth;
    const int recordDepth = depth;
    if (record.type == rt::kEof) --depth;
    try {
      ShiftOtherRecord(record, recordDepth, move, condRanges, sheetName);
    } catch (const EInsertRefused&) {
      throw;
    } catch (const EWorkbookError&) {
      // a record this reader cannot take apart is kept as it is
    }
  }
}

const char* ArrayWhat(uint16_t type) { return type == rt::kTable ? "data table" : "array formula"; }

// Cells, notes and hyperlinks never fall off the sheet (empty cells without a value are
// dropped instead), and array formulas and data tables are never cut in two.
void CheckRoom(SheetCells& sheet, const ColumnInsert& insert) {
  auto pushedOff = [&](int row, int col) {
    return insert.InBand(row) && col >= insert.col && col + insert.count >= kMaxCols;
  };
  sheet.EraseCells([&](const Cell& cell) {
    return cell.record.type == rt::kBlank && pushedOff(cell.Row(), cell.Col());
  });
  sheet.ForEachCell([&](const Cell& cell) {
    if (pushedOff(cell.Row(), cell.Col())) throw EInsertRefused(kNoRoom);
    for (const Record& extra : cell.extra)
      if ((extra.type == rt::kArray || extra.type == rt::kTable) &&
          CutsThrough(ReadRangeU(extra.data), insert))
        throw EInsertRefused(MultiCellFormulaCutRefusal(ArrayWhat(extra.type), RangeName(ReadRangeU(extra.data))));
  });
  for (const Record& record : sheet.Others()) {
    if (record.type == rt::kNote && pushedOff(Get16(record.data, 0), Get16(record.data, 2)))
      throw EInsertRefused(kNoRoom);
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
    CellRange range = ReadRangeU(extra.data);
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

// Refuses the insert, naming the first shared formula of the sheet that stayed shared.
[[noreturn]] void RefuseSharedFormula(const SheetCells& sheet, const RefMove& move, const std::string& sheetName) {
  std::optional<std::string> formula;
  sheet.ForEachCell([&](const Cell& cell) {
    if (!formula) formula = SharedFormulaPhrase(cell, move.names, sheetName);
  });
  throw EInsertRefused("Cannot insert cells: " + formula.value_or("a shared formula of the sheet") +
                       " cannot be taken apart.");
}

}  // namespace

std::optional<std::string> SharedFormulaPhrase(const Cell& first, const FormulaNames& names,
                                               const std::string& sheetName) {
  for (const Record& extra : first.extra) {
    if (extra.type != rt::kShrFmla || extra.data.size() < kShrFmlaTokens) continue;
    const CellRange range = ReadRangeU(extra.data);
    const std::string_view tokens = std::string_view(extra.data).substr(kShrFmlaTokens);
    const std::size_t size = std::min<std::size_t>(Get16(extra.data, kShrFmlaTokens - 2), tokens.size());
    return FormulaPhrase({FormulaHolder::kSharedFormula, CellsOnSheet(sheetName, RangeName(range))},
                         FormulaText(tokens.substr(0, size), names, {range.firstRow, range.firstCol, true}));
  }
  return std::nullopt;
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

std::optional<MultiCellRange> ArrayRangeOf(const SheetCells& sheet, const Cell& cell) {
  if (cell.record.type != rt::kFormula || (Get16(cell.record.data, 14) & kSharedFlag)) return std::nullopt;
  const auto target = ExpTarget(Tokens(cell.record.data, kFormulaTokens));
  if (!target) return std::nullopt;
  if (const Cell* first = sheet.Find(target->first, target->second))
    for (const Record& extra : first->extra)
      if (extra.type == rt::kArray || extra.type == rt::kTable)
        return MultiCellRange{ReadRangeU(extra.data), ArrayWhat(extra.type)};
  return MultiCellRange{{target->first, target->first, target->second, target->second}, ArrayWhat(rt::kArray)};
}

std::optional<PivotTablePlace> PivotTableAt(const SheetCells& sheet, int row, int col) {
  for (const Record& record : sheet.Others()) {
    if (record.type != rt::kSxView || record.data.size() < 8) continue;
    const CellRange range = PivotTableRange(record.data);
    if (row >= range.firstRow && row <= range.lastRow && col >= range.firstCol && col <= range.lastCol)
      return PivotTablePlace{range, PivotTableName(record.data)};
  }
  return std::nullopt;
}

void InsertCells(SheetCells& sheet, const RefMove& move, const std::string& sheetName) {
  const ColumnInsert& insert = move.insert;
  CheckRoom(sheet, insert);
  if (!UnshareFormulas(sheet)) RefuseSharedFormula(sheet, move, sheetName);

  // Every cell of a row from the insert's column on moves by the same count (CheckRoom made
  // sure none falls off), so each row keeps its order.
  sheet.ForEachCell([&](Cell& cell) {
    // The formulas first: a refusal names the cell where it stands before the insert.
    MoveRecordFormulas(cell.record.type, cell.record.data, move, {}, sheetName);
    for (Record& extra : cell.extra)
      if (extra.type == rt::kArray) MoveRecordFormulas(extra.type, extra.data, move, {}, sheetName);
    MoveCell(cell, insert);
  });
  ShiftOtherRecords(sheet, move, sheetName);
  sheet.Changed();
}

}  // namespace xls

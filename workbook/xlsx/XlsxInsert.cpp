// Inserting cells with a shift to the right in the active sheet, and everything in the
// workbook that refers to the cells that move.

#include <algorithm>
#include <optional>
#include <set>

#include "platform/Text.h"
#include "workbook/ColumnRuns.h"
#include "workbook/InsertRefusals.h"
#include "workbook/xlsx/CellShift.h"
#include "workbook/xlsx/ChartRefs.h"
#include "workbook/xlsx/DefinedNames.h"
#include "workbook/xlsx/ExcelEscapes.h"
#include "workbook/xlsx/LookupPositions.h"
#include "workbook/xlsx/NamedRanges.h"
#include "workbook/xlsx/PivotTables.h"
#include "workbook/xlsx/SheetFormulas.h"
#include "workbook/xlsx/SheetNotes.h"
#include "workbook/xlsx/SheetRanges.h"
#include "workbook/xlsx/SheetTables.h"
#include "workbook/xlsx/XlsxWorkbook.h"
#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

void XlsxWorkbook::InsertCellsShiftRight(int firstRow, int lastRow, int col, int count) {
  if (firstRow < 1 || col < 1 || col > kMaxCols || count < 0 || count > kMaxCols) {
    throw EWorkbookError("Cannot insert " + std::to_string(count) + " cells at row " +
                         std::to_string(firstRow) + ", column " + std::to_string(col) +
                         ": they would lie outside the sheet");
  }
  if (count == 0 || lastRow < firstRow) return;
  const BudgetScope scope = Charging();
  StartEditing();
  const CellShift shift(firstRow, std::min(lastRow, kMaxRows), col, count, RowCount());
  const bool wholeColumns = InsertMovesWholeColumns(firstRow, lastRow, RowCount());
  FSheet->CheckShiftFits(shift);
  CheckSheetRangesFollow(*FSheet, shift);
  CheckMultiCellFormulasFollow(*FSheet, shift);

  const std::string activeName = ActiveSheet().name;
  const RefVisitor visit = [&](const RefTarget& target, FormulaRef& ref) {
    if (target.external || !SameText(target.sheet, activeName)) return RefEdit::Keep;
    // Cells' formulas, conditional formats, validations and names were checked, where they are
    // named; what is left (a table's column formula, a chart series, a link) is not.
    if (!target.unreadable.empty()) throw EWorkbookError(UnreadableReferenceRefusal(target.unreadable, "a formula"));
    return shift.ShiftRef(ref);
  };

  // Everything that can fail (reading the other sheets) comes before the first change.
  struct OtherSheet {
    const SheetEntry* entry;
    WorksheetCells* cells;
    std::unique_ptr<WorksheetCells> fresh;  // read now; kept only when it changes
  };
  std::vector<OtherSheet> others;
  // A damaged workbook may list one part under several sheets: the active sheet's part is
  // held as it is being changed, and any other part is rewritten once.
  std::set<std::string> seenParts = {EntryFor(ActiveSheet().partName)};
  for (std::size_t k = 0; k < FSheets.size(); ++k) {
    const SheetEntry& sheet = FSheets[k];
    if (k == FActive || !sheet.isWorksheet || sheet.partName.empty()) continue;
    if (!seenParts.insert(EntryFor(sheet.partName)).second) continue;
    const auto changed = FChangedSheets.find(sheet.partName);
    if (changed != FChangedSheets.end()) {
      others.push_back({&sheet, changed->second.get(), nullptr});
    } else if (FPackage->Has(sheet.partName)) {
      auto fresh = std::make_unique<WorksheetCells>(FPackage->Read(sheet.partName), sheet.partName,
                                                    FPackage->Budget());
      others.push_back({&sheet, fresh.get(), std::move(fresh)});
    }
  }

  std::vector<NamedSheet> formulaSheets{{activeName, FSheet.get()}};
  for (const OtherSheet& other : others) formulaSheets.push_back({other.entry->name, other.cells});
  CheckReferencesReadable(shift, formulaSheets);
  std::vector<std::string> tabs;
  for (const SheetEntry& sheet : FSheets) tabs.push_back(sheet.name);
  const pugi::xml_node definedNames = ChildByLocalName(FWorkbookDoc.document_element(), "definedNames");
  const NamedRanges ranges(definedNames, tabs, *FPackage, ActiveSheet().partName, activeName, FChangedParts);
  const LookupPositions lookups(
      activeName, shift, [&](std::string_view text, std::string_view ownSheet) { return ranges.Find(text, ownSheet); },
      [&](std::string_view text, std::string_view) { return ranges.TableAround(text); },
      [&](std::string_view text, std::string_view ownSheet) { return ranges.FormulaOf(text, ownSheet); });
  CheckLookupsFollow(formulaSheets, ranges, lookups);
  const FormulaMove move{visit, lookups};
  const auto names = ShiftedDefinedNames(definedNames, tabs, activeName, formulaSheets, shift, move);

  ShiftedTableParts tables = ShiftedTables(*FPackage, ActiveSheet().partName, activeName, shift, move, FChangedParts);
  std::map<std::string, std::string> parts = std::move(tables.parts);
  for (const OtherSheet& other : others) {
    parts.merge(TablesWithRewrittenFormulas(*FPackage, other.entry->partName, other.entry->name, move, FChangedParts));
  }
  parts.merge(ShiftedNotes(*FPackage, ActiveSheet().partName, shift, FChangedParts));
  std::vector<std::string> sheetParts;
  for (const SheetEntry& sheet : FSheets) {
    if (!sheet.partName.empty()) sheetParts.push_back(sheet.partName);
  }
  parts.merge(RewrittenCharts(*FPackage, sheetParts, visit, FChangedParts));
  parts.merge(ShiftedPivotTables(*FPackage, ActiveSheet().partName, shift, FChangedParts));
  parts.merge(ShiftedPivotCaches(*FPackage, FWorkbookRels, activeName, shift, tables.grown, FChangedParts));

  RewriteWorksheetFormulas(*FSheet, activeName, move, &shift);
  RewriteHyperlinkTargets(*FSheet, activeName, visit);
  ShiftSheetRanges(*FSheet, shift, activeName, move);
  FSheet->MoveCells(shift);
  if (wholeColumns) FSheet->MoveColumns({col, count, kMaxCols});
  for (const TableHeader& header : tables.headers) {
    WriteStoredText(header.row, header.col, EncodeExcelEscapes(header.name));
    FNewTableColumns.insert({header.tablePart, header.columnId});
  }
  for (OtherSheet& other : others) {
    const bool formulas = RewriteWorksheetFormulas(*other.cells, other.entry->name, move, nullptr);
    const bool links = RewriteHyperlinkTargets(*other.cells, other.entry->name, visit);
    const bool rangeFormulas = RewriteRangeFormulas(*other.cells, other.entry->name, move);
    if ((formulas || links || rangeFormulas) && other.fresh) FChangedSheets[other.entry->partName] = std::move(other.fresh);
  }
  for (auto& [partName, xml] : parts) FChangedParts[partName] = std::move(xml);
  for (const auto& [node, text] : names) SetElementText(node, text);
  FWorkbookChanged = FWorkbookChanged || !names.empty();
  FUsed.reset();
  FMultiCellFormulas.reset();
  FTableHeaders.reset();
  FPivotTables.reset();
  MarkChanged();
}

// A reference over a run of sheets sees the same cells on each of them: moving those cells
// on one sheet alone would change what it adds up, so the insert is refused instead; so is
// one that names two sheets, whose cells cannot be told.
void XlsxWorkbook::CheckReferencesReadable(const CellShift& shift, const std::vector<NamedSheet>& sheets) const {
  const auto tabOf = [&](std::string_view name) -> std::optional<std::size_t> {
    for (std::size_t k = 0; k < FSheets.size(); ++k) {
      if (SameText(FSheets[k].name, name)) return k;
    }
    return std::nullopt;
  };
  const std::string_view activeName = ActiveSheet().name;
  const auto check = [&](std::string_view text, std::string_view ownSheet, const FormulaPlace& place) {
    const auto phrase = [&] { return FormulaPhrase(place, std::string(text)); };
    RewriteFormulaRefs(text, ownSheet, [&](const RefTarget& target, FormulaRef& ref) {
      if (!target.unreadable.empty() && SameText(target.sheet, activeName)) {
        throw EWorkbookError(UnreadableReferenceRefusal(target.unreadable, phrase()));
      }
      if (!target.sheetRun) return RefEdit::Keep;
      const std::size_t colon = target.sheet.find(':');
      const auto first = tabOf(target.sheet.substr(0, colon));
      const auto last = tabOf(target.sheet.substr(colon + 1));
      if (!first || !last || std::min(*first, *last) > FActive || std::max(*first, *last) < FActive) {
        return RefEdit::Keep;
      }
      FormulaRef moved = ref;
      if (shift.ShiftRef(moved) != RefEdit::Keep) throw EWorkbookError(SeveralSheetsRefusal(phrase()));
      return RefEdit::Keep;
    });
  };
  ForEachFormula(sheets, check);
}

// Which columns a number counts in a name (or a name's range) counted from each use differs
// from one use to the next, and the uses are not known here: the number cannot be made to
// follow them, and left it would read the inserted column where it read another. So with a
// number counting in a range the insert widens that is written in a form not read.
void XlsxWorkbook::CheckLookupsFollow(const std::vector<NamedSheet>& sheets, const NamedRanges& ranges,
                                      const LookupPositions& lookups) const {
  const std::string_view activeName = ActiveSheet().name;
  ForEachFormula(sheets, [&](std::string_view text, std::string_view ownSheet, const FormulaPlace& place) {
    const auto phrase = [&] { return FormulaPhrase(place, std::string(text)); };
    for (std::string_view range : RangesCountedByNumber(text)) {
      if (ranges.RelativeNameMayLieOn(range, ownSheet, activeName)) {
        throw EWorkbookError(LookupThroughRelativeNameRefusal(phrase()));
      }
    }
    switch (lookups.Check(text, ownSheet, place.holder != FormulaHolder::kDefinedName)) {
      case LookupFollow::kFollows: break;
      case LookupFollow::kRelativeRange: throw EWorkbookError(LookupThroughRelativeNameRefusal(phrase()));
      case LookupFollow::kUnreadable: throw EWorkbookError(LookupNotFollowedRefusal(phrase()));
    }
  });
}

void XlsxWorkbook::ForEachFormula(const std::vector<NamedSheet>& sheets,
                                  const std::function<void(std::string_view text, std::string_view ownSheet,
                                                           const FormulaPlace& place)>& fn) const {
  for (const NamedSheet& sheet : sheets) {
    ForEachCellFormula(*sheet.cells, [&](int row, int col, const std::string& text) {
      fn(text, sheet.name, {FormulaHolder::kCell, CellsOnSheet(sheet.name, CellName(row, col))});
    });
    ForEachRangeFormula(*sheet.cells, [&](pugi::xml_node formula) {
      fn(ElementText(formula), sheet.name, RangeFormulaPlace(formula, sheet.name));
    });
  }
  ForEachChild(ChildByLocalName(FWorkbookDoc.document_element(), "definedNames"), "definedName",
               [&](pugi::xml_node name) {
                 fn(ElementText(name), {}, {FormulaHolder::kDefinedName, name.attribute("name").value()});
               });
}

}  // namespace xlsx

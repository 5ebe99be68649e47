#pragma once
// Office Open XML workbooks (.xlsx, .xlsm): a zip package of XML parts. The active
// sheet's part is held as an XML tree and changed in place; on saving, only the parts that
// changed are written anew and every other part is copied as it is stored.

#include <pugixml.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/InsertRefusals.h"
#include "workbook/Workbook.h"
#include "workbook/xlsx/BudgetScope.h"
#include "workbook/xlsx/CellRef.h"
#include "workbook/xlsx/CellValues.h"
#include "workbook/xlsx/DefinedNames.h"
#include "workbook/xlsx/FormulaRefs.h"
#include "workbook/xlsx/PackageRelationships.h"
#include "workbook/xlsx/PivotTables.h"
#include "workbook/xlsx/SheetFormulas.h"
#include "workbook/xlsx/SheetTables.h"
#include "workbook/xlsx/WorksheetCells.h"
#include "workbook/xlsx/ZipPackage.h"

// Opens a .xlsx or .xlsm workbook. Raises EWorkbookError naming the reason when the file
// is not one or cannot be read. It draws on `pool`, or on a pool of its own.
std::unique_ptr<Workbook> OpenXlsx(const std::filesystem::path& path,
                                   std::shared_ptr<xlsx::MemoryBudget> pool = nullptr);

namespace xlsx {

class CellShift;
class NamedRanges;
class LookupPositions;

class XlsxWorkbook final : public Workbook {
 public:
  // Reading and exporting it may take `budget` bytes of memory.
  explicit XlsxWorkbook(std::shared_ptr<const std::string> fileBytes,
                        std::uint64_t budget = ZipPackage::kDefaultBudget);
  // The same, drawing on `pool`, the pool of the workbook whose saved copy it is read to
  // check: it takes no room for an export of its own.
  XlsxWorkbook(std::shared_ptr<const std::string> fileBytes, std::shared_ptr<MemoryBudget> pool);

  int RowCount() const override;
  int ColCount() const override;
  std::string CellText(int row, int col) const override;
  void InsertCellsShiftRight(int firstRow, int lastRow, int col, int count) override;
  void SetCellText(int row, int col, const std::string& text) override;
  std::string CopyBytes(const std::filesystem::path& path) const override;
  int SheetCount() const override { return static_cast<int>(FSheets.size()); }
  int ActiveTab() const override { return static_cast<int>(FActive); }
  std::string SheetName(int tab) const override;
  std::string CellTextOn(int tab, int row, int col) const override;
  std::vector<int> RewrittenSheets() const override;
  void ForEachStoredCell(int tab, const std::function<bool(int row, int col)>& visit) const override;
  std::shared_ptr<MemoryBudget> MemoryPool() const override { return FPackage->Budget().Pool(); }
  void StoredRow(int tab, int row, std::vector<StoredCell>& stored) const override;

 private:
  struct SheetEntry {
    std::string name;
    std::string partName;  // empty when the relationship is missing
    bool isWorksheet = false;
  };

  XlsxWorkbook(std::shared_ptr<const std::string> fileBytes, std::shared_ptr<MemoryBudget> pool,
               bool roomForExport);
  void LoadWorkbookPart();
  // Charges what pugixml takes on this thread, while it lives, to this workbook's budget.
  BudgetScope Charging() const { return BudgetScope(FPackage->Budget()); }
  // Gives back the room taken at opening for an export, which is then charged as it is made.
  void StartEditing();
  const SheetEntry& ActiveSheet() const { return FSheets[FActive]; }
  // The entry name the archive stores a part under.
  std::string EntryFor(const std::string& partName) const;
  // Raises EWorkbookError when a formula of `sheets` or a defined name refers to cells that
  // the shift moves through a run of sheets ("First:Last!C1") that holds the active sheet,
  // or through a reference naming the active sheet and another one at its ends.
  void CheckReferencesReadable(const CellShift& shift, const std::vector<NamedSheet>& sheets) const;
  // Raises EWorkbookError when a formula of `sheets` or a defined name counts columns by a
  // number in a defined name (found by `ranges`) whose cells depend on the cell using it and
  // may lie on the active sheet.
  void CheckLookupsFollow(const std::vector<NamedSheet>& sheets, const NamedRanges& ranges,
                          const LookupPositions& lookups) const;
  // Calls fn(text, ownSheet, place) for each formula of `sheets` (cells, conditional formats,
  // validations) and each defined name's, whose ownSheet is empty.
  void ForEachFormula(const std::vector<NamedSheet>& sheets,
                      const std::function<void(std::string_view text, std::string_view ownSheet,
                                               const FormulaPlace& place)>& fn) const;
  // Removes the calculation chain from a copy being saved; true when `types` changed.
  // The texts it writes are charged to `written`.
  bool DropCalculationChain(pugi::xml_document& types, std::map<std::string, std::string>& replaced,
                            std::set<std::string>& removed, HeldCharge& written) const;
  // Stores a text value, already escaped as the file keeps it, in the cell, keeping its style.
  void WriteStoredText(int row, int col, const std::string& stored);
  // Raises EWorkbookError when the cell belongs to a formula that fills several cells, or to
  // a pivot table, which is rebuilt from its source when the copy is opened.
  void CheckNotInMultiCellFormula(int row, int col);
  void CheckNotInPivotTable(int row, int col);
  // The text a table's header cell takes (its column's name) when `text` is written into
  // it: a new column is renamed after it; another column's header must keep its name, which
  // formulas may use, so any other text raises EWorkbookError. The text itself for any
  // other cell.
  std::string TextForCell(int row, int col, const std::string& text);
  // Records that the workbook now differs from its source: spreadsheet programs must
  // recalculate it when they open the copy.
  void MarkChanged();
  // The cells of a sheet as the workbook holds them now: the active sheet's, a changed
  // one's, or one read when first asked for. Null for a sheet that holds no cells.
  const WorksheetCells* SheetCellsOf(int tab) const;

  // First made, last gone: it holds the budget, which every tree below is charged to.
  std::unique_ptr<ZipPackage> FPackage;
  // Room for writing the active sheet's text anew and reading the copy back, taken when the
  // workbook opens so that one too large to export is refused before any answer is written.
  std::optional<TransientCharge> FExportRoom;
  std::string FContentTypesXml;
  std::string FWorkbookPart;
  std::string FWorkbookXml;  // the workbook part's text, which its tree is parsed in
  pugi::xml_document FWorkbookDoc;
  bool FWorkbookChanged = false;
  std::string FWorkbookRelsXml;
  std::vector<Relationship> FWorkbookRels;
  std::vector<SheetEntry> FSheets;
  std::size_t FActive = 0;
  bool FDate1904 = false;
  std::vector<std::string> FSharedStrings;
  NumberFormats FFormats;
  std::unique_ptr<WorksheetCells> FSheet;
  // Other worksheets whose formulas an insertion changed, by part name.
  std::map<std::string, std::unique_ptr<WorksheetCells>> FChangedSheets;
  // Other worksheets read for CellTextOn, by part name.
  mutable std::map<std::string, std::unique_ptr<WorksheetCells>> FReadSheets;
  // Other parts an insertion rewrote (tables, notes), by part name.
  std::map<std::string, std::string> FChangedParts;
  // The table columns that insertions made (table part, column id): no formula names them.
  std::set<std::pair<std::string, unsigned>> FNewTableColumns;
  bool FChanged = false;
  mutable std::optional<CellPos> FUsed;
  // The ranges of the active sheet's array formulas and data tables, and the header cells of
  // its tables, found at the first write.
  std::optional<std::vector<MultiCellFormula>> FMultiCellFormulas;
  std::optional<std::vector<TableHeader>> FTableHeaders;
  std::optional<std::vector<PivotLocation>> FPivotTables;
};

}  // namespace xlsx

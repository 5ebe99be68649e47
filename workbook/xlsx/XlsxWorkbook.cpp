/*
 * Opens a workbook from its file's bytes and edits its active sheet in memory, charging every part
 * it reads and every XML tree it builds to the package's memory budget. The constructor first
 * reads the content types and the workbook part, which gives the sheet list and the active tab,
 * then the shared strings and number formats, and last the active sheet's tree. SetCellText runs
 * its checks, stores the text as an inline string, and then calls MarkChanged, which asks for full
 * recalculation through calcPr. RowCount and ColCount share the last used cell cached in FUsed,
 * which every write clears.
 */
#include "workbook/xlsx/XlsxWorkbook.h"

#include <algorithm>
#include <array>
#include <fstream>

#include "platform/Text.h"
#include "workbook/CellLimits.h"
#include "workbook/InsertRefusals.h"
#include "workbook/xlsx/ExcelEscapes.h"
#include "workbook/xlsx/SheetFormulas.h"
#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

namespace {

// A file larger than this is not taken for a teacher's workbook.
constexpr std::uintmax_t kMaxFileBytes = 1ull << 30;

// The size is checked before the buffer is allocated, so a file over kMaxFileBytes (1 << 30, that
// is 1073741824 bytes) is refused without reserving room for it; a read that returns fewer bytes
// than the size raises "Cannot read".
std::shared_ptr<const std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) throw EWorkbookError("Cannot open " + path.string() + ": " + error.message());
  if (size > kMaxFileBytes) throw EWorkbookError("Cannot open " + path.string() + ": the file is too large");
  std::ifstream in(path, std::ios::binary);
  auto bytes = std::make_shared<std::string>(static_cast<std::size_t>(size), '\0');
  if (!in || !in.read(bytes->data(), static_cast<std::streamsize>(size))) {
    throw EWorkbookError("Cannot read " + path.string());
  }
  return bytes;
}

// Only "1" and "true" count as true; "TRUE", "0" and an empty value all give false.
bool IsTrue(std::string_view value) { return value == "1" || value == "true"; }

// Children of a workbook that come after calcPr, in the order the format requires.
constexpr std::array<std::string_view, 9> kAfterCalcPr = {
    "oleSize",      "customWorkbookViews", "pivotCaches",       "smartTagPr", "smartTagTypes",
    "webPublishing", "fileRecoveryPr",     "webPublishObjects", "extLst"};

}  // namespace

// A workbook opened on its own gets a pool of `budget` bytes and reserves room for an export.
XlsxWorkbook::XlsxWorkbook(std::shared_ptr<const std::string> fileBytes, std::uint64_t budget)
    : XlsxWorkbook(std::move(fileBytes), std::make_shared<MemoryBudget>(budget), true) {}

// A workbook read to check another's copy shares that pool and reserves no export room.
XlsxWorkbook::XlsxWorkbook(std::shared_ptr<const std::string> fileBytes, std::shared_ptr<MemoryBudget> pool)
    : XlsxWorkbook(std::move(fileBytes), std::move(pool), false) {}

XlsxWorkbook::XlsxWorkbook(std::shared_ptr<const std::string> fileBytes, std::shared_ptr<MemoryBudget> pool,
                           bool roomForExport)
    : FPackage(std::make_unique<ZipPackage>(std::move(fileBytes), std::move(pool))) {
  const BudgetScope scope = Charging();
  // Taken before any part is read, so the difference from LowestLeft below measures the peak that
  // opening itself used.
  const std::uint64_t leftBeforeParts = FPackage->Budget().Left();
  std::optional<std::string> contentTypes = FPackage->ReadIfPresent("[Content_Types].xml");
  if (!contentTypes) throw EWorkbookError("the zip file is not an Excel workbook");
  FContentTypesXml = std::move(*contentTypes);
  LoadWorkbookPart();

  const SheetEntry& sheet = ActiveSheet();
  if (sheet.partName.empty() || !FPackage->Has(sheet.partName)) {
    throw EWorkbookError("the active sheet \"" + sheet.name + "\" is missing from the file");
  }
  if (!sheet.isWorksheet) {
    throw EWorkbookError("the active sheet \"" + sheet.name + "\" is a chart or dialog sheet, which holds no cells");
  }
  // Relationships with no part name, or whose part is absent, are skipped; if two relationships
  // share a type, the later one read replaces the earlier.
  for (const Relationship& relationship : FWorkbookRels) {
    if (relationship.partName.empty() || !FPackage->Has(relationship.partName)) continue;
    if (HasRelationshipType(relationship, "sharedStrings")) {
      // The strings' text and tree are gone once they are read: only the strings stay charged.
      ZipPackage::ChargedPart part = FPackage->ReadCharged(relationship.partName);
      FSharedStrings = ReadSharedStrings(std::move(part.text), relationship.partName, FPackage->Budget());
      // Refunded only after the strings are built, so the text and the result are charged together
      // at the peak.
      FPackage->Refund(part.charge);
    } else if (HasRelationshipType(relationship, "styles")) {
      ZipPackage::ChargedPart part = FPackage->ReadCharged(relationship.partName);
      FFormats = NumberFormats(std::move(part.text), relationship.partName, FPackage->Budget());
      FPackage->Refund(part.charge);
    }
  }
  std::string sheetXml = FPackage->Read(sheet.partName);
  // The size is kept because the text itself is moved into the sheet.
  const std::uint64_t sheetXmlSize = sheetXml.size();
  FSheet = std::make_unique<WorksheetCells>(std::move(sheetXml), sheet.partName, FPackage->Budget());
  // An export writes the sheet's text anew and the copy's bytes, then lets this workbook go
  // and opens the copy and the source again side by side to check it: room for the larger
  // of the two, the second opening at its peak, is held until it begins, so that a workbook
  // too large to export is refused before any answer is written.
  if (roomForExport) {
    const std::uint64_t fileSize = FPackage->Bytes().size();
    // Example: with 100 MB left before the parts, 60 MB at the lowest and a 5 MB file, opened is
    // 45 MB; a 10 MB sheet gives 2*10+5 = 25 MB, so 45 MB is reserved.
    const std::uint64_t opened = leftBeforeParts - FPackage->Budget().LowestLeft() + fileSize;
    FExportRoom.emplace(FPackage->Budget(), std::max(2 * sheetXmlSize + fileSize, opened), sheet.partName);
  }
}

void XlsxWorkbook::LoadWorkbookPart() {
  // The default part stands when the root relationships are missing or name no officeDocument
  // part; otherwise the first one with a part name is used.
  FWorkbookPart = "xl/workbook.xml";
  if (const std::optional<std::string> rootRels = FPackage->ReadIfPresent("_rels/.rels")) {
    pugi::xml_document doc;
    ParseXmlPart(doc, *rootRels, "_rels/.rels");
    for (const Relationship& relationship : ReadRelationships(doc, "")) {
      if (HasRelationshipType(relationship, "officeDocument") && !relationship.partName.empty()) {
        FWorkbookPart = relationship.partName;
        break;
      }
    }
  }
  if (!FPackage->Has(FWorkbookPart)) throw EWorkbookError("the zip file is not an Excel workbook");
  FWorkbookXml = FPackage->Read(FWorkbookPart);
  // The tree is parsed inside FWorkbookXml's buffer, so that string must stay unchanged for as
  // long as FWorkbookDoc is used.
  ParseXmlPartInPlace(FWorkbookDoc, FWorkbookXml, FWorkbookPart);
  const pugi::xml_node root = FWorkbookDoc.document_element();
  if (LocalName(root.name()) != "workbook") throw EWorkbookError("the file is not an Excel workbook");

  const std::string relsPart = RelationshipsPartName(FWorkbookPart);
  // With no relationships part, FWorkbookRels stays empty and every sheet gets an empty part name,
  // so the constructor then refuses the active sheet as missing.
  FWorkbookRelsXml = FPackage->ReadIfPresent(relsPart).value_or("");
  if (!FWorkbookRelsXml.empty()) {
    pugi::xml_document rels;
    ParseXmlPart(rels, FWorkbookRelsXml, relsPart);
    FWorkbookRels = ReadRelationships(rels, FWorkbookPart);
  }

  FDate1904 = IsTrue(AttributeByLocalName(ChildByLocalName(root, "workbookPr"), "date1904").value());
  ForEachChild(ChildByLocalName(root, "sheets"), "sheet", [&](pugi::xml_node node) {
    // If several relationships carry the sheet's id, the last one wins, since the loop does not
    // stop at a match.
    SheetEntry entry{node.attribute("name").value(), {}, false};
    const std::string_view id = PrefixedAttribute(node, "id").value();
    for (const Relationship& relationship : FWorkbookRels) {
      if (relationship.id != id) continue;
      entry.partName = relationship.partName;
      entry.isWorksheet = HasRelationshipType(relationship, "worksheet");
    }
    FSheets.push_back(std::move(entry));
  });
  if (FSheets.empty()) throw EWorkbookError("the workbook has no sheets");
  const pugi::xml_node view = ChildByLocalName(ChildByLocalName(root, "bookViews"), "workbookView");
  // A missing activeTab reads as 0, and a negative or out-of-range one also falls back to the
  // first sheet.
  const long long activeTab = view.attribute("activeTab").as_llong(0);
  FActive = activeTab >= 0 && static_cast<std::size_t>(activeTab) < FSheets.size()
                ? static_cast<std::size_t>(activeTab)
                : 0;
}

std::string XlsxWorkbook::EntryFor(const std::string& partName) const {
  // A part the package has no entry name for keeps its part name as the entry.
  return FPackage->EntryName(partName).value_or(partName);
}

void XlsxWorkbook::StartEditing() { FExportRoom.reset(); }

int XlsxWorkbook::RowCount() const {
  const BudgetScope scope = Charging();
  // Computed at the first call and reused until WriteStoredText clears it.
  if (!FUsed) FUsed = FSheet->LastUsedCell();
  return FUsed->row;
}

int XlsxWorkbook::ColCount() const {
  const BudgetScope scope = Charging();
  if (!FUsed) FUsed = FSheet->LastUsedCell();
  return FUsed->col;
}

std::string XlsxWorkbook::CellText(int row, int col) const {
  // Out-of-range cells read as empty text, whereas SetCellText raises for them.
  if (row < 1 || col < 1 || row > kMaxRows || col > kMaxCols) return {};
  const BudgetScope scope = Charging();
  return CellValueText(FSheet->ReadCell(row, col),
                       CellReading{FSharedStrings, FFormats, FDate1904, &FSheet->CellNamespaces()});
}

void XlsxWorkbook::SetCellText(int row, int col, const std::string& text) {
  if (row < 1 || col < 1 || row > kMaxRows || col > kMaxCols) {
    throw EWorkbookError("Cannot write the cell at row " + std::to_string(row) + ", column " +
                         std::to_string(col) + ": it lies outside the sheet");
  }
  const BudgetScope scope = Charging();
  // The export room is released before the checks below, so it is gone even when one of them
  // refuses the write.
  StartEditing();
  // Encoding first makes invalid UTF-8 raise before the length check counts UTF-16 units.
  std::string stored = EncodeExcelEscapes(text);  // raises for invalid UTF-8 first
  CheckCellTextLength(Utf16Length(text));
  CheckNotInMultiCellFormula(row, col);
  CheckNotInPivotTable(row, col);
  // A renamed table column may come back under a different name; only then is the text encoded
  // again.
  const std::string cellText = TextForCell(row, col, text);
  if (cellText != text) stored = EncodeExcelEscapes(cellText);
  WriteStoredText(row, col, stored);
  // Reached only after the write succeeded, so a refused write leaves FChanged as it was.
  MarkChanged();
}

void XlsxWorkbook::WriteStoredText(int row, int col, const std::string& stored) {
  // Runs while the cell still holds its formula, before the children are removed below.
  SplitSharedFormulaAt(*FSheet, row, col);
  pugi::xml_node cell = FSheet->CellForWriting(row, col);
  // The loop removes every child of each name, not just the first.
  for (const char* name : {"f", "v", "is"}) {
    while (const pugi::xml_node child = ChildByLocalName(cell, name)) cell.remove_child(child);
  }
  // Only the value-type attributes go; the style attribute stays, so the cell keeps its format.
  for (const char* name : {"t", "cm", "vm"}) cell.remove_attribute(name);
  cell.append_attribute("t") = "inlineStr";
  // Placed before extLst so that element stays after the value.
  pugi::xml_node inlineText = FSheet->InsertElementBefore(cell, "is", ChildByLocalName(cell, "extLst"));
  pugi::xml_node textNode = FSheet->AppendElement(inlineText, "t");
  // Keeps leading and trailing spaces of the text when the file is read again.
  textNode.append_attribute("xml:space") = "preserve";
  textNode.append_child(pugi::node_pcdata).set_value(stored.c_str());
  // The write may lie beyond the last used cell, so RowCount and ColCount must compute it again.
  FUsed.reset();
}

// Writing one cell of an array formula would leave its other cells as constants.
void XlsxWorkbook::CheckNotInMultiCellFormula(int row, int col) {
  // Found at the first write and reused for every later one.
  if (!FMultiCellFormulas) FMultiCellFormulas = MultiCellFormulas(*FSheet);
  for (const auto& [range, kind] : *FMultiCellFormulas) {
    if (AreaHolds(range, row, col)) {
      throw EWorkbookError(MultiCellFormulaWriteRefusal(CellName(row, col), kind, AreaName(range)));
    }
  }
}

void XlsxWorkbook::CheckNotInPivotTable(int row, int col) {
  // FChangedParts is passed so that parts already rewritten are read as they now stand.
  if (!FPivotTables) FPivotTables = PivotTableLocations(*FPackage, ActiveSheet().partName, FChangedParts);
  for (const auto& [name, area] : *FPivotTables) {
    if (AreaHolds(area, row, col)) {
      throw EWorkbookError(PivotTableWriteRefusal(CellName(row, col), name, AreaName(area)));
    }
  }
}

// Spreadsheet programs repair a table whose header cell and column name differ.
std::string XlsxWorkbook::TextForCell(int row, int col, const std::string& text) {
  if (!FTableHeaders) FTableHeaders = TableHeaders(*FPackage, ActiveSheet().partName, FChangedParts);
  for (const TableHeader& header : *FTableHeaders) {
    if (header.row != row || header.col != col || header.name == text) continue;
    // Only columns that an insertion made may be renamed, since no formula can name them yet.
    if (!FNewTableColumns.count({header.tablePart, header.columnId})) {
      throw EWorkbookError("Cannot write into " + CellName(row, col) + ": it heads the column \"" + header.name +
                           "\" of the table \"" + header.table + "\", whose name formulas may use");
    }
    // The table part's text is copied in on its first rename and edited there from then on.
    if (!FChangedParts.count(header.tablePart)) FChangedParts[header.tablePart] = FPackage->Read(header.tablePart);
    const std::string name = RenameTableColumn(FChangedParts[header.tablePart], header.tablePart, header.columnId, text);
    // Cleared so the next write reads the headers from the renamed part.
    FTableHeaders.reset();
    return name;
  }
  return text;
}

void XlsxWorkbook::MarkChanged() {
  // Runs once per workbook; later edits find calcPr already set.
  if (FChanged) return;
  FChanged = true;
  pugi::xml_node root = FWorkbookDoc.document_element();
  pugi::xml_node calcPr = ChildByLocalName(root, "calcPr");
  if (!calcPr) {
    pugi::xml_node before;
    // calcPr is inserted before the first child that must follow it, keeping the schema order, and
    // appended when there is none.
    for (pugi::xml_node child = root.first_child(); child && !before; child = child.next_sibling()) {
      for (std::string_view name : kAfterCalcPr) {
        if (child.type() == pugi::node_element && LocalName(child.name()) == name) before = child;
      }
    }
    // The root's prefix is reused, so "x:workbook" gets "x:calcPr".
    const std::string name = std::string(PrefixOf(root.name())) + "calcPr";
    calcPr = before ? root.insert_child_before(name.c_str(), before) : root.append_child(name.c_str());
  }
  // Set to "1" even when the attribute was already present with another value.
  pugi::xml_attribute fullCalc = calcPr.attribute("fullCalcOnLoad");
  if (!fullCalc) fullCalc = calcPr.append_attribute("fullCalcOnLoad");
  fullCalc.set_value("1");
  // Tells CopyBytes to write the workbook part anew instead of copying it.
  FWorkbookChanged = true;
}

}  // namespace xlsx

std::unique_ptr<Workbook> OpenXlsx(const std::filesystem::path& path, std::shared_ptr<xlsx::MemoryBudget> pool) {
  try {
    // Without a pool the workbook gets its own pool of the default budget and reserves export
    // room.
    if (!pool) return std::make_unique<xlsx::XlsxWorkbook>(xlsx::ReadWholeFile(path));
    return std::make_unique<xlsx::XlsxWorkbook>(xlsx::ReadWholeFile(path), std::move(pool));
  } catch (const EWorkbookError& error) {
    const std::string prefix = "Cannot open " + path.string();
    // A message already starting with the prefix is rethrown unchanged; any other is prefixed, as
    // in "Cannot open a.xlsx: the workbook has no sheets".
    if (error.Message().rfind(prefix, 0) == 0) throw;
    throw EWorkbookError(prefix + ": " + error.Message());
  }
}

#include "workbook/xls/XlsWorkbook.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/Text.h"
#include "workbook/CellLimits.h"
#include "workbook/ColumnRuns.h"
#include "workbook/InsertRefusals.h"
#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/BiffStrings.h"
#include "workbook/xls/ByteIo.h"
#include "workbook/xls/CellIndex.h"
#include "workbook/xls/CellInsert.h"
#include "workbook/xls/CellValueText.h"
#include "workbook/xls/ColumnInfo.h"
#include "workbook/xls/CompoundFile.h"
#include "workbook/xls/FormulaSpans.h"
#include "workbook/xls/NameUsers.h"
#include "workbook/xls/SheetCells.h"
#include "workbook/xls/WorkbookRefs.h"

namespace xls {
namespace {

constexpr std::uintmax_t kMaxFileBytes = 512ULL * 1024 * 1024;
constexpr std::size_t kMaxStreamBytes = 256ULL * 1024 * 1024;
constexpr uint16_t kBiff8 = 0x0600;
constexpr uint16_t kWorksheet = 0x0010;
constexpr const char* kBiff5Message =
    "The workbook is in the older BIFF5 format (Excel 5.0/95), which is not supported; "
    "save it as Excel 97-2003 or later.";

// The file's bytes, in a buffer that is not cleared first: it is filled at once. The
// workbook reads its records where they lie in it, and copies the container's other
// streams from it when it saves.
struct FileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::string_view View() const { return {data.get(), size}; }
};

FileBytes ReadCompoundFileBytes(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) throw EWorkbookError("Cannot open " + path.string() + ": " + error.message());
  if (size > kMaxFileBytes) throw EWorkbookError("The workbook is too large to open: " + path.string());
  FileBytes bytes{std::unique_ptr<char[]>(new char[size]), static_cast<std::size_t>(size)};
  std::ifstream in(path, std::ios::binary);
  if (!in.read(bytes.data.get(), static_cast<std::streamsize>(bytes.size)))
    throw EWorkbookError("Cannot read " + path.string());
  if (!IsCompoundFile(bytes.View()))
    throw EWorkbookError("The file is not an .xls workbook: " + path.string());
  return bytes;
}

// An entry of EXTERNSHEET: which workbook (SUPBOOK) and which of its sheets.
struct SheetRef {
  uint16_t supBook = 0;
  uint16_t firstTab = 0;
  uint16_t lastTab = 0;
};

// The INDEX record of an unchanged substream: its stream positions, made relative to the
// substream's start, so that they can follow it to its new place.
std::vector<uint32_t> RelativeIndexPointers(std::string& bytes, uint32_t oldStart) {
  std::vector<uint32_t> pointers;
  int depth = 0;
  for (std::size_t pos = 0; pos + 4 <= bytes.size();) {
    const uint16_t type = Get16(bytes, pos);
    const std::size_t length = Get16(bytes, pos + 2);
    if (type == rt::kBof) ++depth;
    if (type == rt::kEof) --depth;
    if (depth == 1 && type == rt::kIndex && length >= 16) {
      auto relocate = [&](std::size_t at) {
        Set32(bytes, at, Get32(bytes, at) - oldStart);
        pointers.push_back(static_cast<uint32_t>(at));
      };
      if (Get32(bytes, pos + 16) != 0) relocate(pos + 16);
      for (std::size_t at = pos + 20; at + 4 <= pos + 4 + length; at += 4) relocate(at);
      break;
    }
    pos += 4 + length;
  }
  return pointers;
}

// BOUNDSHEET: position, visibility, type, then the name (8-bit length, flags, characters).
// The name only serves messages: a damaged one reads as empty rather than refuse the file.
std::string BoundSheetName(std::string_view data) {
  try {
    return Utf16ToUtf8(ReadCountedChars(data, 7, Get8(data, 6)));
  } catch (const EWorkbookError&) {
    return {};
  }
}

// Records or substreams by their place, with the bytes that replace them.
using EditedRecords = std::map<std::size_t, std::string>;

class XlsWorkbook final : public Workbook {
 public:
  explicit XlsWorkbook(const std::filesystem::path& path);
  XlsWorkbook(const XlsWorkbook&) = delete;
  XlsWorkbook& operator=(const XlsWorkbook&) = delete;

  int RowCount() const override;
  int ColCount() const override;
  std::string CellText(int row, int col) const override;
  void InsertCellsShiftRight(int firstRow, int lastRow, int col, int count) override;
  void SetCellText(int row, int col, const std::string& text) override;
  std::string CopyBytes(const std::filesystem::path& path) const override;
  int SheetCount() const override { return static_cast<int>(FSheetSubstream.size()); }
  int ActiveTab() const override { return static_cast<int>(FActive); }
  std::string SheetName(int tab) const override;
  std::string CellTextOn(int tab, int row, int col) const override;
  void StoredRow(int tab, int row, std::vector<StoredCell>& stored) const override;
  std::vector<int> RewrittenSheets() const override;
  void ForEachStoredCell(int tab, const std::function<bool(int row, int col)>& visit) const override;

 private:
  std::string_view Stream() const { return FStream; }
  std::string_view ActiveSubstream() const;
  // A record of the globals, and a substream, as the inserts so far left them.
  std::string_view GlobalRecord(std::size_t i) const;
  std::string_view Substream(std::size_t s) const;
  void LoadGlobals();
  void LoadActiveSheet();
  // The substream of a worksheet's tab, or none for another kind of sheet.
  std::optional<std::size_t> WorksheetSubstream(int tab) const;
  std::optional<CellContent> FindCell(int row, int col) const;
  // The cells of a worksheet as read (the active one's before it is taken apart).
  const CellIndex* ReadCells(int tab) const;
  SheetCells& EditableSheet();
  SheetScope ScopeOf(uint16_t ixti) const;
  // The sheets and defined names of the workbook as a formula's text names them.
  FormulaNames NamesInFormulas() const;

  // The formula tokens of the NAME record with this one-based place among them; empty for
  // none, or one that cannot be read.
  std::string NameTokens(uint32_t name) const;
  // The cells that use each defined name, `active` being the active sheet before the insert.
  NameUsers UsersOfNames(const SheetCells& active) const;
  // Moves the references to the active sheet from the defined names (used by `users`), pivot
  // caches and other sheets into `globals` and `substreams` (edits as FEditedGlobals and
  // FEditedSubstreams).
  void MoveOtherReferences(const RefMove& move, const NameUsers& users, EditedRecords& globals,
                           EditedRecords& substreams) const;
  // The active sheet's count of autofilter columns (AUTOFILTERINFO) follows its filter range
  // where `globals`, the globals after the insert, widened it.
  void FollowFilterWidth(SheetCells& sheet, const EditedRecords& globals) const;
  std::string BuildStream() const;

  const FileBytes FFile;
  CompoundFile FContainer;  // over FFile
  std::size_t FStreamIndex = 0;  // of the Workbook stream among the container's entries
  std::string_view FStream;  // the Workbook stream, in FFile or held by FContainer
  StreamLayout FLayout;
  std::vector<RecordView> FGlobals;  // into FStream
  std::vector<std::size_t> FSheetSubstream;  // sheet tab -> substream of FLayout
  std::size_t FActive = 0;
  std::optional<CellIndex> FCells;  // the active sheet as read, when it is a worksheet
  std::optional<SheetCells> FSheet;  // the same sheet taken apart, from its first change on
  bool FSheetChanged = false;
  SharedStrings FStrings;
  NumberFormats FFormats;
  std::vector<SheetRef> FSheetRefs;
  std::optional<uint16_t> FOwnSupBook;
  std::vector<std::string> FSheetNames;  // by tab
  // Records of the globals (by their place in FGlobals) and whole substreams (by their place
  // in FLayout) whose references an insert moved.
  EditedRecords FEditedGlobals;
  EditedRecords FEditedSubstreams;
  // Other worksheets read for CellTextOn, by substream: views into Substream(s), dropped
  // whenever an insert replaces FEditedSubstreams.
  mutable std::map<std::size_t, CellIndex> FOtherCells;
};

XlsWorkbook::XlsWorkbook(const std::filesystem::path& path)
    : FFile(ReadCompoundFileBytes(path)), FContainer(FFile.View()) {
  // Excel 5/95 named the stream "Book"; some writers use that name for Excel 97 workbooks
  // too, so the version is the BOF record's.
  std::optional<std::size_t> stream = FContainer.FindStream("Workbook");
  if (!stream) stream = FContainer.FindStream("Book");
  if (!stream) {
    if (FContainer.HasEntry("EncryptedPackage") || FContainer.HasEntry("EncryptionInfo"))
      throw EWorkbookError("The workbook is password-protected or encrypted; it cannot be opened.");
    throw EWorkbookError("The file holds no Excel workbook (no Workbook stream): " + path.string());
  }
  FStreamIndex = *stream;
  FStream = FContainer.Stream(FStreamIndex);
  if (Stream().size() > kMaxStreamBytes) throw EWorkbookError("The workbook is too large to open.");
  if (Stream().size() >= 8 && Get16(Stream(), 0) == rt::kBof && Get16(Stream(), 4) != kBiff8)
    throw EWorkbookError(kBiff5Message);
  FLayout = SplitStream(Stream());
  LoadGlobals();
  LoadActiveSheet();
}

void XlsWorkbook::LoadGlobals() {
  const SubstreamSpan& globals = FLayout.substreams.front();
  if (globals.bofType != 0x0005) Broken("the workbook globals are missing");
  ForEachRecord(Stream().substr(globals.offset, globals.length),
                [this](uint16_t type, std::string_view body) { FGlobals.push_back({type, body}); });
  std::optional<std::size_t> activeTab;
  uint16_t supBooks = 0;
  for (std::size_t i = 0; i < FGlobals.size(); ++i) {
    const RecordView& record = FGlobals[i];
    const std::string_view data = record.data;
    auto continues = [&] {
      std::vector<std::string_view> parts;
      for (std::size_t j = i + 1; j < FGlobals.size() && FGlobals[j].type == rt::kContinue; ++j)
        parts.push_back(FGlobals[j].data);
      return parts;
    };
    switch (record.type) {
      case rt::kFilePass:
        throw EWorkbookError("The workbook is password-protected or encrypted; it cannot be opened.");
      case rt::kBoundSheet: {
        const uint32_t position = Get32(data, 0);
        Get16(data, 4);
        const auto& spans = FLayout.substreams;
        auto found = std::find_if(spans.begin() + 1, spans.end(),
                                  [&](const SubstreamSpan& s) { return s.offset == position; });
        if (found == spans.end()) Broken("a sheet's position in the stream is wrong");
        FSheetSubstream.push_back(found - spans.begin());
        FSheetNames.push_back(BoundSheetName(data));
        break;
      }
      case rt::kWindow1:
        if (!activeTab) activeTab = Get16(data, 10);
        break;
      case rt::kDateMode: FFormats.date1904 = Get16(data, 0) == 1; break;
      case rt::kXf: FFormats.xfFormat.push_back(Get16(data, 2)); break;
      case rt::kFormat:
        FFormats.codes[Get16(data, 0)] = Utf16ToUtf8(ReadUnicodeString(data, 2));
        break;
      case rt::kSst: FStrings.Load(data, continues()); break;
      case rt::kSupBook:
        if (data.size() >= 4 && Get16(data, 2) == 0x0401) FOwnSupBook = supBooks;
        ++supBooks;
        break;
      case rt::kExternSheet: {
        std::vector<std::string_view> fragments{data};
        for (std::string_view part : continues()) fragments.push_back(part);
        ContinuedReader reader(fragments);
        const uint16_t count = reader.U16();
        for (uint16_t k = 0; k < count; ++k) {
          SheetRef ref;
          ref.supBook = reader.U16();
          ref.firstTab = reader.U16();
          ref.lastTab = reader.U16();
          FSheetRefs.push_back(ref);
        }
        break;
      }
      default: break;
    }
  }
  if (FSheetSubstream.empty()) Broken("the workbook has no sheets");
  FActive = activeTab && *activeTab < FSheetSubstream.size() ? *activeTab : 0;
}

std::string_view XlsWorkbook::ActiveSubstream() const {
  const SubstreamSpan& span = FLayout.substreams[FSheetSubstream[FActive]];
  return Stream().substr(span.offset, span.length);
}

void XlsWorkbook::LoadActiveSheet() {
  const SubstreamSpan& span = FLayout.substreams[FSheetSubstream[FActive]];
  if (span.bofType != kWorksheet) return;  // a chart or macro sheet: no cells to read
  FCells.emplace(ActiveSubstream());
  if (const auto largest = FCells->LargestSharedString(); largest && *largest >= FStrings.Size())
    Broken("a cell names a shared string that does not exist");
}

int XlsWorkbook::RowCount() const {
  if (FSheet) return FSheet->RowCount();
  return FCells ? FCells->RowCount() : 0;
}

int XlsWorkbook::ColCount() const {
  if (FSheet) return FSheet->ColCount();
  return FCells ? FCells->ColCount() : 0;
}

std::optional<CellContent> XlsWorkbook::FindCell(int row, int col) const {
  if (!FSheet) return FCells ? FCells->Find(row, col) : std::nullopt;
  const Cell* cell = FSheet->Find(row, col);
  return cell ? std::optional(cell->Content()) : std::nullopt;
}

std::string XlsWorkbook::CellText(int row, int col) const {
  const std::optional<CellContent> cell = FindCell(row - 1, col - 1);
  return cell ? CellValueText(*cell, FStrings, FFormats) : std::string();
}

// The sheet is taken apart into cells that can change at its first change; reading needs
// no more than the index.
SheetCells& XlsWorkbook::EditableSheet() {
  if (!FCells) throw EWorkbookError("The active sheet of the workbook is not a worksheet.");
  if (!FSheet) FSheet.emplace(ActiveSubstream());
  return *FSheet;
}

SheetScope XlsWorkbook::ScopeOf(uint16_t ixti) const {
  if (ixti >= FSheetRefs.size() || !FOwnSupBook) return SheetScope::kOther;
  const SheetRef& ref = FSheetRefs[ixti];
  // Tabs 0xFFFE and 0xFFFF name the workbook itself or a deleted sheet, never a sheet.
  if (ref.supBook != *FOwnSupBook || ref.firstTab >= 0xFFFE || ref.lastTab >= 0xFFFE ||
      ref.firstTab > FActive || ref.lastTab < FActive)
    return SheetScope::kOther;
  return ref.firstTab == ref.lastTab ? SheetScope::kThis : SheetScope::kSeveral;
}

FormulaNames XlsWorkbook::NamesInFormulas() const {
  const auto ownBook = [this](uint16_t ixti) {
    return FOwnSupBook && ixti < FSheetRefs.size() && FSheetRefs[ixti].supBook == *FOwnSupBook;
  };
  FormulaNames names;
  names.sheets = [this, ownBook](uint16_t ixti) -> std::optional<std::string> {
    if (!ownBook(ixti)) return std::nullopt;  // another workbook's sheets are not known here
    const SheetRef& ref = FSheetRefs[ixti];
    if (ref.firstTab >= 0xFFFE || ref.lastTab >= 0xFFFE) return "#REF";  // a deleted sheet
    if (ref.firstTab >= FSheetNames.size() || ref.lastTab >= FSheetNames.size()) return std::nullopt;
    if (ref.firstTab == ref.lastTab) return SheetQualifier(FSheetNames[ref.firstTab]);
    return SheetQualifier(FSheetNames[ref.firstTab] + ":" + FSheetNames[ref.lastTab]);
  };
  names.names = [this, ownBook](std::optional<uint16_t> ixti, uint32_t index) -> std::optional<std::string> {
    if (ixti && !ownBook(*ixti)) return std::nullopt;
    uint32_t place = 0;
    for (std::size_t i = 0; i < FGlobals.size(); ++i) {
      if (FGlobals[i].type != rt::kName || ++place != index) continue;
      try {
        return DefinedNameText(GlobalRecord(i));
      } catch (const EWorkbookError&) {
        return std::nullopt;
      }
    }
    return std::nullopt;
  };
  return names;
}

std::string XlsWorkbook::NameTokens(uint32_t name) const {
  for (std::size_t i = 0, place = 1; i < FGlobals.size(); ++i) {
    if (FGlobals[i].type != rt::kName || place++ != name) continue;
    try {
      const std::string_view body = GlobalRecord(i);
      const TokenSpan formula = FormulaSpans(rt::kName, body).front();
      return std::string(body.substr(formula.at, formula.size));
    } catch (const EWorkbookError&) {
      return {};
    }
  }
  return {};
}

void XlsWorkbook::InsertCellsShiftRight(int firstRow, int lastRow, int col, int count) {
  if (firstRow < 1 || col < 1 || count < 1)
    throw EWorkbookError("Cannot insert cells: rows, columns and the count start at 1.");
  if (col > kMaxCols) throw EWorkbookError("Cannot insert cells: the sheet has no room for another column.");
  lastRow = std::min(lastRow, kMaxRows);
  if (firstRow > lastRow) return;
  // Everything is changed on copies, so that a refused insert leaves the workbook as it was.
  SheetCells changed = EditableSheet();
  const SheetCells& before = *FSheet;
  RefMove move{ColumnInsert{firstRow - 1, lastRow - 1, col - 1, std::min(count, kMaxCols)},
               [this](uint16_t ixti) { return ScopeOf(ixti); },
               [&before](const CellRange& r) { return before.HasValues(r.firstRow, r.lastRow, r.firstCol, r.lastCol); },
               true, NamesInFormulas()};
  move.nameTokens = [this](uint32_t name) { return NameTokens(name); };
  InsertCells(changed, move, FSheetNames[FActive]);
  if (InsertMovesWholeColumns(firstRow, lastRow, before.RowCount())) MoveColumnInfo(changed, move.insert);
  EditedRecords globals = FEditedGlobals, substreams = FEditedSubstreams;
  move.onThisSheet = false;
  MoveOtherReferences(move, UsersOfNames(before), globals, substreams);
  FollowFilterWidth(changed, globals);
  *FSheet = std::move(changed);
  FEditedGlobals = std::move(globals);
  FEditedSubstreams = std::move(substreams);
  FOtherCells.clear();
  FSheetChanged = true;
}

std::string_view XlsWorkbook::GlobalRecord(std::size_t i) const {
  const auto edited = FEditedGlobals.find(i);
  return edited != FEditedGlobals.end() ? std::string_view(edited->second) : FGlobals[i].data;
}

std::string_view XlsWorkbook::Substream(std::size_t s) const {
  const auto edited = FEditedSubstreams.find(s);
  if (edited != FEditedSubstreams.end()) return edited->second;
  const SubstreamSpan& span = FLayout.substreams[s];
  return Stream().substr(span.offset, span.length);
}

NameUsers XlsWorkbook::UsersOfNames(const SheetCells& active) const {
  const auto names = std::count_if(FGlobals.begin(), FGlobals.end(),
                                   [](const RecordView& record) { return record.type == rt::kName; });
  NameUsers users(static_cast<std::size_t>(names), [this](uint16_t ixti) {
    return FOwnSupBook && ixti < FSheetRefs.size() && FSheetRefs[ixti].supBook == *FOwnSupBook;
  });
  for (std::size_t i = 0, name = 0; i < FGlobals.size(); ++i)
    if (FGlobals[i].type == rt::kName) users.AddName(name++, GlobalRecord(i));
  if (!users.AnyDependsOnUser()) return users;  // every name moves as its references do alone
  for (std::size_t tab = 0; tab < FSheetSubstream.size(); ++tab) {
    if (tab != FActive) {
      users.AddSubstream(Substream(FSheetSubstream[tab]), false);
      continue;
    }
    std::vector<uint32_t> pointers;
    users.AddSubstream(active.Write(pointers), true);
  }
  return users;
}

void XlsWorkbook::MoveOtherReferences(const RefMove& move, const NameUsers& users, EditedRecords& globals,
                                      EditedRecords& substreams) const {
  for (std::size_t i = 0, name = 0; i < FGlobals.size(); ++i) {
    const uint16_t type = FGlobals[i].type;
    if (type != rt::kName && type != rt::kDConRef) continue;
    std::string body(GlobalRecord(i));
    const bool moved = type == rt::kName ? MoveNameRefs(body, move, users.Of(name++))
                                         : MovePivotSource(body, move, FSheetNames[FActive]);
    if (moved) globals[i] = std::move(body);
  }
  for (std::size_t tab = 0; tab < FSheetSubstream.size(); ++tab) {
    const std::size_t s = FSheetSubstream[tab];
    if (tab == FActive) continue;
    std::string bytes(Substream(s));
    if (MoveSubstreamRefs(bytes, move, FSheetNames[tab])) substreams[s] = std::move(bytes);
  }
}

void XlsWorkbook::FollowFilterWidth(SheetCells& sheet, const EditedRecords& globals) const {
  for (const auto& [i, after] : globals) {
    if (FGlobals[i].type != rt::kName) continue;
    const std::optional<int> widthBefore = FilterColumns(GlobalRecord(i), FActive);
    const std::optional<int> widthAfter = FilterColumns(after, FActive);
    if (!widthBefore || !widthAfter || *widthAfter == *widthBefore) continue;
    for (Record& record : sheet.Others())
      if (record.type == rt::kAutoFilterInfo && record.data.size() >= 2)
        Set16(record.data, 0, static_cast<uint16_t>(Get16(record.data, 0) + *widthAfter - *widthBefore));
  }
}

void XlsWorkbook::SetCellText(int row, int col, const std::string& text) {
  if (row < 1 || col < 1) throw EWorkbookError("Cannot write a cell: rows and columns start at 1.");
  if (row > kMaxRows || col > kMaxCols)
    throw EWorkbookError("Cannot write a cell outside the .xls sheet (65536 rows, 256 columns).");
  SheetCells& sheet = EditableSheet();
  const std::u16string chars = Utf8ToUtf16(SanitizeUtf8(text));
  CheckCellTextLength(chars.size());

  // A spreadsheet program rebuilds a pivot table's cells when it opens the workbook.
  if (const auto pivot = PivotTableAt(sheet, row - 1, col - 1))
    throw EWorkbookError(PivotTableWriteRefusal(RangeName({row - 1, row - 1, col - 1, col - 1}), pivot->name,
                                                RangeName(pivot->range)));

  uint16_t xf = sheet.DefaultXf(row - 1, col - 1, FFormats.xfFormat.size());
  if (const Cell* old = sheet.Find(row - 1, col - 1)) {
    xf = old->Xf();
    if (old->record.type == rt::kFormula) {
      const auto& data = old->record.data;
      const bool shared = Get16(data, 14) & 0x0008;
      if (const auto array = ArrayRangeOf(sheet, *old); array && !shared)
        throw EWorkbookError(MultiCellFormulaWriteRefusal(RangeName({row - 1, row - 1, col - 1, col - 1}),
                                                          array->kind, RangeName(array->range)));
      // The first cell of a shared formula carries the formula of all its cells.
      const auto carriesShared = [old] {
        return std::any_of(old->extra.begin(), old->extra.end(),
                           [](const Record& extra) { return extra.type == rt::kShrFmla; });
      };
      if ((shared || carriesShared()) && !UnshareFormulas(sheet) && carriesShared()) {
        const std::optional<std::string> formula = SharedFormulaPhrase(*old, NamesInFormulas(), FSheetNames[FActive]);
        throw EWorkbookError("Cannot change the first cell of " + formula.value_or("a shared formula") +
                             ", which cannot be taken apart.");
      }
    }
    if (old->record.type == rt::kLabelSst) FStrings.CountReference(-1);
  }
  std::string data;
  Put16(data, static_cast<uint16_t>(row - 1));
  Put16(data, static_cast<uint16_t>(col - 1));
  Put16(data, xf);
  Put32(data, FStrings.Add(chars));
  FStrings.CountReference(1);
  sheet.Put(Cell{Record{rt::kLabelSst, std::move(data)}, {}});
  FSheetChanged = true;
}

std::string XlsWorkbook::BuildStream() const {
  // The globals, with the shared strings rewritten when cells added some.
  std::string globals;
  std::vector<std::pair<std::size_t, std::size_t>> sheetPositions;  // field -> substream
  const bool newStrings = FStrings.Modified();
  bool stringsWritten = false;
  std::size_t tab = 0;
  for (std::size_t i = 0; i < FGlobals.size(); ++i) {
    const RecordView& record = FGlobals[i];
    if (newStrings && record.type == rt::kSst) {
      globals += FStrings.Write(static_cast<uint32_t>(globals.size()));
      stringsWritten = true;
      while (i + 1 < FGlobals.size() && FGlobals[i + 1].type == rt::kContinue) ++i;
      continue;
    }
    if (newStrings && record.type == rt::kExtSst) continue;
    if (record.type == rt::kSst && record.data.size() >= 4) {
      // Texts written over others, or equal to ones the table holds, change only the number
      // of references it declares.
      std::string sst(record.data);
      Set32(sst, 0, FStrings.DeclaredTotal());
      AppendRecord(globals, record.type, sst);
      continue;
    }
    if (newStrings && !stringsWritten && record.type == rt::kEof) {
      globals += FStrings.Write(static_cast<uint32_t>(globals.size()));
      stringsWritten = true;
    }
    if (record.type == rt::kBoundSheet) sheetPositions.emplace_back(globals.size() + 4, FSheetSubstream[tab++]);
    const auto edited = FEditedGlobals.find(i);
    AppendRecord(globals, record.type, edited != FEditedGlobals.end() ? edited->second : record.data);
  }

  // Every other substream as it was, except a changed active sheet; each one's INDEX
  // positions follow it to its new place.
  std::string stream = std::move(globals);
  std::vector<uint32_t> starts(FLayout.substreams.size(), 0);
  for (std::size_t s = 1; s < FLayout.substreams.size(); ++s) {
    const SubstreamSpan& span = FLayout.substreams[s];
    std::string bytes;
    std::vector<uint32_t> pointers;
    if (FSheet && FSheetChanged && s == FSheetSubstream[FActive]) {
      bytes = FSheet->Write(pointers);
    } else {
      const auto edited = FEditedSubstreams.find(s);
      bytes = edited != FEditedSubstreams.end() ? edited->second : Stream().substr(span.offset, span.length);
      pointers = RelativeIndexPointers(bytes, span.offset);
    }
    starts[s] = static_cast<uint32_t>(stream.size());
    for (uint32_t at : pointers) Set32(bytes, at, Get32(bytes, at) + starts[s]);
    stream += bytes;
  }
  for (const auto& [at, substream] : sheetPositions) Set32(stream, at, starts[substream]);
  stream.append(Stream().substr(FLayout.trailerOffset));
  return stream;
}

std::string XlsWorkbook::SheetName(int tab) const {
  return tab >= 0 && tab < SheetCount() ? FSheetNames[static_cast<std::size_t>(tab)] : std::string();
}

std::optional<std::size_t> XlsWorkbook::WorksheetSubstream(int tab) const {
  if (tab < 0 || tab >= SheetCount()) return std::nullopt;
  const std::size_t s = FSheetSubstream[static_cast<std::size_t>(tab)];
  if (FLayout.substreams[s].bofType != kWorksheet) return std::nullopt;
  return s;
}

const CellIndex* XlsWorkbook::ReadCells(int tab) const {
  if (tab == ActiveTab()) return FCells ? &*FCells : nullptr;
  const std::optional<std::size_t> s = WorksheetSubstream(tab);
  if (!s) return nullptr;
  auto cells = FOtherCells.find(*s);
  if (cells == FOtherCells.end()) {
    CellIndex index(Substream(*s));
    if (const auto largest = index.LargestSharedString(); largest && *largest >= FStrings.Size())
      Broken("a cell names a shared string that does not exist");
    cells = FOtherCells.emplace(*s, std::move(index)).first;
  }
  return &cells->second;
}

std::string XlsWorkbook::CellTextOn(int tab, int row, int col) const {
  if (tab == ActiveTab()) return CellText(row, col);
  const CellIndex* cells = ReadCells(tab);
  const std::optional<CellContent> cell = cells ? cells->Find(row - 1, col - 1) : std::nullopt;
  return cell ? CellValueText(*cell, FStrings, FFormats) : std::string();
}

void XlsWorkbook::StoredRow(int tab, int row, std::vector<StoredCell>& stored) const {
  stored.clear();
  if (tab == ActiveTab() && FSheet) {
    if (const std::vector<Cell>* cells = FSheet->CellsOfRow(row - 1)) {
      stored.reserve(cells->size());
      for (const Cell& cell : *cells) stored.push_back(StoredCellOf(cell.Content(), cell.Col() + 1, FStrings, FFormats));
    }
    return;
  }
  if (const CellIndex* cells = ReadCells(tab)) {
    cells->ForEachInRow(row - 1, [&](int col, const CellContent& content) {
      stored.push_back(StoredCellOf(content, col + 1, FStrings, FFormats));
    });
  }
}

// A copy writes anew the active sheet once it changed, the other sheets whose references an
// insert moved, and the shared strings once cells added some: every worksheet's texts are
// then read from strings written anew. Every other substream is copied as it is.
std::vector<int> XlsWorkbook::RewrittenSheets() const {
  std::vector<int> tabs;
  for (int tab = 0; tab < SheetCount(); ++tab) {
    const std::optional<std::size_t> s = WorksheetSubstream(tab);
    if (s && (FStrings.Modified() || (tab == ActiveTab() && FSheetChanged) || FEditedSubstreams.count(*s)))
      tabs.push_back(tab);
  }
  return tabs;
}

void XlsWorkbook::ForEachStoredCell(int tab, const std::function<bool(int row, int col)>& visit) const {
  if (tab == ActiveTab() && FSheet) {
    bool going = true;
    FSheet->ForEachCell([&](const Cell& cell) { going = going && visit(cell.Row() + 1, cell.Col() + 1); });
    return;
  }
  // Read as it lies, without taking the sheet apart.
  if (const CellIndex* cells = ReadCells(tab)) cells->ForEachPosition([&](int row, int col) { return visit(row + 1, col + 1); });
}

std::string XlsWorkbook::CopyBytes(const std::filesystem::path& path) const {
  const std::string extension = LowerAscii(path.extension().string());
  if (extension == ".xlsx" || extension == ".xlsm")
    throw EWorkbookError("A .xls workbook can only be saved as .xls, not as " + extension + ".");
  if (std::filesystem::exists(path))
    throw EWorkbookError("The file already exists and is not replaced: " + path.string());
  const CompoundEntry root = FContainer.Tree(FStreamIndex);
  if (FStreamIndex >= root.children.size()) throw EWorkbookError("The .xls container cannot be read again.");
  return WriteCompoundFile(root, &root.children[FStreamIndex], BuildStream());
}

}  // namespace
}  // namespace xls

std::unique_ptr<Workbook> OpenXls(const std::filesystem::path& path) {
  return std::make_unique<xls::XlsWorkbook>(path);
}

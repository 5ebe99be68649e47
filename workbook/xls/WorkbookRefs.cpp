/*
 * Rewrites, in place, the references that other parts of an .xls workbook hold to the sheet being
 * changed, and reads defined names and autofilter widths from NAME bodies. Each Move function
 * copies a record body, lets the RefMove change it, and reports whether the bytes differ, so the
 * caller stores only the records that changed. Formula records inside a substream are patched at
 * their own offsets, which requires every moved formula to keep its byte length. Refusals surface
 * as EInsertRefused, so a caller working on copies can drop the whole insert.
 */
#include "workbook/xls/WorkbookRefs.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/Text.h"
#include "workbook/InsertRefusals.h"
#include "workbook/xls/BiffStrings.h"
#include "workbook/xls/ByteIo.h"
#include "workbook/xls/FormulaSpans.h"

namespace xls {
namespace {

// A built-in name's one-character code as .xlsx files spell the name.
std::string BuiltInName(std::u16string_view code) {
  // Indexed by the built-in code itself, so the order of these entries matters: code 13 is
  // _FilterDatabase.
  static constexpr std::string_view kNames[] = {
      "Consolidate_Area", "Auto_Open", "Auto_Close", "Extract",        "Database",      "Criteria",        "Print_Area",
      "Print_Titles",     "Recorder",  "Data_Form",  "Auto_Activate", "Auto_Deactivate", "Sheet_Title", "_FilterDatabase"};
  // Codes longer than one character, or beyond the table, keep their raw text after the prefix
  // rather than fail.
  if (code.size() != 1 || code[0] >= std::size(kNames)) return "_xlnm." + Utf16ToUtf8(code);
  return "_xlnm." + std::string(kNames[code[0]]);
}

}  // namespace

std::string DefinedNameText(std::string_view body) {
  // The name's character count is the byte at offset 3, and its characters start at offset 14.
  const std::u16string chars = ReadCountedChars(body, 14, Get8(body, 3));
  // A built-in name (print area, filter range, ...) is stored as a one-character code.
  return Get16(body, 0) & 0x0020 ? BuiltInName(chars) : Utf16ToUtf8(chars);
}

bool MoveSubstreamRefs(std::string& substream, const RefMove& move, const std::string& sheetName) {
  bool changed = false;
  ForEachFormulaRecord(substream, [&](uint16_t type, std::string_view view, const std::vector<CellRange>& users) {
    std::string body(view);
    MoveRecordFormulas(type, body, move, users, sheetName);
    if (body == view) return;
    if (body.size() != view.size()) Broken("a formula changed its size");
    // The view points into the substream, so its offset there is where the same-sized new body is
    // written back.
    std::copy(body.begin(), body.end(), substream.begin() + (view.data() - substream.data()));
    changed = true;
  });
  return changed;
}

bool MoveNameRefs(std::string& body, const RefMove& move, std::vector<UsingCells> users) {
  const FormulaPlace place{FormulaHolder::kDefinedName, DefinedNameText(body)};
  const TokenSpan formula = FormulaSpans(rt::kName, body).front();
  const std::string phrase = move.Phrase(std::string_view(body).substr(formula.at, formula.size), {0, 0, true}, place);
  const std::string disagree = RelativeNameRefusal(phrase);
  const std::string reachBack = RelativeNameReachBackRefusal(phrase);
  // A reference without a sheet means the sheet of the cell using the name: the changed one
  // for the users on it, their own for the others. Both must come to the same formula.
  std::vector<UsingCells> here, elsewhere;
  // A user's moves flag sorts it into the pass run as on the changed sheet or the pass run as
  // elsewhere.
  for (const UsingCells& user : users) (user.moves ? here : elsewhere).push_back(user);
  const bool unused = users.empty();
  std::optional<std::string> agreed;
  for (const bool onThisSheet : {true, false}) {
    std::vector<UsingCells>& group = onThisSheet ? here : elsewhere;
    // A name with no users still runs exactly once, in the elsewhere pass, so agreed always holds
    // a value by the end of the loop.
    if (group.empty() && !(unused && !onThisSheet)) continue;  // a name nothing uses: once
    RefMove groupMove = move;
    groupMove.onThisSheet = onThisSheet;
    std::string moved = body;
    FormulaUse use = groupMove.Use(std::move(group));
    use.reachBackRefusal = reachBack;
    MoveRecordFormulasUsedBy(rt::kName, moved, groupMove, use, place);
    // If the two passes give different bytes, no single stored formula fits every user, so the
    // insert is refused.
    if (agreed && *agreed != moved) throw EInsertRefused(disagree);
    agreed = std::move(moved);
  }
  if (*agreed == body) return false;
  body = std::move(*agreed);
  return true;
}

std::optional<int> FilterColumns(std::string_view body, std::size_t tab) {
  constexpr uint16_t kBuiltIn = 0x0020;
  constexpr char16_t kFilterDatabase = 0x0D;
  // Requires a built-in name one character long whose sheet field at offset 8 is tab + 1.
  if (body.size() < 16 || !(Get16(body, 0) & kBuiltIn) || Get8(body, 3) != 1 || Get16(body, 8) != tab + 1)
    return std::nullopt;
  if (ReadCountedChars(body, 14, 1) != std::u16string(1, kFilterDatabase)) return std::nullopt;
  const TokenSpan formula = FormulaSpans(rt::kName, body).front();
  // Only a lone 11-byte area token is accepted; any other formula is not taken as the filter
  // range.
  const uint8_t ptg = formula.size == 11 ? Get8(body, formula.at) : 0;
  if (ptg != 0x3B && ptg != 0x5B && ptg != 0x7B) return std::nullopt;  // PtgArea3d, of any class
  // The columns are the low bytes at token offsets 7 and 9, for example first 2 and last 5 give 4.
  return (Get16(body, formula.at + 9) & 0xFF) - (Get16(body, formula.at + 7) & 0xFF) + 1;
}

bool MovePivotSource(std::string& body, const RefMove& move, const std::string& sheetName) {
  const std::size_t chars = Get16(body, 6);
  if (chars == 0) return false;
  const std::u16string path = ReadCountedChars(body, 8, chars);
  // Only a path that is the marker character 2 followed by exactly this sheet's name is moved.
  if (path.front() != u'\x02' || Utf16ToUtf8(path.substr(1)) != sheetName) return false;
  const FormulaRef before{false, 0, Get16(body, 0), Get16(body, 2), Get8(body, 4), Get8(body, 5)};
  FormulaRef source = before;
  RefChange change = RefChange::Keep;
  try {
    change = move.OnThisSheet(source);
  } catch (const EReferenceRefused& refused) {
    throw EInsertRefused(refused.Naming("the source range of a pivot table"));
  }
  switch (change) {
    case RefChange::Keep: return false;
    case RefChange::Invalid: throw EInsertRefused("Cannot insert cells: the source of a pivot table would be pushed off the sheet.");
    case RefChange::Moved: break;
  }
  // The cache keeps the source's fields by their position: it may move, never widen.
  if (source.lastCol - source.firstCol != before.lastCol - before.firstCol)
    throw EInsertRefused(PivotSourceWidenRefusal(
        "the range " + RangeName({before.firstRow, before.lastRow, before.firstCol, before.lastCol})));
  // Only the column bytes are written back, and the rows at offsets 0 and 2 stay as they were
  // read.
  body[4] = static_cast<char>(source.firstCol);
  body[5] = static_cast<char>(source.lastCol);
  return true;
}

}  // namespace xls

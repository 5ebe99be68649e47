#include "workbook/xlsx/SheetNotes.h"

#include <optional>
#include <string_view>
#include <vector>

#include "platform/Text.h"
#include "workbook/Workbook.h"
#include "workbook/xlsx/CellShift.h"
#include "workbook/xlsx/RelatedParts.h"
#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

namespace {

// What to look for in one kind of part: its root element, and the element that names a
// note's cell in its `ref` attribute.
struct NoteList {
  std::string_view role;
  std::string_view root;
  std::string_view element;
};

constexpr NoteList kNoteLists[] = {
    {"comments", "comments", "comment"},
    {"threadedComment", "ThreadedComments", "threadedComment"},
};

// Moves the `ref` of each note of the list; true when any moved.
bool ShiftNoteRefs(pugi::xml_node root, std::string_view element, const CellShift& shift) {
  bool changed = false;
  ForEachDescendant(root, element, [&](pugi::xml_node note) {
    pugi::xml_attribute ref = note.attribute("ref");
    std::optional<CellArea> area = ParseAreaName(ref.value());
    if (!area) return;
    switch (shift.ShiftRange(*area)) {
      case RefEdit::Keep: return;
      case RefEdit::Invalid:
        throw EWorkbookError("Inserting cells would push the note on " + std::string(ref.value()) +
                             " past the last column of the sheet");
      case RefEdit::Changed:
        ref.set_value(AreaName(*area).c_str());
        changed = true;
        return;
    }
  });
  return changed;
}

// A row or column index of the drawing, counted from 0; nullopt when it is none.
std::optional<int> ParseIndex(std::string_view text, int limit) {
  const std::string digits = Trim(text);
  if (digits.empty() || digits.size() > 7) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const int value = std::stoi(digits);
  return value < limit ? std::optional<int>(value) : std::nullopt;
}

// A box's anchor reads "left column, offset, top row, offset, right column, offset, bottom
// row, offset" (columns counted from 0). Moves both columns by `count`, keeping the spacing
// around each number; false when the anchor is not eight numbers.
bool ShiftAnchorColumns(std::string& anchor, int count) {
  std::vector<std::pair<std::size_t, std::size_t>> numbers;  // start, length
  std::size_t pos = 0;
  while (pos <= anchor.size()) {
    const std::size_t end = std::min(anchor.find(',', pos), anchor.size());
    std::size_t first = pos, last = end;
    while (first < last && static_cast<unsigned char>(anchor[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(anchor[last - 1]) <= ' ') --last;
    if (!ParseIndex(std::string_view(anchor).substr(first, last - first), kMaxRows)) return false;
    numbers.emplace_back(first, last - first);
    pos = end + 1;
  }
  if (numbers.size() != 8) return false;
  for (const std::size_t k : {std::size_t{4}, std::size_t{0}}) {  // right to left keeps positions
    const auto [start, length] = numbers[k];
    const int col = std::stoi(anchor.substr(start, length));
    anchor.replace(start, length, std::to_string(std::min(col + count, kMaxCols - 1)));
  }
  return true;
}

// Moves the boxes of the notes whose cells move: <x:ClientData ObjectType="Note"> holds the
// cell's row and column counted from 0 and the box's anchor. True when any moved.
bool ShiftNoteBoxes(pugi::xml_node root, const CellShift& shift) {
  bool changed = false;
  ForEachDescendant(root, "ClientData", [&](pugi::xml_node data) {
    if (std::string_view(data.attribute("ObjectType").value()) != "Note") return;
    const pugi::xml_node rowNode = ChildByLocalName(data, "Row");
    const pugi::xml_node colNode = ChildByLocalName(data, "Column");
    const std::optional<int> row = ParseIndex(ElementText(rowNode), kMaxRows);
    const std::optional<int> col = ParseIndex(ElementText(colNode), kMaxCols);
    if (!row || !col || !shift.MovesCell(*row + 1, *col + 1) || *col + shift.Count() >= kMaxCols) return;
    SetElementText(colNode, std::to_string(*col + shift.Count()));
    if (const pugi::xml_node anchorNode = ChildByLocalName(data, "Anchor")) {
      std::string anchor = ElementText(anchorNode);
      if (ShiftAnchorColumns(anchor, shift.Count())) SetElementText(anchorNode, anchor);
    }
    changed = true;
  });
  return changed;
}

bool HasRoot(const pugi::xml_document& doc, std::string_view root) {
  return LocalName(doc.document_element().name()) == root;
}

}  // namespace

std::map<std::string, std::string> ShiftedNotes(ZipPackage& package, const std::string& sheetPart,
                                                const CellShift& shift,
                                                const std::map<std::string, std::string>& current) {
  std::map<std::string, std::string> changed;
  // A part is only taken for the role its root element shows, so a damaged package that
  // points a note relationship at another part never has that part rewritten.
  for (const NoteList& list : kNoteLists) {
    for (const RelatedPart& part : RelatedParts(package, sheetPart, list.role, current)) {
      pugi::xml_document doc;
      ParseXmlPart(doc, part.xml, part.name);
      if (HasRoot(doc, list.root) && ShiftNoteRefs(doc.document_element(), list.element, shift)) {
        changed[part.name] = WriteXmlPart(doc);
      }
    }
  }
  for (const RelatedPart& part : RelatedParts(package, sheetPart, "vmlDrawing", current)) {
    pugi::xml_document doc;
    if (TryParseXmlPart(doc, part.xml) && HasRoot(doc, "xml") &&
        ShiftNoteBoxes(doc.document_element(), shift)) {
      changed[part.name] = WriteXmlPart(doc);
    }
  }
  return changed;
}

}  // namespace xlsx

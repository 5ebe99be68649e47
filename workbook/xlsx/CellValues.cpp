/*
 * Reads worksheet cell values into display text and into a lighter stored form. Shared strings and
 * number formats are parsed once per part, and what they keep is charged to the MemoryBudget as it
 * is kept. A CellReading carries the shared strings, the formats and the date system to the
 * per-cell functions. CellValueText picks a reading from the cell's t attribute and raises on a
 * shared-string index the workbook lacks. StoredCellOf and ReadStoredCell keep numbers as their
 * unformatted token with format and date system beside it. StoredCellOf falls back to
 * CellValueText, and ReadStoredCell returns false for cells it does not take.
 */
#include "workbook/xlsx/CellValues.h"

#include <charconv>
#include <cmath>

#include "workbook/CellText.h"
#include "workbook/Workbook.h"
#include "workbook/xlsx/ExcelEscapes.h"
#include "workbook/xlsx/XmlParts.h"
#include "workbook/xlsx/XmlSpace.h"

namespace xlsx {

// Only direct t children and the t of each r run are joined, and other children are skipped.
// Escapes are decoded once, on the joined text.
std::string RichText(pugi::xml_node element, const NamespaceDeclarations* outer) {
  std::string text;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (IsSpreadsheetElement(child, "t", outer)) {
      text += ElementText(child);
    } else if (IsSpreadsheetElement(child, "r", outer)) {
      text += ElementText(SpreadsheetChild(child, "t", outer));
    }
  }
  return DecodeExcelEscapes(text);
}

namespace {

// What a string's text takes of the heap beyond the string itself (none when it is short
// enough to lie within it).
std::uint64_t HeapBytes(const std::string& text) {
  // An empty string's capacity is what fits inside the string object, so only a larger capacity is
  // on the heap, plus one byte for the terminator.
  return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

}  // namespace

std::vector<std::string> ReadSharedStrings(std::string xml, const std::string& partName, MemoryBudget& budget) {
  pugi::xml_document doc;
  ParseXmlPartInPlace(doc, xml, partName);
  // Counting the si items first lets the vector's slots be charged and reserved in one step,
  // before any text is built.
  std::size_t count = 0;
  for (pugi::xml_node item = doc.document_element().first_child(); item; item = item.next_sibling()) {
    count += IsSpreadsheetElement(item, "si");
  }
  budget.Charge(count * sizeof(std::string), partName);
  std::vector<std::string> strings;
  strings.reserve(count);
  for (pugi::xml_node item = doc.document_element().first_child(); item; item = item.next_sibling()) {
    if (!IsSpreadsheetElement(item, "si")) continue;
    std::string text;
    {
      // The runs joined, then decoded, beside the tree.
      const TransientCharge made(budget, 2 * TextHeld(item), partName);
      text = RichText(item);
    }
    // Short strings that fit inside the object charge nothing here, their size already counted in
    // the slots.
    budget.Charge(HeapBytes(text), partName);
    strings.push_back(std::move(text));
  }
  return strings;
}

NumberFormats::NumberFormats(std::string xml, const std::string& partName, MemoryBudget& budget) {
  // A map entry's node beside its code.
  constexpr std::uint64_t kCodeEntry = 96;
  pugi::xml_document doc;
  ParseXmlPartInPlace(doc, xml, partName);
  const pugi::xml_node root = doc.document_element();
  ForEachChild(ChildByLocalName(root, "numFmts"), "numFmt", [&](pugi::xml_node format) {
    const std::string_view code = format.attribute("formatCode").value();
    budget.Charge(kCodeEntry + code.size() + 1, partName);
    // A missing numFmtId reads as 0. A repeated id keeps the last code, though each one was
    // charged.
    FCodes[format.attribute("numFmtId").as_int()] = code;
  });
  std::size_t styles = 0;
  ForEachChild(ChildByLocalName(root, "cellXfs"), "xf", [&](pugi::xml_node) { ++styles; });
  budget.Charge(styles * sizeof(int), partName);
  FStyleFormats.reserve(styles);
  ForEachChild(ChildByLocalName(root, "cellXfs"), "xf", [&](pugi::xml_node xf) {
    const int id = xf.attribute("numFmtId").as_int();
    const auto code = FCodes.find(id);
    // Built-in ids with no numFmt entry get an empty code. The views point into FCodes, which is
    // complete before this loop.
    FStyleFormats.push_back({id, code == FCodes.end() ? std::string_view() : std::string_view(code->second)});
  });
}

NumberFormats::Format NumberFormats::ForStyle(int styleIndex) const {
  // A negative or out-of-range style gives a default Format. An absent s attribute reads as style
  // 0.
  if (styleIndex < 0 || static_cast<std::size_t>(styleIndex) >= FStyleFormats.size()) return {};
  return FStyleFormats[static_cast<std::size_t>(styleIndex)];
}

namespace {

// A stored number or string index may begin with one "+" ("+5", "+1.5E3"), as openpyxl and
// LibreOffice read it; std::from_chars takes none. The number itself must follow, so "++5",
// "+-5" and "+" alone stay what they are.
std::string_view WithoutPlusSign(std::string_view token) {
  // "+5" becomes "5", while "+-5", "++5" and "+" are returned unchanged and then fail to parse.
  if (token.size() > 1 && token[0] == '+' && token[1] != '+' && token[1] != '-') token.remove_prefix(1);
  return token;
}

std::string SharedStringText(std::string_view value, const CellReading& reading,
                             pugi::xml_node cell) {
  const std::string_view plain = WithoutPlusSign(value);
  std::size_t index = 0;
  // Parsing into size_t refuses a sign, a decimal point and trailing text, so "1.0" or "3x" raises
  // below.
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), index);
  if (plain.empty() || error != std::errc() || end != plain.data() + plain.size() ||
      index >= reading.sharedStrings.size()) {
    throw EWorkbookError("The cell " + std::string(cell.attribute("r").value()) +
                         " refers to shared string \"" + std::string(value) +
                         "\", which the workbook does not have");
  }
  return reading.sharedStrings[index];
}

std::string NumberText(std::string_view value, pugi::xml_node cell, const CellReading& reading) {
  const std::string_view plain = WithoutPlusSign(value);
  const char* last = plain.data() + plain.size();
  double number = 0;
  const auto [end, error] = std::from_chars(plain.data(), last, number);
  // Text that is not a finite number, such as "abc" or one out of double's range, is returned as
  // stored, plus sign included.
  if (error != std::errc() || end != last || !std::isfinite(number)) return std::string(value);
  const NumberFormats::Format format = reading.formats.ForStyle(cell.attribute("s").as_int());
  // The number is formatted through the style's format id and code and the workbook's date system.
  return NumberCellText(number, format.id, format.code, reading.date1904);
}

}  // namespace

std::string CellValueText(pugi::xml_node cell, const CellReading& reading) {
  if (!cell) return {};
  const std::string_view type = cell.attribute("t").value();
  const NamespaceDeclarations* outer = reading.outerNamespaces;
  if (type == "inlineStr") {
    // An inlineStr cell without an <is> child falls through to its <v>, which is decoded like a
    // str cell.
    if (const pugi::xml_node inlineText = SpreadsheetChild(cell, "is", outer)) return RichText(inlineText, outer);
  }
  const pugi::xml_node valueNode = SpreadsheetChild(cell, "v", outer);
  if (!valueNode) return {};
  const std::string value = ElementText(valueNode);
  // Text types are decoded untrimmed. The other types are trimmed first.
  if (type == "str" || type == "inlineStr") return DecodeExcelEscapes(value);
  // An empty value is what some writers leave for an emptied cell, of any type.
  const std::string_view token = TrimXmlSpace(value);
  if (token.empty()) return {};
  if (type == "s") return SharedStringText(token, reading, cell);
  // Any boolean token other than "0" or "false" reads as TRUE, for example "1".
  if (type == "b") return (token == "0" || token == "false") ? "FALSE" : "TRUE";
  // An error value is shown as its token.
  if (type == "e") return std::string(token);
  if (type == "d") {
    const NumberFormats::Format format = reading.formats.ForStyle(cell.attribute("s").as_int());
    // An ISO date value is formatted by the cell's style format.
    return IsoDateCellText(token, format.id, format.code);
  }
  // A missing t, "n" or any unknown type is read as a number.
  return NumberText(token, cell, reading);
}

StoredCell StoredCellOf(pugi::xml_node cell, int col, const CellReading& reading) {
  const std::string_view type = cell.attribute("t").value();
  const pugi::xml_node valueNode =
      type.empty() || type == "n" || type == "s" ? SpreadsheetChild(cell, "v", reading.outerNamespaces) : pugi::xml_node();
  // A value of one piece of text, as parsed: the views stay in the row.
  const pugi::xml_node text = valueNode.first_child();
  // A value that is not a single text node goes to CellValueText instead of being viewed in place.
  if (text.type() == pugi::node_pcdata && !text.next_sibling()) {
    const std::string_view token = TrimXmlSpace(text.value());
    std::size_t index = 0;
    if (type == "s") {
      // No plus sign is stripped here, so "+5" or a bad index fails this test. It then reaches
      // CellValueText, which accepts "+5" and raises for a bad index.
      const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), index);
      if (!token.empty() && error == std::errc() && end == token.data() + token.size() &&
          index < reading.sharedStrings.size()) {
        return {col, 't', reading.sharedStrings[index], 0, {}, false, {}};
      }
    } else if (!token.empty()) {
      const NumberFormats::Format format = reading.formats.ForStyle(cell.attribute("s").as_int());
      // The number stays as its raw token, with the format and date system carried for later
      // formatting.
      return {col, 'n', token, format.id, format.code, reading.date1904, {}};
    }
  }
  // Every other case is read in full as text.
  return {col, 't', {}, 0, {}, false, CellValueText(cell, reading)};
}

bool ReadStoredCell(const PlainCell& cell, int col, const CellReading& reading, StoredCell& stored) {
  stored.col = col;
  stored.kind = 't';
  // An inline text without escapes is its own text; an inline cell's <v> is not read here.
  if (cell.isInline || cell.type == "inlineStr") {
    // Only a cell that is inline and of type inlineStr, with no "_x" in its value, is taken as it
    // stands. Every other combination returns false.
    if (!cell.isInline || cell.type != "inlineStr" || cell.value.find("_x") != std::string_view::npos) return false;
    stored.value = cell.value;
    return true;
  }
  const std::string_view token = TrimXmlSpace(cell.value);
  // An empty value is what some writers leave for an emptied cell, of any type.
  if (token.empty()) return true;
  if (cell.type == "s") {
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), index);
    // A sign, trailing text or an index past the table returns false here rather than raising.
    if (error != std::errc() || end != token.data() + token.size() || index >= reading.sharedStrings.size())
      return false;
    stored.value = reading.sharedStrings[index];
    return true;
  }
  // Types such as b, e, str and d return false.
  if (!cell.type.empty() && cell.type != "n") return false;
  // The style as the parsed attribute reads: digits only here.
  int style = 0;
  if (!cell.style.empty()) {
    const auto [end, error] = std::from_chars(cell.style.data(), cell.style.data() + cell.style.size(), style);
    // A style that is not plain digits or overflows int returns false. An absent style is 0.
    if (error != std::errc() || end != cell.style.data() + cell.style.size() || style < 0) return false;
  }
  const NumberFormats::Format format = reading.formats.ForStyle(style);
  stored.kind = 'n';
  stored.value = token;
  stored.formatId = format.id;
  stored.formatCode = format.code;
  stored.date1904 = reading.date1904;
  return true;
}

}  // namespace xlsx

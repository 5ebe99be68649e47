#include "workbook/xlsx/CellValues.h"

#include <charconv>
#include <cmath>

#include "workbook/CellText.h"
#include "workbook/Workbook.h"
#include "workbook/xlsx/ExcelEscapes.h"
#include "workbook/xlsx/XmlParts.h"
#include "workbook/xlsx/XmlSpace.h"

namespace xlsx {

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
  return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

}  // namespace

std::vector<std::string> ReadSharedStrings(std::string xml, const std::string& partName, MemoryBudget& budget) {
  pugi::xml_document doc;
  ParseXmlPartInPlace(doc, xml, partName);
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
    FCodes[format.attribute("numFmtId").as_int()] = code;
  });
  std::size_t styles = 0;
  ForEachChild(ChildByLocalName(root, "cellXfs"), "xf", [&](pugi::xml_node) { ++styles; });
  budget.Charge(styles * sizeof(int), partName);
  FStyleFormats.reserve(styles);
  ForEachChild(ChildByLocalName(root, "cellXfs"), "xf", [&](pugi::xml_node xf) {
    FStyleFormats.push_back(xf.attribute("numFmtId").as_int());
  });
}

NumberFormats::Format NumberFormats::ForStyle(int styleIndex) const {
  if (styleIndex < 0 || static_cast<std::size_t>(styleIndex) >= FStyleFormats.size()) return {};
  const int id = FStyleFormats[static_cast<std::size_t>(styleIndex)];
  const auto code = FCodes.find(id);
  return {id, code == FCodes.end() ? std::string_view() : std::string_view(code->second)};
}

namespace {

// A stored number or string index may begin with one "+" ("+5", "+1.5E3"), as openpyxl and
// LibreOffice read it; std::from_chars takes none. The number itself must follow, so "++5",
// "+-5" and "+" alone stay what they are.
std::string_view WithoutPlusSign(std::string_view token) {
  if (token.size() > 1 && token[0] == '+' && token[1] != '+' && token[1] != '-') token.remove_prefix(1);
  return token;
}

std::string SharedStringText(std::string_view value, const CellReading& reading,
                             pugi::xml_node cell) {
  const std::string_view plain = WithoutPlusSign(value);
  std::size_t index = 0;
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
  if (error != std::errc() || end != last || !std::isfinite(number)) return std::string(value);
  const NumberFormats::Format format = reading.formats.ForStyle(cell.attribute("s").as_int());
  return NumberCellText(number, format.id, format.code, reading.date1904);
}

}  // namespace

std::string CellValueText(pugi::xml_node cell, const CellReading& reading) {
  if (!cell) return {};
  const std::string_view type = cell.attribute("t").value();
  const NamespaceDeclarations* outer = reading.outerNamespaces;
  if (type == "inlineStr") {
    if (const pugi::xml_node inlineText = SpreadsheetChild(cell, "is", outer)) return RichText(inlineText, outer);
  }
  const pugi::xml_node valueNode = SpreadsheetChild(cell, "v", outer);
  if (!valueNode) return {};
  const std::string value = ElementText(valueNode);
  if (type == "str" || type == "inlineStr") return DecodeExcelEscapes(value);
  // An empty value is what some writers leave for an emptied cell, of any type.
  const std::string_view token = TrimXmlSpace(value);
  if (token.empty()) return {};
  if (type == "s") return SharedStringText(token, reading, cell);
  if (type == "b") return (token == "0" || token == "false") ? "FALSE" : "TRUE";
  if (type == "e") return std::string(token);
  if (type == "d") {
    const NumberFormats::Format format = reading.formats.ForStyle(cell.attribute("s").as_int());
    return IsoDateCellText(token, format.id, format.code);
  }
  return NumberText(token, cell, reading);
}

}  // namespace xlsx

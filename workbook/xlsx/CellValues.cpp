#include "workbook/xlsx/CellValues.h"

#include <charconv>
#include <cmath>

#include "workbook/CellText.h"
#include "workbook/Workbook.h"
#include "workbook/xlsx/ExcelEscapes.h"
#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

std::string RichText(pugi::xml_node element) {
  std::string text;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = LocalName(child.name());
    if (name == "t") {
      text += ElementText(child);
    } else if (name == "r") {
      text += ElementText(ChildByLocalName(child, "t"));
    }
  }
  return DecodeExcelEscapes(text);
}

std::vector<std::string> ReadSharedStrings(std::string xml, const std::string& partName) {
  pugi::xml_document doc;
  ParseXmlPartInPlace(doc, xml, partName);
  std::vector<std::string> strings;
  ForEachChild(doc.document_element(), "si",
               [&](pugi::xml_node item) { strings.push_back(RichText(item)); });
  return strings;
}

std::uint64_t HeldBytes(const std::vector<std::string>& strings) {
  std::uint64_t bytes = strings.capacity() * sizeof(std::string);
  for (const std::string& text : strings) {
    if (text.capacity() > std::string().capacity()) bytes += text.capacity() + 1;
  }
  return bytes;
}

NumberFormats::NumberFormats(const std::string& xml, const std::string& partName) {
  pugi::xml_document doc;
  ParseXmlPart(doc, xml, partName);
  const pugi::xml_node root = doc.document_element();
  ForEachChild(ChildByLocalName(root, "numFmts"), "numFmt", [&](pugi::xml_node format) {
    FCodes[format.attribute("numFmtId").as_int()] = format.attribute("formatCode").value();
  });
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

std::string SharedStringText(std::string_view value, const CellReading& reading,
                             pugi::xml_node cell) {
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), index);
  if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
      index >= reading.sharedStrings.size()) {
    throw EWorkbookError("The cell " + std::string(cell.attribute("r").value()) +
                         " refers to shared string \"" + std::string(value) +
                         "\", which the workbook does not have");
  }
  return reading.sharedStrings[index];
}

std::string NumberText(const std::string& value, pugi::xml_node cell, const CellReading& reading) {
  const char* first = value.data();
  const char* last = value.data() + value.size();
  while (first < last && *first == ' ') ++first;
  while (last > first && last[-1] == ' ') --last;
  double number = 0;
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last || !std::isfinite(number)) return value;
  const NumberFormats::Format format = reading.formats.ForStyle(cell.attribute("s").as_int());
  return NumberCellText(number, format.id, format.code, reading.date1904);
}

}  // namespace

std::string CellValueText(pugi::xml_node cell, const CellReading& reading) {
  if (!cell) return {};
  const std::string_view type = cell.attribute("t").value();
  if (type == "inlineStr") {
    if (const pugi::xml_node inlineText = ChildByLocalName(cell, "is")) return RichText(inlineText);
  }
  const pugi::xml_node valueNode = ChildByLocalName(cell, "v");
  if (!valueNode) return {};
  const std::string value = ElementText(valueNode);
  // A shared string cell without an index is what some writers leave for an emptied cell.
  if (type == "s") return value.empty() ? "" : SharedStringText(value, reading, cell);
  if (type == "str" || type == "inlineStr") return DecodeExcelEscapes(value);
  if (type == "b") return value.empty() ? "" : (value == "0" || value == "false") ? "FALSE" : "TRUE";
  if (type == "e") return value;
  if (type == "d") {
    const NumberFormats::Format format = reading.formats.ForStyle(cell.attribute("s").as_int());
    return IsoDateCellText(value, format.id, format.code);
  }
  if (value.empty()) return {};
  return NumberText(value, cell, reading);
}

}  // namespace xlsx

#include "workbook/xlsx/SheetRanges.h"

#include <string>

#include "workbook/xlsx/CellShift.h"
#include "workbook/xlsx/WorksheetCells.h"
#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

namespace {

struct RangeAttribute {
  std::string_view element;
  const char* attribute;
};

constexpr RangeAttribute kRangeAttributes[] = {
    {"mergeCell", "ref"},    {"hyperlink", "ref"},      {"conditionalFormatting", "sqref"},
    {"dataValidation", "sqref"}, {"autoFilter", "ref"}, {"protectedRange", "sqref"},
    {"ignoredError", "sqref"},
};

void ShiftText(pugi::xml_node element, const CellShift& shift) {
  std::string list = ElementText(element);
  if (shift.ShiftAreaList(list)) SetElementText(element, list);
}

void RewriteText(pugi::xml_node element, std::string_view sheetName, const RefVisitor& visit) {
  const std::string text = ElementText(element);
  const std::string rewritten = RewriteFormulaRefs(text, sheetName, visit);
  if (rewritten != text) SetElementText(element, rewritten);
}

}  // namespace

void ShiftSheetRanges(WorksheetCells& sheet, const CellShift& shift, std::string_view sheetName,
                      const RefVisitor& visit) {
  const pugi::xml_node root = sheet.Root();
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = LocalName(child.name());
    if (name == "sheetData") continue;
    if (name == "extLst") {
      // Newer conditional formats and validations keep their ranges and formulas here.
      ForEachDescendant(child, "sqref", [&](pugi::xml_node e) { ShiftText(e, shift); });
      ForEachDescendant(child, "f", [&](pugi::xml_node e) { RewriteText(e, sheetName, visit); });
      continue;
    }
    const auto shiftAttributes = [&](pugi::xml_node element) {
      for (const RangeAttribute& range : kRangeAttributes) {
        if (LocalName(element.name()) != range.element) continue;
        pugi::xml_attribute attribute = element.attribute(range.attribute);
        std::string list = attribute.value();
        if (attribute && shift.ShiftAreaList(list)) attribute.set_value(list.c_str());
      }
    };
    shiftAttributes(child);
    for (const RangeAttribute& range : kRangeAttributes) {
      ForEachDescendant(child, range.element, shiftAttributes);
    }
    for (const char* formula : {"formula", "formula1", "formula2"}) {
      ForEachDescendant(child, formula, [&](pugi::xml_node e) { RewriteText(e, sheetName, visit); });
    }
  }
}

bool RewriteHyperlinkTargets(WorksheetCells& sheet, std::string_view sheetName, const RefVisitor& visit) {
  bool changed = false;
  ForEachChild(sheet.Root(), "hyperlinks", [&](pugi::xml_node hyperlinks) {
    ForEachChild(hyperlinks, "hyperlink", [&](pugi::xml_node hyperlink) {
      pugi::xml_attribute location = hyperlink.attribute("location");
      const std::string_view target = location.value();
      // A target written like a link into a file ("#Sheet1!C5") keeps its "#".
      const std::size_t start = target.starts_with('#') ? 1 : 0;
      const std::string rewritten =
          std::string(target.substr(0, start)) + RewriteFormulaRefs(target.substr(start), sheetName, visit);
      if (rewritten == target) return;
      location.set_value(rewritten.c_str());
      changed = true;
    });
  });
  return changed;
}

}  // namespace xlsx

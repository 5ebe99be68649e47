/*
 * Moves and checks the ranges a worksheet keeps outside its cells. The kRangeAttributes table
 * drives ForEachRangeAttribute, which visits each listed element holding the listed attribute
 * among the sheet's top-level elements and their descendants. ShiftSheetRanges rewrites the range
 * lists kept in extensions, then the formulas of conditional formats and validations, then every
 * range attribute. CheckSheetRangesFollow puts the same shift to copies of the values, so nothing
 * in the tree changes when it throws. RewriteHyperlinkTargets treats a link's in-workbook target
 * as a formula reference.
 */
#include "workbook/xlsx/SheetRanges.h"

#include <optional>
#include <string>

#include "workbook/InsertRefusals.h"
#include "workbook/Workbook.h"
#include "workbook/xlsx/AutoFilters.h"
#include "workbook/xlsx/CellShift.h"
#include "workbook/xlsx/WorksheetCells.h"
#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

namespace {

// One kind of range attribute: the element's local name, the attribute holding the range, and
// `what`, the words a refusal message uses for it.
struct RangeAttribute {
  std::string_view element;
  const char* attribute;
  bool list;  // a space-separated list of ranges, which can be split; else one range
  const char* what;
};

// Elements are matched by local name, so prefixed forms of these elements are found as well.
constexpr RangeAttribute kRangeAttributes[] = {
    {"mergeCell", "ref", false, "merged range"},
    {"hyperlink", "ref", false, "hyperlink"},
    {"conditionalFormatting", "sqref", true, "conditional format"},
    {"dataValidation", "sqref", true, "data validation"},
    {"autoFilter", "ref", false, "filter"},
    {"sortState", "ref", false, "sorted range"},
    {"sortCondition", "ref", false, "sort key"},
    {"protectedRange", "sqref", true, "protected range"},
    {"ignoredError", "sqref", true, "ignored error"},
};

// Calls fn(element, attribute, range) for every range attribute of the sheet outside its cells.
template <typename Fn>
void ForEachRangeAttribute(pugi::xml_node root, Fn&& fn) {
  // sheetData holds the cells, which move elsewhere, and extLst is walked by
  // ForEachExtensionRangeList, so neither is searched here.
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = LocalName(child.name());
    if (name == "sheetData" || name == "extLst") continue;
    const auto visit = [&](pugi::xml_node element) {
      for (const RangeAttribute& range : kRangeAttributes) {
        if (LocalName(element.name()) != range.element) continue;
        if (pugi::xml_attribute attribute = element.attribute(range.attribute)) fn(element, attribute, range);
      }
    };
    // The top-level element itself may carry a range (autoFilter does); the descendant walk finds
    // nested ones such as each mergeCell inside mergeCells.
    visit(child);
    for (const RangeAttribute& range : kRangeAttributes) ForEachDescendant(child, range.element, visit);
  }
}

// Only a Changed result is written back; an unchanged or Invalid list leaves the element's text as
// it was.
void ShiftText(pugi::xml_node element, const CellShift& shift) {
  std::string list = ElementText(element);
  if (shift.ShiftRangeList(list) == RefEdit::Changed) SetElementText(element, list);
}

// Calls fn(list) for the range lists the sheet's extensions keep (newer conditional formats
// and validations).
template <typename Fn>
void ForEachExtensionRangeList(pugi::xml_node root, Fn&& fn) {
  // Only sqref elements beneath the extLst children of the root are visited; their ranges are
  // element text, not attributes.
  ForEachChild(root, "extLst", [&](pugi::xml_node extensions) { ForEachDescendant(extensions, "sqref", fn); });
}

// For example "Inserting cells would push the merged range X1:Y2 past the last column of the
// sheet", with `what` from kRangeAttributes.
[[noreturn]] void RefusePushedOff(std::string_view what, std::string_view range) {
  throw EWorkbookError("Inserting cells would push the " + std::string(what) + " " + std::string(range) +
                       " past the last column of the sheet");
}

// The formula text is moved with the sheet's name; true only when the move produced different
// text, so untouched elements are not rewritten.
bool RewriteText(pugi::xml_node element, std::string_view sheetName, const FormulaMove& move) {
  const std::string text = ElementText(element);
  const std::string rewritten = move(text, sheetName);
  if (rewritten == text) return false;
  SetElementText(element, rewritten);
  return true;
}

}  // namespace

void ShiftSheetRanges(WorksheetCells& sheet, const CellShift& shift, std::string_view sheetName,
                      const FormulaMove& move) {
  const pugi::xml_node root = sheet.Root();
  // The extension lists go first, then the formulas, then the range attributes; each of the three
  // steps touches different nodes.
  ForEachExtensionRangeList(root, [&](pugi::xml_node e) { ShiftText(e, shift); });
  RewriteRangeFormulas(sheet, sheetName, move);
  ForEachRangeAttribute(root, [&](pugi::xml_node element, pugi::xml_attribute attribute, const RangeAttribute& range) {
    std::string value = attribute.value();
    // A list can be split by the shift, so it is shifted as text in place and written only when
    // changed.
    if (range.list) {
      if (shift.ShiftRangeList(value) == RefEdit::Changed) attribute.set_value(value.c_str());
      return;
    }
    // A value that does not parse as one range is left as it stands, as CheckSheetRangesFollow
    // skips it too.
    const std::optional<CellArea> before = ParseRangeName(value);
    CellArea area = before.value_or(CellArea{});
    if (!before || shift.ShiftRange(area) != RefEdit::Changed) return;
    attribute.set_value(RangeName(area).c_str());
    // The filter's per-column settings are renumbered from the area before and after the shift, so
    // both are passed.
    if (LocalName(element.name()) == "autoFilter") ShiftFilterColumns(element, *before, area, shift);
  });
}

// Inside extLst every f element counts as a formula; elsewhere only formula, formula1 and formula2
// elements under each top-level element.
void ForEachRangeFormula(const WorksheetCells& sheet, const std::function<void(pugi::xml_node)>& fn) {
  for (pugi::xml_node child = sheet.Root().first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = LocalName(child.name());
    if (name == "sheetData") continue;
    if (name == "extLst") {
      ForEachDescendant(child, "f", fn);
      continue;
    }
    for (const char* formula : {"formula", "formula1", "formula2"}) ForEachDescendant(child, formula, fn);
  }
}

FormulaPlace RangeFormulaPlace(pugi::xml_node formula, std::string_view sheetName) {
  // The climb starts at the formula element itself and stops at the nearest conditionalFormatting
  // or dataValidation ancestor, else runs out at the document.
  pugi::xml_node holder = formula;
  while (holder && LocalName(holder.name()) != "conditionalFormatting" && LocalName(holder.name()) != "dataValidation")
    holder = holder.parent();
  if (!holder) return {FormulaHolder::kOtherOnSheet, SheetQualifier(sheetName)};
  const bool validation = LocalName(holder.name()) == "dataValidation";
  // The newer kinds kept in extLst list their ranges in an element, the others in an attribute.
  const pugi::xml_attribute attribute = holder.attribute("sqref");
  // A missing sqref element gives an empty list, and an empty list gives an empty first range.
  const std::string list = attribute ? std::string(attribute.value()) : ElementText(ChildByLocalName(holder, "sqref"));
  const std::vector<std::string_view> items = RangeListItems(list);
  return {validation ? FormulaHolder::kValidation : FormulaHolder::kConditionalFormat,
          CellsOnSheet(sheetName, items.empty() ? std::string_view() : items.front())};
}

bool RewriteRangeFormulas(WorksheetCells& sheet, std::string_view sheetName, const FormulaMove& move) {
  bool changed = false;
  // The rewrite is written before `|| changed` so that it runs for every element even after one
  // has changed.
  ForEachRangeFormula(sheet, [&](pugi::xml_node e) { changed = RewriteText(e, sheetName, move) || changed; });
  return changed;
}

void CheckSheetRangesFollow(const WorksheetCells& sheet, const CellShift& shift) {
  // `list` is taken by value: the shift edits this copy, never the sheet.
  const auto checkList = [&](std::string_view what, std::string list) {
    if (shift.ShiftRangeList(list) == RefEdit::Invalid) RefusePushedOff(what, list);
  };
  ForEachExtensionRangeList(sheet.Root(), [&](pugi::xml_node e) {
    const bool validation = LocalName(e.parent().name()) == "dataValidation";
    checkList(validation ? "data validation" : "conditional format", ElementText(e));
  });
  ForEachRangeAttribute(sheet.Root(), [&](pugi::xml_node, pugi::xml_attribute attribute, const RangeAttribute& range) {
    // A list may be split by the shift, so only a push past the last column refuses it.
    if (range.list) return checkList(range.what, attribute.value());
    std::optional<CellArea> area = ParseRangeName(attribute.value());
    if (!area) return;
    // A cut range is checked before the push, so a range both cut and pushed is reported as cut.
    if (shift.Straddles(*area)) {
      throw EWorkbookError(RangeCutRefusal(range.what, RangeName(*area)));
    }
    if (shift.ShiftRange(*area) == RefEdit::Invalid) RefusePushedOff(range.what, RangeName(*area));
  });
}

// Only the location attribute of each hyperlink is considered; a link without one has an empty
// target, which rewrites to itself and is skipped.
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

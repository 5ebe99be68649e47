/*
 * Finds every chart part drawn on the given sheets and rewrites the cell references in its <f>
 * formulas through the visitor. RewrittenCharts follows each sheet's drawing relations, then each
 * drawing's chart relations, and parses each chart it finds. RewriteChart tells it whether any
 * formula changed, so only changed charts are written back and returned by part name.
 */
#include "workbook/xlsx/ChartRefs.h"

#include <set>

#include "workbook/xlsx/RelatedParts.h"
#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

namespace {

// Classic charts and the newer chart types keep their references in <f> elements.
constexpr const char* kChartRoles[] = {"chart", "chartEx"};

// A document whose root is not chartSpace is skipped and counts as unchanged.
bool RewriteChart(pugi::xml_document& chart, const RefVisitor& visit) {
  if (LocalName(chart.document_element().name()) != "chartSpace") return false;
  bool changed = false;
  ForEachDescendant(chart.document_element(), "f", [&](pugi::xml_node formula) {
    const std::string text = ElementText(formula);
    // A chart's references are always qualified by their sheet: it has no sheet of its own.
    const std::string rewritten = RewriteFormulaRefs(text, "", visit);
    // An unchanged formula is left alone, so a chart whose formulas all read the same is not
    // rewritten.
    if (rewritten == text) return;
    SetElementText(formula, rewritten);
    changed = true;
  });
  return changed;
}

}  // namespace

std::map<std::string, std::string> RewrittenCharts(ZipPackage& package, const std::vector<std::string>& sheetParts,
                                                   const RefVisitor& visit,
                                                   const std::map<std::string, std::string>& current) {
  std::map<std::string, std::string> changed;
  std::set<std::string> seen;
  for (const std::string& sheetPart : sheetParts) {
    for (const RelatedPart& drawing : RelatedParts(package, sheetPart, "drawing", current)) {
      for (const char* role : kChartRoles) {
        for (const RelatedPart& part : RelatedParts(package, drawing.name, role, current)) {
          // A chart that several drawings or roles reach is parsed and rewritten only once.
          if (!seen.insert(part.name).second) continue;
          pugi::xml_document chart;
          ParseXmlPart(chart, part.xml, part.name);
          if (RewriteChart(chart, visit)) changed[part.name] = WriteXmlPart(chart);
        }
      }
    }
  }
  return changed;
}

}  // namespace xlsx

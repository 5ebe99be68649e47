/*
 * Rewrites, reads and checks the formulas of a worksheet's cells. Plain formulas are moved one by
 * one. Shared formulas are gathered by their si index through CollectSharedGroups, and each
 * member's text is derived from its master's text by TranslateFormula, offset by the member's
 * distance from the master. A group whose members would change or move is split by Split into one
 * plain formula per cell. Array formulas and data tables are found by their t attribute and ref
 * range, listed when they span more than one cell and refused when a shift would cut them.
 */
#include "workbook/xlsx/SheetFormulas.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "workbook/InsertRefusals.h"
#include "workbook/Workbook.h"
#include "workbook/xlsx/CellShift.h"
#include "workbook/xlsx/WorksheetCells.h"
#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

namespace {

struct FormulaCell {
  int row = 0, col = 0;
  pugi::xml_node formula;
};

// The cells of one shared formula: the master holds the text and the range.
struct SharedGroup {
  // The first member in ForEachCell's order whose <f> has a ref; unset when no member carries one.
  std::optional<FormulaCell> master;
  std::string text;
  // Every member in visiting order, the master included; Split pairs them by index with the texts
  // it is given.
  std::vector<FormulaCell> cells;
};

bool IsShared(pugi::xml_node formula) {
  return std::string_view(formula.attribute("t").value()) == "shared";
}

std::map<std::string, SharedGroup> CollectSharedGroups(const WorksheetCells& sheet) {
  std::map<std::string, SharedGroup> groups;
  sheet.ForEachCell([&](int row, int col, pugi::xml_node cell) {
    const pugi::xml_node formula = ChildByLocalName(cell, "f");
    if (!formula || !IsShared(formula)) return;
    SharedGroup& group = groups[formula.attribute("si").value()];
    const FormulaCell member{row, col, formula};
    group.cells.push_back(member);
    // Only the first member with a ref becomes master; a later one with a ref stays an ordinary
    // member and takes its text from the first.
    if (!group.master && formula.attribute("ref")) {
      group.master = member;
      group.text = ElementText(formula);
    }
  });
  return groups;
}

// Needs group.master set. Example: master at row 2, col 3 and member at row 5, col 3 give offsets
// 3 and 0, so the master's text is translated down three rows.
std::string MemberText(const SharedGroup& group, const FormulaCell& member) {
  return TranslateFormula(group.text, member.row - group.master->row,
                          member.col - group.master->col);
}

// `texts` must hold one text per member, in the order of group.cells. Dropping t, ref and si turns
// every <f>, the master's too, into a plain formula with its own text.
void Split(const SharedGroup& group, const std::vector<std::string>& texts) {
  for (std::size_t k = 0; k < group.cells.size(); ++k) {
    pugi::xml_node formula = group.cells[k].formula;
    formula.remove_attribute("t");
    formula.remove_attribute("ref");
    formula.remove_attribute("si");
    SetElementText(formula, texts[k]);
  }
}

}  // namespace

bool RewriteWorksheetFormulas(WorksheetCells& sheet, std::string_view sheetName,
                              const FormulaMove& move, const CellShift* moving) {
  bool changed = false;
  sheet.ForEachCell([&](int, int, pugi::xml_node cell) {
    pugi::xml_node formula = ChildByLocalName(cell, "f");
    // Shared formulas are left to the group pass below, where each member's text is rebuilt from
    // its master.
    if (!formula || IsShared(formula)) return;
    const std::string text = ElementText(formula);
    // An empty text is not passed to `move`; its ref may still be shifted.
    if (!text.empty()) {
      const std::string rewritten = move(text, sheetName);
      if (rewritten != text) {
        SetElementText(formula, rewritten);
        changed = true;
      }
    }
    // The ref range of a plain formula follows the shift of the sheet's own cells.
    if (pugi::xml_attribute ref = formula.attribute("ref"); moving && ref) {
      std::string range = ref.value();
      if (moving->ShiftRangeList(range) == RefEdit::Changed) {
        ref.set_value(range.c_str());
        changed = true;
      }
    }
  });

  for (const auto& [index, group] : CollectSharedGroups(sheet)) {
    if (!group.master) continue;  // cells without their master formula are left alone
    bool split = false;
    std::vector<std::string> texts;
    texts.reserve(group.cells.size());
    for (const FormulaCell& member : group.cells) {
      // The text is rebuilt from the master first, so the comparison below tells whether `move`
      // changed what this cell reads.
      const std::string text = MemberText(group, member);
      texts.push_back(move(text, sheetName));
      // One member that changes or moves splits the whole group, since a shared formula states a
      // single pattern from its master.
      split = split || texts.back() != text || (moving && moving->MovesCell(member.row, member.col));
    }
    if (split) {
      Split(group, texts);
      changed = true;
    }
  }
  return changed;
}

void ForEachCellFormula(const WorksheetCells& sheet, const std::function<void(int row, int col, const std::string& text)>& fn) {
  const std::map<std::string, SharedGroup> groups = CollectSharedGroups(sheet);
  sheet.ForEachCell([&](int row, int col, pugi::xml_node cell) {
    const pugi::xml_node formula = ChildByLocalName(cell, "f");
    if (!formula) return;
    // Plain formulas and masters read their own text; members of a group without a master are
    // skipped and fn is not called for them.
    if (!IsShared(formula) || formula.attribute("ref")) return fn(row, col, ElementText(formula));
    const auto group = groups.find(formula.attribute("si").value());
    if (group != groups.end() && group->second.master) fn(row, col, MemberText(group->second, {row, col, formula}));
  });
}

namespace {

// Calls fn(range, kind) for every formula of the sheet that fills a range as one.
template <typename Fn>
void ForEachMultiCellFormula(const WorksheetCells& sheet, Fn&& fn) {
  sheet.ForEachCell([&](int, int, pugi::xml_node cell) {
    const pugi::xml_node formula = ChildByLocalName(cell, "f");
    const std::string_view type = formula.attribute("t").value();
    if (!formula || (type != "array" && type != "dataTable")) return;
    // A ref that does not parse as an area is skipped.
    const std::optional<CellArea> range = ParseAreaName(formula.attribute("ref").value());
    if (range) fn(*range, type == "array" ? "array formula" : "data table");
  });
}

}  // namespace

std::vector<MultiCellFormula> MultiCellFormulas(const WorksheetCells& sheet) {
  std::vector<MultiCellFormula> formulas;
  ForEachMultiCellFormula(sheet, [&](const CellArea& range, const char* kind) {
    // A range of one cell is left out, as one cell cannot be cut.
    if (range.row1 != range.row2 || range.col1 != range.col2) formulas.push_back({range, kind});
  });
  return formulas;
}

void CheckMultiCellFormulasFollow(const WorksheetCells& sheet, const CellShift& shift) {
  ForEachMultiCellFormula(sheet, [&](const CellArea& range, const char* kind) {
    // The throw ends the walk, so only the first cut range found is named.
    if (shift.Cuts(range)) {
      throw EWorkbookError(MultiCellFormulaCutRefusal(kind, AreaName(range)));
    }
  });
}

void SplitSharedFormulaAt(WorksheetCells& sheet, int row, int col) {
  const pugi::xml_node formula = ChildByLocalName(sheet.FindCell(row, col), "f");
  // Only a master, a shared <f> with a ref, is split; for any other cell the sheet is left as it
  // is.
  if (!formula || !IsShared(formula) || !formula.attribute("ref")) return;
  const std::map<std::string, SharedGroup> groups = CollectSharedGroups(sheet);
  const auto it = groups.find(formula.attribute("si").value());
  // The cell must be its group's chosen master; a later <f> with a ref in the same group does not
  // count.
  if (it == groups.end() || !it->second.master || it->second.master->formula != formula) return;
  std::vector<std::string> texts;
  // All texts are taken before Split removes the master's attributes; the master's own offset is
  // zero.
  for (const FormulaCell& member : it->second.cells) texts.push_back(MemberText(it->second, member));
  Split(it->second, texts);
}

}  // namespace xlsx

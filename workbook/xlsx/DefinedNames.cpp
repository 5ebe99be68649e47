#include "workbook/xlsx/DefinedNames.h"

#include <map>
#include <optional>
#include <set>

#include "platform/Text.h"
#include "workbook/InsertRefusals.h"
#include "workbook/Workbook.h"
#include "workbook/xlsx/CellShift.h"
#include "workbook/xlsx/WorksheetCells.h"
#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

namespace {

// `value` counted from 0 and brought into 0 .. limit-1, as the sheet's edges wrap.
int Wrap(long long value, int limit) { return static_cast<int>(((value % limit) + limit) % limit); }

// The stored position `stored` of a relative part, counted from `base` (both 1-based), and
// back: the position a part must store to reach `target` from `base`.
int Reach(int base, int stored, int limit) { return Wrap(1LL * base - 1 + stored - 1, limit) + 1; }
int StoredFor(int target, int base, int limit) { return Wrap(1LL * target - base, limit) + 1; }

// Calls fn(row, col) on every end of the reference: each is one coordinate of each axis.
template <typename Fn>
void ForEachEnd(FormulaRef& ref, Fn&& fn) {
  const bool rows = ref.kind != FormulaRef::Kind::Columns, cols = ref.kind != FormulaRef::Kind::Rows;
  fn(rows, ref.row1, ref.absRow1, cols, ref.col1, ref.absCol1);
  fn(rows, ref.row2, ref.absRow2, cols, ref.col2, ref.absCol2);
}

// The relative parts of `reached`, the cells a use at `from` reaches, that lie left of or
// above it, one bit for each axis of each end.
unsigned PartsReachingBack(FormulaRef reached, CellPos from) {
  unsigned parts = 0, bit = 1;
  ForEachEnd(reached, [&](bool rows, int& row, bool absRow, bool cols, int& col, bool absCol) {
    if (rows && !absRow && row < from.row) parts |= bit;
    if (cols && !absCol && col < from.col) parts |= bit << 1;
    bit <<= 2;
  });
  return parts;
}

}  // namespace

NameForUse NameTextForUse(std::string_view text, std::string_view userSheet, CellPos base, int movedCol,
                          std::string_view activeName, const CellShift& shift, const RefVisitor& visit) {
  NameForUse result;
  result.text = RewriteFormulaRefs(text, userSheet, [&](const RefTarget& target, FormulaRef& ref) {
    if (target.external || !target.unreadable.empty() || !IsRelative(ref)) return visit(target, ref);
    FormulaRef reached = ref;
    ForEachEnd(reached, [&](bool rows, int& row, bool absRow, bool cols, int& col, bool absCol) {
      if (rows && !absRow) row = Reach(base.row, row, kMaxRows);
      if (cols && !absCol) col = Reach(base.col, col, kMaxCols);
    });
    const unsigned backBefore = PartsReachingBack(reached, base);
    if (SameText(target.sheet, activeName) && shift.ShiftRef(reached) == RefEdit::Invalid) return RefEdit::Invalid;
    // A part that already reached back keeps doing so as it did; a new one is for the caller
    // to refuse.
    if (PartsReachingBack(reached, {base.row, movedCol}) & ~backBefore) result.reachesBack = true;
    ForEachEnd(reached, [&](bool rows, int& row, bool absRow, bool cols, int& col, bool absCol) {
      if (rows && !absRow) row = StoredFor(row, base.row, kMaxRows);
      if (cols && !absCol) col = StoredFor(col, movedCol, kMaxCols);
    });
    if (reached.row1 == ref.row1 && reached.col1 == ref.col1 && reached.row2 == ref.row2 && reached.col2 == ref.col2) {
      return RefEdit::Keep;
    }
    ref = reached;
    return RefEdit::Changed;
  });
  return result;
}

namespace {

struct DefinedName {
  pugi::xml_node node;
  std::string name;
  std::optional<std::size_t> tab;  // the sheet a local name belongs to
  std::string text;                // its lookups' positions already following the shift
};

// Cells of one sheet that each evaluate a name from where they stand. `fixed`: the name is
// evaluated from A1 of the sheet whatever moves (print areas and titles, filters).
struct NameUse {
  std::size_t tab;
  CellArea cells;
  bool fixed = false;
};

// Where the outcome of a name's text can change along one axis of its uses: the positions
// of the uses themselves, and those from which a relative part reaches across an edge.
struct AxisEdges {
  std::vector<int> relative;  // stored positions of the relative parts
  std::vector<int> targets;   // positions where what a reached cell does changes
  std::vector<int> bases;     // positions where what a using cell does changes
};

// The positions between lo and hi that together show every outcome: the first and last of
// each stretch without an edge.
std::vector<int> Samples(int lo, int hi, const AxisEdges& edges, int limit) {
  std::set<int> points{lo, hi};
  const auto add = [&](int at) {
    for (int point : {at - 1, at}) {
      if (point >= lo && point <= hi) points.insert(point);
    }
  };
  for (int at : edges.bases) add(at);
  for (int stored : edges.relative) {
    for (int at : edges.targets) add(Wrap(1LL * at - stored, limit) + 1);
  }
  return {points.begin(), points.end()};
}

class NameShift {
 public:
  NameShift(pugi::xml_node definedNames, const std::vector<std::string>& tabs, std::string_view activeName,
            const std::vector<NamedSheet>& sheets, const CellShift& shift, const FormulaMove& move)
      : FTabs(tabs), FActive(activeName), FSheets(sheets), FShift(shift), FVisit(move.refs) {
    ForEachChild(definedNames, "definedName", [&](pugi::xml_node node) {
      DefinedName name{node, node.attribute("name").value(), std::nullopt, ElementText(node)};
      const long long local = node.attribute("localSheetId").as_llong(-1);
      if (local >= 0 && static_cast<std::size_t>(local) < tabs.size()) name.tab = static_cast<std::size_t>(local);
      name.text = move.lookups.Follow(name.text, OwnSheet(name), false);
      FByName.emplace(LowerAscii(name.name), FNames.size());
      FNames.push_back(std::move(name));
    });
  }

  std::vector<std::pair<pugi::xml_node, std::string>> Run() {
    std::vector<bool> relative(FNames.size());
    bool any = false;
    for (std::size_t k = 0; k < FNames.size(); ++k) any = (relative[k] = HasRelativePart(FNames[k].text)) || any;
    if (any) CollectUses();
    std::vector<std::pair<pugi::xml_node, std::string>> changed;
    for (std::size_t k = 0; k < FNames.size(); ++k) {
      const DefinedName& name = FNames[k];
      const std::string text = relative[k] ? TextForAllUses(k) : RewriteFormulaRefs(name.text, OwnSheet(name), FVisit);
      if (text != ElementText(name.node)) changed.emplace_back(name.node, text);
    }
    return changed;
  }

 private:
  std::string_view OwnSheet(const DefinedName& name) const {
    return name.tab ? std::string_view(FTabs[*name.tab]) : std::string_view();
  }

  std::optional<std::size_t> TabOf(std::string_view sheet) const {
    for (std::size_t k = 0; k < FTabs.size(); ++k) {
      if (SameText(FTabs[k], sheet)) return k;
    }
    return std::nullopt;
  }

  static std::string Phrase(const DefinedName& name) {
    return FormulaPhrase({FormulaHolder::kDefinedName, name.name}, name.text);
  }

  static bool HasRelativePart(std::string_view text) {
    bool found = false;
    RewriteFormulaRefs(text, {}, [&](const RefTarget& target, FormulaRef& ref) {
      found = found || (!target.external && target.unreadable.empty() && IsRelative(ref));
      return RefEdit::Keep;
    });
    return found;
  }

  // The name a word of a formula on the sheet `from` means: the sheet's own name of that
  // spelling first, else the workbook's.
  std::optional<std::size_t> Resolve(std::string_view sheet, std::string_view word,
                                     std::optional<std::size_t> from) const {
    const std::optional<std::size_t> scope = sheet.empty() ? from : TabOf(sheet);
    const auto [first, last] = FByName.equal_range(LowerAscii(word));
    std::optional<std::size_t> global;
    for (auto it = first; it != last; ++it) {
      const std::optional<std::size_t> tab = FNames[it->second].tab;
      if (scope && tab == scope) return it->second;
      if (!tab && !global) global = it->second;
    }
    return global;
  }

  void AddUses(std::string_view formula, std::size_t tab, const std::vector<CellArea>& cells) {
    ForEachNameInFormula(formula, [&](std::string_view sheet, std::string_view word) {
      if (const auto k = Resolve(sheet, word, tab)) {
        for (const CellArea& area : cells) FUses[*k].push_back({tab, area, false});
      }
    });
  }

  void CollectUses() {
    FUses.assign(FNames.size(), {});
    FUsedBy.assign(FNames.size(), {});
    for (const NamedSheet& sheet : FSheets) {
      const std::optional<std::size_t> tab = TabOf(sheet.name);
      if (!tab) continue;
      // The cells of a shared formula other than its first hold no text: they use its names.
      std::map<std::string, std::string> shared;
      sheet.cells->ForEachCell([&](int, int, pugi::xml_node cell) {
        const pugi::xml_node formula = ChildByLocalName(cell, "f");
        if (formula && formula.attribute("ref") && std::string_view(formula.attribute("t").value()) == "shared") {
          shared[formula.attribute("si").value()] = ElementText(formula);
        }
      });
      sheet.cells->ForEachCell([&](int row, int col, pugi::xml_node cell) {
        const pugi::xml_node formula = ChildByLocalName(cell, "f");
        if (!formula) return;
        std::string text = ElementText(formula);
        if (text.empty()) text = shared[formula.attribute("si").value()];
        AddUses(text, *tab, {{row, col, row, col}});
      });
      // A conditional format or validation evaluates its formulas from each cell it covers.
      for (const char* kind : {"conditionalFormatting", "dataValidation"}) {
        ForEachDescendant(sheet.cells->Root(), kind, [&](pugi::xml_node ranged) {
          const pugi::xml_attribute attribute = ranged.attribute("sqref");
          const std::string list = attribute ? std::string(attribute.value()) : ElementText(ChildByLocalName(ranged, "sqref"));
          std::vector<CellArea> cells;
          for (const std::string_view item : RangeListItems(list)) {
            if (const auto area = ParseRangeName(item)) cells.push_back(*area);
          }
          for (const char* element : {"formula", "formula1", "formula2", "f"}) {
            ForEachDescendant(ranged, element, [&](pugi::xml_node f) { AddUses(ElementText(f), *tab, cells); });
          }
        });
      }
    }
    for (std::size_t m = 0; m < FNames.size(); ++m) {
      const DefinedName& user = FNames[m];
      // The workbook's own names (print area and titles, filters) are evaluated from A1.
      if (user.name.starts_with("_xlnm.")) {
        const std::size_t tab = user.tab.value_or(TabOf(FActive).value_or(0));
        FUses[m].push_back({tab, {1, 1, 1, 1}, true});
      }
      ForEachNameInFormula(user.text, [&](std::string_view sheet, std::string_view word) {
        if (const auto k = Resolve(sheet, word, user.tab); k && *k != m) FUsedBy[*k].push_back(m);
      });
    }
  }

  // Every use of the name, through the names that use it too.
  std::vector<NameUse> AllUses(std::size_t k) const {
    std::vector<NameUse> uses;
    std::set<std::size_t> seen{k};
    std::vector<std::size_t> pending{k};
    while (!pending.empty()) {
      const std::size_t name = pending.back();
      pending.pop_back();
      uses.insert(uses.end(), FUses[name].begin(), FUses[name].end());
      for (std::size_t user : FUsedBy[name]) {
        if (seen.insert(user).second) pending.push_back(user);
      }
    }
    return uses;
  }

  // The edges along rows and along columns where the name's text can change.
  std::pair<AxisEdges, AxisEdges> Edges(std::string_view text) const {
    AxisEdges rows{{}, {1, FShift.FirstRow(), FShift.LastRow() + 1, FShift.ReferencedLastRow() + 1},
                   {FShift.FirstRow(), FShift.LastRow() + 1}};
    AxisEdges cols{{}, {1, FShift.Col(), kMaxCols - FShift.Count() + 1}, {FShift.Col()}};
    RewriteFormulaRefs(text, {}, [&](const RefTarget&, FormulaRef& ref) {
      // A relative end crossing an absolute one turns the range round.
      ForEachEnd(ref, [&](bool hasRow, int& row, bool absRow, bool hasCol, int& col, bool absCol) {
        if (hasRow) (absRow ? rows.targets : rows.relative).push_back(row);
        if (hasCol) (absCol ? cols.targets : cols.relative).push_back(col);
      });
      return RefEdit::Keep;
    });
    return {rows, cols};
  }

  // The one text that serves every use of the name; a name nothing uses keeps its relative
  // parts. Raises EWorkbookError when the uses disagree.
  std::string TextForAllUses(std::size_t k) const {
    const DefinedName& name = FNames[k];
    const std::vector<NameUse> uses = AllUses(k);
    if (uses.empty()) {
      return RewriteFormulaRefs(name.text, OwnSheet(name), [&](const RefTarget& target, FormulaRef& ref) {
        return target.external || IsRelative(ref) ? RefEdit::Keep : FVisit(target, ref);
      });
    }
    const auto [rowEdges, colEdges] = Edges(name.text);
    std::optional<std::string> agreed;
    for (const NameUse& use : uses) {
      const std::string_view userSheet = name.tab ? OwnSheet(name) : std::string_view(FTabs[use.tab]);
      const bool onActive = SameText(FTabs[use.tab], FActive);
      for (int row : Samples(use.cells.row1, use.cells.row2, rowEdges, kMaxRows)) {
        for (int col : Samples(use.cells.col1, use.cells.col2, colEdges, kMaxCols)) {
          const bool moves = !use.fixed && onActive && FShift.MovesCell(row, col);
          const NameForUse forUse =
              NameTextForUse(name.text, userSheet, {row, col}, col + (moves ? FShift.Count() : 0), FActive, FShift, FVisit);
          if (!agreed) agreed = forUse.text;
          if (*agreed != forUse.text) throw EWorkbookError(RelativeNameRefusal(Phrase(name)));
          if (forUse.reachesBack) throw EWorkbookError(RelativeNameReachBackRefusal(Phrase(name)));
        }
      }
    }
    return *agreed;
  }

  const std::vector<std::string>& FTabs;
  std::string_view FActive;
  const std::vector<NamedSheet>& FSheets;
  const CellShift& FShift;
  const RefVisitor& FVisit;
  std::vector<DefinedName> FNames;
  std::multimap<std::string, std::size_t> FByName;  // positions in FNames by lower-case name
  std::vector<std::vector<NameUse>> FUses;
  std::vector<std::vector<std::size_t>> FUsedBy;  // by name: the names whose formulas use it
};

}  // namespace

std::vector<std::pair<pugi::xml_node, std::string>> ShiftedDefinedNames(
    pugi::xml_node definedNames, const std::vector<std::string>& tabs, std::string_view activeName,
    const std::vector<NamedSheet>& sheets, const CellShift& shift, const FormulaMove& move) {
  return NameShift(definedNames, tabs, activeName, sheets, shift, move).Run();
}

}  // namespace xlsx

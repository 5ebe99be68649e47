#include "workbook/xlsx/SheetColumns.h"

#include <cstring>
#include <optional>
#include <vector>

#include "workbook/xlsx/XmlParts.h"

namespace xlsx {
namespace {

struct ColumnRun {
  pugi::xml_node node;
  int first = 0, last = 0;
};

std::optional<ColumnRun> ReadRun(pugi::xml_node col) {
  const pugi::xml_attribute min = col.attribute("min"), max = col.attribute("max");
  if (!min || !max || min.as_int() < 1) return std::nullopt;
  return ColumnRun{col, min.as_int(), max.as_int()};
}

int OutlineLevel(pugi::xml_node col) { return col.attribute("outlineLevel").as_int(); }

// About what a copy of the element takes in the tree, and what new texts of its min and
// max take.
std::uint64_t CopySize(pugi::xml_node col) {
  constexpr std::uint64_t kPerText = 32;
  std::uint64_t size = 2 * kPerText + std::strlen(col.name());
  for (const pugi::xml_attribute attribute : col.attributes())
    size += kPerText + std::strlen(attribute.name()) + std::strlen(attribute.value());
  return size;
}

void SetAttribute(pugi::xml_node node, const char* name, int value) {
  pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) attribute = node.append_attribute(name);
  attribute.set_value(value);
}

// The inserted columns are shown, and take part in a group only as InsertedOutlineLevel says.
void MakeInserted(pugi::xml_node col, int rightLevel) {
  col.remove_attribute("hidden");
  col.remove_attribute("collapsed");
  const int level = InsertedOutlineLevel(OutlineLevel(col), rightLevel);
  if (level > 0) {
    SetAttribute(col, "outlineLevel", level);
  } else {
    col.remove_attribute("outlineLevel");
  }
}

}  // namespace

void MoveColumnRuns(pugi::xml_node root, const ColumnInsertAt& insert,
                    const std::function<void(std::uint64_t)>& charge) {
  std::vector<ColumnRun> runs;
  ForEachChild(root, "cols", [&](pugi::xml_node cols) {
    ForEachChild(cols, "col", [&](pugi::xml_node col) {
      if (const auto run = ReadRun(col)) runs.push_back(*run);
    });
  });
  int rightLevel = 0;  // of the column the insert pushes right, before it moves
  for (const ColumnRun& run : runs) {
    if (run.first <= insert.col && insert.col <= run.last) rightLevel = OutlineLevel(run.node);
  }

  // Charged whole before the first change, so that a sheet over its budget is left as it was.
  std::vector<std::vector<ColumnRunPiece>> moves;
  std::uint64_t growth = 0;
  for (const ColumnRun& run : runs) {
    moves.push_back(ShiftColumnRun(run.first, run.last, insert));
    const std::vector<ColumnRunPiece>& pieces = moves.back();
    if (!RunUnchanged(pieces)) growth += pieces.size() * CopySize(run.node);
  }
  charge(growth);

  for (std::size_t k = 0; k < runs.size(); ++k) {
    const pugi::xml_node run = runs[k].node;
    const std::vector<ColumnRunPiece>& pieces = moves[k];
    if (RunUnchanged(pieces)) continue;
    pugi::xml_node parent = run.parent();
    pugi::xml_node previous;
    for (const ColumnRunPiece& piece : pieces) {
      const pugi::xml_node node = previous ? parent.insert_copy_after(run, previous) : run;
      if (piece.piece != RunPiece::kKept) {
        SetAttribute(node, "min", piece.first);
        SetAttribute(node, "max", piece.last);
      }
      if (piece.piece == RunPiece::kInserted) MakeInserted(node, rightLevel);
      previous = node;
    }
    if (!pieces.empty()) continue;
    parent.remove_child(run);
    if (!ChildByLocalName(parent, "col")) root.remove_child(parent);
  }
}

}  // namespace xlsx

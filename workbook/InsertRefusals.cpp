#include "workbook/InsertRefusals.h"

#include <initializer_list>

namespace {

std::string Join(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

}  // namespace

std::string MultiCellFormulaCutRefusal(std::string_view kind, std::string_view range) {
  return Join({"Cannot insert cells through the ", kind, " in ", range,
               ": its cells are changed only together."});
}

std::string MultiCellFormulaWriteRefusal(std::string_view cell, std::string_view kind,
                                         std::string_view range) {
  return Join({"Cannot write into ", cell, ": it is part of the ", kind, " in ", range,
               ", whose cells are changed only together."});
}

std::string RangeCutRefusal(std::string_view what, std::string_view range) {
  return Join({"Cannot insert cells in part of the ", what, " ", range,
               ": only some of its rows would move."});
}

std::string PivotTableCutRefusal(std::string_view name, std::string_view range) {
  return Join({"Cannot insert cells through the pivot table \"", name, "\" (", range, ")."});
}

std::string UnreadableReferenceRefusal(std::string_view text) {
  return Join({"Cannot insert cells: the reference ", text,
               " names a different sheet at each end, so the cells it means cannot be told."});
}

std::string RelativeNameRefusal(std::string_view name) {
  return Join({"Cannot insert cells: the defined name \"", name,
               "\" counts its cells from each cell that uses it, and its uses would need different changes."});
}

std::string RelativeNameReachBackRefusal(std::string_view name) {
  return Join({"Cannot insert cells: the defined name \"", name,
               "\" has a relative reference that would have to reach left of or above the cells that use it, "
               "which not every spreadsheet program can read."});
}

std::string PivotSourceWidenRefusal(std::string_view what) {
  return Join({"Cannot insert cells inside ", what,
               ", which a pivot table reads: its fields are counted by their position"});
}

std::string PivotTableWriteRefusal(std::string_view cell, std::string_view name, std::string_view range) {
  return Join({"Cannot write into ", cell, ": it is part of the pivot table \"", name, "\" (", range,
               "), whose cells a spreadsheet program rebuilds from its source."});
}

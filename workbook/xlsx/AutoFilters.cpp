#include "workbook/xlsx/AutoFilters.h"

#include <algorithm>
#include <cstdlib>

#include "workbook/xlsx/CellShift.h"
#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

void ShiftFilterColumns(pugi::xml_node autoFilter, const CellArea& before, const CellArea& after,
                        const CellShift& shift) {
  const int first = std::min(before.col1, before.col2);
  const int width = std::abs(before.col2 - before.col1);
  if (std::min(after.col1, after.col2) != first || std::abs(after.col2 - after.col1) == width) return;
  const int inserted = shift.Col() - first;  // the position of the first new column
  ForEachChild(autoFilter, "filterColumn", [&](pugi::xml_node column) {
    pugi::xml_attribute id = column.attribute("colId");
    if (id && id.as_int() >= inserted) id.set_value(id.as_int() + shift.Count());
  });
}

}  // namespace xlsx

/*
 * Renumbers the filter buttons of an auto filter when an insertion of cells has widened the
 * filtered range. Their colId attributes count from 0 at the range's first column.
 */
#include "workbook/xlsx/AutoFilters.h"

#include "workbook/xlsx/CellShift.h"
#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

void ShiftFilterColumns(pugi::xml_node autoFilter, const CellArea& before, const CellArea& after,
                        const CellShift& shift) {
  // The ids are renumbered only when the left edge stayed put and the width grew. A range that
  // moved whole, or kept its width, keeps its ids.
  if (after.col1 != before.col1 || after.col2 - after.col1 == before.col2 - before.col1) return;
  // Example: a range from C with the insertion at E gives 2, so colIds 2 and up each move right by
  // Count().
  const int inserted = shift.Col() - before.col1;  // the position of the first new column
  ForEachChild(autoFilter, "filterColumn", [&](pugi::xml_node column) {
    pugi::xml_attribute id = column.attribute("colId");
    if (id && id.as_int() >= inserted) id.set_value(id.as_int() + shift.Count());
  });
}

}  // namespace xlsx

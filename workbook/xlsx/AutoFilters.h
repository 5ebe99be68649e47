#pragma once
// The filter buttons of a range (a sheet's auto filter or a table's) name their columns by
// position in the range: columns inserted inside the range move the ones right of them.

#include <pugixml.hpp>

namespace xlsx {

class CellShift;
struct CellArea;

// Renumbers the filter columns of `autoFilter` when the shift widened its range from
// `before` to `after` (both with their first corner top left).
void ShiftFilterColumns(pugi::xml_node autoFilter, const CellArea& before, const CellArea& after,
                        const CellShift& shift);

}  // namespace xlsx

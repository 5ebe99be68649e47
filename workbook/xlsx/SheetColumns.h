#pragma once
// The column properties of a worksheet (its <cols> elements: width, hidden, outline level
// and style of runs of columns) moved with an insert of whole columns.

#include <pugixml.hpp>

#include <cstdint>
#include <functional>

#include "workbook/ColumnRuns.h"

namespace xlsx {

// Moves and splits the <col> runs of every <cols> element of the worksheet `root` as
// ShiftColumnRun says; the inserted columns take the run of the column left of them, shown
// and not collapsed. A <cols> left without runs is removed. A run without a readable min
// and max is left as it is. `charge(bytes)` is called once, before the first change, with
// about what the tree grows by.
void MoveColumnRuns(pugi::xml_node root, const ColumnInsertAt& insert,
                    const std::function<void(std::uint64_t)>& charge);

}  // namespace xlsx

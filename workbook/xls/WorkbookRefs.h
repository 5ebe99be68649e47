#pragma once
// References to the changed sheet from the rest of the workbook: the formulas, conditional
// formats, validations and chart series of the other sheets, and the defined names.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/xls/ColumnInsert.h"

namespace xls {

// Moves the references to the changed sheet in the records of another substream (a sheet
// or chart sheet, embedded charts included), in place: a reference keeps its size, so the
// substream keeps its length. Returns whether anything changed. Raises EInsertRefused, naming
// the sheet, for a formula that cannot be read or moved.
bool MoveSubstreamRefs(std::string& substream, const RefMove& move, const std::string& sheetName);

// The same for the body of a NAME record, used by `users`: the relative parts of its
// references stay where every user moves as the cells they reach do, change where all
// users need the same change, and otherwise the insert is refused naming the name. It is
// refused too where a relative part would come to reach cells left of or above a user that
// it did not reach so before (an offset only Excel reads). Returns whether it changed.
bool MoveNameRefs(std::string& body, const RefMove& move, std::vector<UsingCells> users);

// The number of columns of the range an autofilter of the sheet with tab `tab` covers, when
// the NAME record's body is that filter's range (the built-in name _FilterDatabase of the
// sheet, one area).
std::optional<int> FilterColumns(std::string_view nameBody, std::size_t tab);

// The same for the body of a DCONREF record, the source range of a pivot cache, which names
// its sheet as the character 2 followed by the sheet's name. Raises EInsertRefused when the
// insert would widen the range.
bool MovePivotSource(std::string& body, const RefMove& move, const std::string& sheetName);

// The name a NAME record's body gives, built-in ones as .xlsx files spell them
// ("_xlnm.Print_Area").
std::string DefinedNameText(std::string_view body);

}  // namespace xls

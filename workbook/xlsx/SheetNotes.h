#pragma once
// The notes (cell comments) of the active sheet, moved with their cells: the comments part
// that attaches each note to its cell, the threaded comments of newer spreadsheet programs,
// and the note boxes of the legacy (VML) drawing.

#include <map>
#include <string>

namespace xlsx {

class CellShift;
class ZipPackage;

// The parts of the sheet's notes that the shift changes, rewritten, by part name (`current`
// holds the parts rewritten before, which are taken instead of the stored ones). A note the
// shift would push past the last column refuses the insertion, as a cell does, with
// EWorkbookError before anything changes; so does a comments or threaded comments part that
// is not well-formed, since its notes could not follow. A drawing part that is not
// well-formed (old files leave tags such as <br> open) is kept as it is: spreadsheet
// programs attach notes by the comments part and draw a box anew where none matches.
std::map<std::string, std::string> ShiftedNotes(ZipPackage& package, const std::string& sheetPart,
                                                const CellShift& shift,
                                                const std::map<std::string, std::string>& current);

}  // namespace xlsx

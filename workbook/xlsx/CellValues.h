#pragma once
// Reading a cell's value as text: shared strings, number formats and the cell types of a
// worksheet (see workbook/CellText.h for the rules).

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/Workbook.h"
#include "workbook/xlsx/MemoryBudget.h"
#include "workbook/xlsx/PlainCells.h"
#include "workbook/xlsx/XmlNamespaces.h"

namespace xlsx {

// The text of a plain or rich text element (<si>, <is>): its runs joined, phonetic guides
// left out, _xHHHH_ escapes decoded. Only text and run elements of the spreadsheet
// namespace count (see IsSpreadsheetElement; `outer` as there).
std::string RichText(pugi::xml_node element, const NamespaceDeclarations* outer = nullptr);

// The shared strings of a part, parsed in place in `xml`. The table and each text are
// charged to `budget` as they are made, for as long as the workbook holds them.
std::vector<std::string> ReadSharedStrings(std::string xml, const std::string& partName, MemoryBudget& budget);

// The number format of each cell style of a styles part.
class NumberFormats {
 public:
  NumberFormats() = default;
  // Parsed in place in `xml`; what the formats keep is charged to `budget` as it is made.
  NumberFormats(std::string xml, const std::string& partName, MemoryBudget& budget);
  // Moved, not copied: each style's format views the codes it holds.
  NumberFormats(NumberFormats&&) = default;
  NumberFormats& operator=(NumberFormats&&) = default;
  NumberFormats(const NumberFormats&) = delete;
  NumberFormats& operator=(const NumberFormats&) = delete;

  struct Format {
    int id = 0;
    std::string_view code;  // empty for a built-in format the part does not spell out
  };
  // A style index the part does not have reads as the General format.
  Format ForStyle(int styleIndex) const;

 private:
  std::map<int, std::string> FCodes;
  std::vector<Format> FStyleFormats;  // a cell style's format, its code in FCodes
};

struct CellReading {
  const std::vector<std::string>& sharedStrings;
  const NumberFormats& formats;
  bool date1904 = false;
  // The namespace declarations around a cell parsed alone (see IsSpreadsheetElement).
  const NamespaceDeclarations* outerNamespaces = nullptr;
};

// The value of a text cell (an inline string, a formula's cached text) keeps its spaces;
// the value of every other type is a token (a number, a string index, a Boolean, an error,
// a date), read without the XML white space around it. Raises EWorkbookError for a shared
// string index the table does not have.
std::string CellValueText(pugi::xml_node cell, const CellReading& reading);

// The cell at column `col` as stored (see StoredCell): a number as its token with its
// format, a shared string as the table's text; any other cell as its CellValueText.
StoredCell StoredCellOf(pugi::xml_node cell, int col, const CellReading& reading);
// The same for a cell read from the sheet's text (see PlainCells.h), into `stored`; false
// where the cell must be parsed to tell (a shared string index the table does not have, a
// type other than a number, a shared string or an inline text without escapes).
bool ReadStoredCell(const PlainCell& cell, int col, const CellReading& reading, StoredCell& stored);

}  // namespace xlsx

#pragma once
// Where the rows of a worksheet lie in its text, found by one pass over its markup without
// building a tree, so that a sheet can be read without holding a tree of every cell.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace xlsx {

struct TextSpan {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last character
};

struct SheetLayout {
  // Where the root's first sheetData element's start tag begins (its "<").
  std::size_t sheetDataTag = 0;
  // The content of the root's first sheetData element, between its tags (empty and placed
  // after the tag when the element closes itself).
  TextSpan sheetData;
  // Each row element of that content, from its "<" to the end of its closing tag.
  std::vector<TextSpan> rows;
  // How many elements the rows hold as children: at least as many as their cells.
  std::size_t rowChildren = 0;
};

// The layout of a well-formed worksheet text; none when the text is not one the scan can
// take apart safely (a document type declaration, an element other than a row in the sheet
// data, anything but spaces and line breaks between the rows, no sheetData, markup cut
// short): the caller then parses the whole text, which also reports what is wrong with it.
// The scan does not check the markup: what lies outside the sheet data and each row must
// still be parsed, and the parts agree with a whole parse only when each parses alone.
std::optional<SheetLayout> ScanSheetLayout(std::string_view xml);

}  // namespace xlsx

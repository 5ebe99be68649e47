#pragma once
// A cell of the plain shape writers give most numbers and shared strings,
// <c r="B2" s="1" t="s"><v>42</v></c>, and texts, <c r="D2" t="inlineStr"><is><t>Score</t></is></c>,
// read from the sheet's text without parsing it: a check that reads every cell of a sheet
// then parses only the cells of other shapes.

#include <optional>
#include <string_view>

namespace xlsx {

struct PlainCell {
  std::string_view type;   // the t attribute: "" when there is none
  std::string_view style;  // the s attribute: "" when there is none
  bool hasValue = false;
  bool isInline = false;   // the value is an inline text's, not a <v>
  std::string_view value;  // the <v> or <t> element's text, as it stands
};

// The cell whose text (from its "<" to the next cell's, or to its row's end tag) is `text`,
// when it has that shape: unprefixed <c> and <v> (or <is> with one <t>, which may keep its
// blanks with xml:space="preserve"), the attributes r, s and t only, each once and with no
// entity, blank or line break in its value, a value text with no markup, entity or carriage
// return, and nothing but blanks after it. nullopt for any other shape.
std::optional<PlainCell> ScanPlainCell(std::string_view text);

}  // namespace xlsx

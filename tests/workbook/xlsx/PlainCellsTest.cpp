// Cells read from a sheet's text without parsing it: the plain shapes give their pieces,
// and any other shape is left to the parser, which alone knows what it reads as.

#include "workbook/xlsx/PlainCells.h"

#include <gtest/gtest.h>

namespace {

using xlsx::PlainCell;
using xlsx::ScanPlainCell;

TEST(PlainCells, PlainShapesGiveTheirPieces) {
  struct Case {
    const char* text;
    const char* type;
    const char* style;
    bool hasValue;
    bool isInline;
    const char* value;
  };
  const Case cases[] = {
      {"<c r=\"A1\"><v>42</v></c>", "", "", true, false, "42"},
      {"<c r=\"B2\" s=\"3\" t=\"s\"><v>7</v></c>\n  ", "s", "3", true, false, "7"},
      {"<c r='C3'  t='n' s='12'><v> 1.5 </v></c>", "n", "12", true, false, " 1.5 "},
      {"<c r=\"D4\" s=\"1\"/>", "", "1", false, false, ""},
      {"<c r=\"E5\"></c>", "", "", false, false, ""},
      {"<c r=\"F6\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> Score: 4/5 </t></is></c>", "inlineStr", "", true,
       true, " Score: 4/5 "},
      {"<c r=\"G7\" t=\"inlineStr\"><is><t></t></is></c>", "inlineStr", "", true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<PlainCell> cell = ScanPlainCell(c.text);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->type, c.type);
    EXPECT_EQ(cell->style, c.style);
    EXPECT_EQ(cell->hasValue, c.hasValue);
    EXPECT_EQ(cell->isInline, c.isInline);
    EXPECT_EQ(cell->value, c.value);
  }
}

TEST(PlainCells, OtherShapesAreLeftToTheParser) {
  const char* const texts[] = {
      "<x:c r=\"A1\"><x:v>1</x:v></x:c>",                      // a prefix
      "<c r=\"A1\" xmlns=\"urn:other\"><v>1</v></c>",          // a namespace declared
      "<c r=\"A1\" cm=\"1\"><v>1</v></c>",                     // another attribute
      "<c r=\"A1\" s=\"1\" s=\"2\"><v>1</v></c>",              // an attribute twice
      "<c r=\"A1\" s = \"1\"><v>1</v></c>",                    // blanks around =
      "<c r=\"A1\"s=\"1\"><v>1</v></c>",                       // no blank between attributes
      "<c r=\"A1\" t=\"s \"><v>1</v></c>",                     // a blank in a value
      "<c r=\"A1\" t=\"&#115;\"><v>1</v></c>",                 // an entity in a value
      "<c r=\"A1\"><f>B1</f><v>1</v></c>",                     // a formula
      "<c r=\"A1\"><v>1&amp;2</v></c>",                        // an entity in the text
      "<c r=\"A1\"><v><![CDATA[1]]></v></c>",                  // a CDATA section
      "<c r=\"A1\"><v>1<!-- n --></v></c>",                    // a comment
      "<c r=\"A1\"><v>1\r\n</v></c>",                          // a carriage return
      "<c r=\"A1\" t=\"inlineStr\"><is><r><t>a</t></r></is></c>",  // rich text
      "<c r=\"A1\"><v>1</v><extLst/></c>",                     // more after the value
      "<c r=\"A1\"><v>1</v></c><c r=\"B1\"/>",                 // more after the cell
      "<c r=\"A1\"><v>1</v>",                                  // cut short
      "<cell r=\"A1\"/>",                                      // another element
  };
  for (const char* text : texts) EXPECT_FALSE(ScanPlainCell(text)) << text;
}

}  // namespace

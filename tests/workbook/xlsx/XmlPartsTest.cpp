// Writing a part back: a reader must get back the values the tree holds, though XML's
// end-of-line handling turns raw carriage returns into line feeds and the normalisation of
// attribute values turns tabs, carriage returns and line feeds into spaces.

#include "workbook/xlsx/XmlParts.h"

#include <gtest/gtest.h>

namespace {

std::string Written(const std::string& xml) {
  pugi::xml_document doc;
  xlsx::ParseXmlPart(doc, xml, "part.xml");
  return xlsx::WriteXmlPart(doc);
}

TEST(XmlParts, WrittenTextReadsBackAsTheTreeHeldIt) {
  const struct {
    const char* what;
    std::string xml, written;
  } cases[] = {
      {"text", "<t>a&#13;b&#13;&#10;c\r\nd</t>", "<t>a&#13;b&#13;\nc\nd</t>"},
      {"attribute", "<t a=\"x&#9;y&#13;z&#10;w\"/>", "<t a=\"x&#09;y&#13;z&#10;w\"/>"},
      {"a CDATA section beside one", "<t><![CDATA[<a>]]>&#13;</t>", "<t><![CDATA[<a>]]>&#13;</t>"},
      // Read as line feeds from the source already: no reference could stand there.
      {"processing instruction", "<?p a\rb?><t/>", "<?p a\nb?><t/>"},
      {"document type beside a text", "<!DOCTYPE t [\r\n]><t>&#13;</t>", "<!DOCTYPE t [\n]><t>&#13;</t>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Written(c.xml), c.written) << c.what;
}

TEST(XmlParts, ACarriageReturnGivenToACdataSectionIsWrittenAsText) {
  pugi::xml_document doc;
  doc.append_child("t").append_child(pugi::node_cdata).set_value("a\rb]]>c");
  EXPECT_EQ(xlsx::WriteXmlPart(doc), "<t>a&#13;b]]&gt;c</t>");
}

}  // namespace

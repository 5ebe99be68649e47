#include "workbook/xlsx/XmlParts.h"

#include <cstring>

#include "workbook/Workbook.h"

namespace xlsx {

namespace {

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, std::size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

struct CountingWriter : pugi::xml_writer {
  std::size_t size = 0;
  void write(const void*, std::size_t bytes) override { size += bytes; }
};

constexpr unsigned kParseOptions = pugi::parse_full | pugi::parse_ws_pcdata;
constexpr unsigned kWriteOptions = pugi::format_raw | pugi::format_no_declaration;

// A parsed part is written back as UTF-8, so its declaration must say so.
pugi::xml_parse_result Declared(pugi::xml_document& doc, const pugi::xml_parse_result& result) {
  if (!result) return result;
  for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_declaration) continue;
    if (pugi::xml_attribute encoding = node.attribute("encoding")) encoding.set_value("UTF-8");
  }
  return result;
}

pugi::xml_parse_result LoadXmlPart(pugi::xml_document& doc, const std::string& text) {
  return Declared(doc, doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_auto));
}

void CheckParsed(const pugi::xml_parse_result& result, const std::string& partName) {
  if (!result) {
    throw EWorkbookError("The workbook part " + partName + " is not valid XML (" +
                         result.description() + " at offset " + std::to_string(result.offset) +
                         ")");
  }
}

}  // namespace

void ParseXmlPart(pugi::xml_document& doc, const std::string& text, const std::string& partName) {
  CheckParsed(LoadXmlPart(doc, text), partName);
}

void ParseXmlPartInPlace(pugi::xml_document& doc, std::string& text, const std::string& partName) {
  CheckParsed(Declared(doc, doc.load_buffer_inplace(text.data(), text.size(), kParseOptions, pugi::encoding_auto)),
              partName);
}

bool TryParseXmlPart(pugi::xml_document& doc, const std::string& text) {
  return static_cast<bool>(LoadXmlPart(doc, text));
}

// Written twice, counting first: the text of a large sheet is then never copied while it
// grows, nor given room it does not use.
std::string WriteXmlPart(const pugi::xml_document& doc) {
  CountingWriter counter;
  doc.save(counter, "", kWriteOptions, pugi::encoding_utf8);
  StringWriter writer;
  writer.out.reserve(counter.size);
  doc.save(writer, "", kWriteOptions, pugi::encoding_utf8);
  return std::move(writer.out);
}

std::string_view LocalName(const char* qualifiedName) {
  const char* colon = std::strchr(qualifiedName, ':');
  return colon ? std::string_view(colon + 1) : std::string_view(qualifiedName);
}

std::string_view PrefixOf(const char* qualifiedName) {
  const char* colon = std::strchr(qualifiedName, ':');
  return colon ? std::string_view(qualifiedName, static_cast<std::size_t>(colon - qualifiedName) + 1)
               : std::string_view();
}

pugi::xml_node ChildByLocalName(pugi::xml_node parent, std::string_view localName) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && LocalName(child.name()) == localName) return child;
  }
  return {};
}

pugi::xml_attribute AttributeByLocalName(pugi::xml_node node, std::string_view localName) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    if (LocalName(a.name()) == localName) return a;
  }
  return {};
}

pugi::xml_attribute PrefixedAttribute(pugi::xml_node node, std::string_view localName) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    if (!PrefixOf(a.name()).empty() && PrefixOf(a.name()) != "xmlns:" &&
        LocalName(a.name()) == localName) {
      return a;
    }
  }
  return {};
}

std::string ElementText(pugi::xml_node element) {
  std::string text;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text += child.value();
    }
  }
  return text;
}

void SetElementText(pugi::xml_node element, const std::string& text) {
  for (pugi::xml_node child = element.first_child(); child;) {
    const pugi::xml_node next = child.next_sibling();
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      element.remove_child(child);
    }
    child = next;
  }
  element.append_child(pugi::node_pcdata).set_value(text.c_str());
}

}  // namespace xlsx

#include "workbook/xlsx/XmlParts.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "workbook/Workbook.h"

namespace xlsx {

namespace {

// A carriage return that a part's text carries raw comes back as a line feed: XML's
// end-of-line handling turns every raw one into a line feed before a reader sees the text.
// pugixml writes the ones of attribute values as references (with tabs and line feeds, which
// the normalisation of attribute values would turn into spaces), but those of text raw.
constexpr std::string_view kReturnReference = "&#13;";

// Counts what the text of a part takes, and the carriage returns it carries raw.
struct CountingWriter : pugi::xml_writer {
  std::size_t size = 0;
  std::size_t returns = 0;
  void write(const void* data, std::size_t bytes) override {
    size += bytes;
    const char* text = static_cast<const char*>(data);
    returns += static_cast<std::size_t>(std::count(text, text + bytes, '\r'));
  }
};

// Collects the text of a part, each raw carriage return written as a reference. The tree it
// is written from must hold carriage returns only in text (see KeepReturnsInTextOnly).
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, std::size_t size) override {
    std::string_view text(static_cast<const char*>(data), size);
    for (std::size_t cr; (cr = text.find('\r')) != std::string_view::npos; text.remove_prefix(cr + 1)) {
      out.append(text.substr(0, cr));
      out.append(kReturnReference);
    }
    out.append(text);
  }
};

// A node whose value no reference can stand in: a carriage return there must be written
// otherwise.
bool TakesNoReferences(pugi::xml_node node) {
  const pugi::xml_node_type type = node.type();
  return type == pugi::node_cdata || type == pugi::node_comment || type == pugi::node_pi ||
         type == pugi::node_doctype;
}

bool HoldsReturn(pugi::xml_node node) { return std::strchr(node.value(), '\r') != nullptr; }

// The value with the end-of-line handling of a reader applied: CR LF and a lone CR become LF.
std::string ReadersLineEnds(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t k = 0; k < value.size(); ++k) {
    if (value[k] != '\r') {
      out += value[k];
    } else if (k + 1 == value.size() || value[k + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

// Makes `doc` hold carriage returns in text only, so that each one can be written as a
// reference. A CDATA section becomes text of the same value. A comment, processing
// instruction or document type can only hold one that its part carried raw (the parser reads
// those without end-of-line handling, or with it for comments): every reader reads it as a
// line feed, which is then written.
void KeepReturnsInTextOnly(pugi::xml_document& doc) {
  std::vector<pugi::xml_node> mend;
  ForEachNode(doc, [&](pugi::xml_node node) {
    if (TakesNoReferences(node) && HoldsReturn(node)) mend.push_back(node);
  });
  for (pugi::xml_node node : mend) {
    if (node.type() == pugi::node_cdata) {
      node.parent().insert_child_before(pugi::node_pcdata, node).set_value(node.value());
      node.parent().remove_child(node);
    } else {
      node.set_value(ReadersLineEnds(node.value()).c_str());
    }
  }
}

// Whether `doc` holds a carriage return where no reference can stand in for it.
bool HoldsReturnOutsideText(const pugi::xml_document& doc) {
  bool found = false;
  ForEachNode(doc, [&](pugi::xml_node node) { found = found || (TakesNoReferences(node) && HoldsReturn(node)); });
  return found;
}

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
  // Memory that runs out is the workbook's size, never a fault of its text.
  if (result.status == pugi::status_out_of_memory) throw TooLargeForBudget(partName);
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
  const pugi::xml_parse_result result = LoadXmlPart(doc, text);
  if (result.status == pugi::status_out_of_memory) throw TooLargeForBudget("");
  return static_cast<bool>(result);
}

// Written twice, counting first: the text of a large sheet is then never copied while it
// grows, nor given room it does not use. A tree that holds a carriage return where no
// reference can stand in for it (rare: a part that carried one raw there, or a CDATA
// section given one) is written from a mended copy.
std::string WriteXmlPart(const pugi::xml_document& doc, HeldCharge* charge) {
  CountingWriter counter;
  doc.save(counter, "", kWriteOptions, pugi::encoding_utf8);
  pugi::xml_document mended;
  const pugi::xml_document* written = &doc;
  if (counter.returns > 0 && HoldsReturnOutsideText(doc)) {
    mended.reset(doc);
    KeepReturnsInTextOnly(mended);
    counter = CountingWriter();
    mended.save(counter, "", kWriteOptions, pugi::encoding_utf8);
    written = &mended;
  }
  StringWriter writer;
  const std::size_t size = counter.size + counter.returns * (kReturnReference.size() - 1);
  if (charge) charge->Add(size + 1);
  writer.out.reserve(size);
  written->save(writer, "", kWriteOptions, pugi::encoding_utf8);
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

std::uint64_t TextHeld(pugi::xml_node node) {
  std::uint64_t length = 0;
  ForEachNode(node, [&](pugi::xml_node child) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) length += std::strlen(child.value());
  });
  return length;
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

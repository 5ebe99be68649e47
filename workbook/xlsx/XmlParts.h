#pragma once
// Parsing and writing the XML parts of a workbook package with pugixml, and finding
// elements and attributes by their local name, whatever namespace prefix a writer chose.

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/xlsx/MemoryBudget.h"

namespace xlsx {

// Parses a part in memory, keeping everything a rewrite must give back (declaration,
// comments, whitespace-only text). Raises EWorkbookError naming the part when it is not
// well-formed.
void ParseXmlPart(pugi::xml_document& doc, const std::string& text, const std::string& partName);
// The same, parsing the text in place: the tree's names and values lie in `text`, which
// must outlive the document and is not the part's text any more.
void ParseXmlPartInPlace(pugi::xml_document& doc, std::string& text, const std::string& partName);
// The same for a part that may be left as it is when it is not well-formed: false then.
bool TryParseXmlPart(pugi::xml_document& doc, const std::string& text);

// The part as UTF-8 text, written without any reformatting, so that a reader gets back the
// tree's values: a carriage return of a text as a reference (XML's end-of-line handling
// would read a raw one as a line feed), as pugixml writes tabs, carriage returns and line
// feeds of attribute values.
// The text is charged to `charge`, when given, before it is made.
std::string WriteXmlPart(const pugi::xml_document& doc, HeldCharge* charge = nullptr);

// The name without its namespace prefix ("x:row" -> "row").
std::string_view LocalName(const char* qualifiedName);
// The prefix with its colon ("x:row" -> "x:"), "" for none.
std::string_view PrefixOf(const char* qualifiedName);

// The first child element of that local name, or an empty node.
pugi::xml_node ChildByLocalName(pugi::xml_node parent, std::string_view localName);
// The attribute of that local name (any prefix), or an empty attribute.
pugi::xml_attribute AttributeByLocalName(pugi::xml_node node, std::string_view localName);
// The attribute of that local name that carries a prefix (e.g. r:id, whatever the prefix).
pugi::xml_attribute PrefixedAttribute(pugi::xml_node node, std::string_view localName);

// Calls fn(child) for each child element of that local name, in document order.
template <typename Fn>
void ForEachChild(pugi::xml_node parent, std::string_view localName, Fn&& fn) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && LocalName(child.name()) == localName) fn(child);
  }
}

// Calls fn(node) for every node below `root` (elements, text, comments, ...), in document
// order. Iterative, so a deeply nested hostile part cannot exhaust the stack.
template <typename Fn>
void ForEachNode(pugi::xml_node root, Fn&& fn) {
  for (pugi::xml_node node = root.first_child(); node;) {
    fn(node);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    if (node == root) break;
    node = node.next_sibling();
  }
}

// Calls fn(element) for every element of that local name below `root`, in document order.
template <typename Fn>
void ForEachDescendant(pugi::xml_node root, std::string_view localName, Fn&& fn) {
  ForEachNode(root, [&](pugi::xml_node node) {
    if (node.type() == pugi::node_element && LocalName(node.name()) == localName) fn(node);
  });
}

// The length of the texts (text and CDATA) below `node`: what reading them copies.
std::uint64_t TextHeld(pugi::xml_node node);
// The text of an element: its text children joined.
std::string ElementText(pugi::xml_node element);
// Replaces the text of an element (its text children) by `text`.
void SetElementText(pugi::xml_node element, const std::string& text);

}  // namespace xlsx

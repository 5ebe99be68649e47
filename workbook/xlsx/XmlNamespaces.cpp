/*
 * Decides whether an element belongs to the spreadsheet main namespace (transitional or strict) by
 * resolving its prefix. It looks first through the xmlns attributes of the element and its
 * ancestors, then through the `outer` declarations around a piece parsed alone. A prefix declared
 * nowhere, or no namespace at all, counts as spreadsheet.
 */
#include "workbook/xlsx/XmlNamespaces.h"

#include <optional>

#include "workbook/xlsx/XmlParts.h"

namespace xlsx {

namespace {

constexpr std::string_view kTransitionalMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kStrictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// The prefix a namespace declaration declares ("" for the default namespace), or none when
// the attribute is no declaration.
std::optional<std::string_view> DeclaredPrefix(pugi::xml_attribute attribute) {
  const std::string_view name = attribute.name();
  if (name == "xmlns") return std::string_view();
  // "xmlns:" is six characters, so "xmlns:x" yields "x".
  if (name.starts_with("xmlns:")) return name.substr(6);
  return std::nullopt;
}

// Returns the first pair with that prefix; a prefix listed twice keeps its earlier URI.
std::optional<std::string_view> Lookup(const NamespaceDeclarations& declarations, std::string_view prefix) {
  for (const auto& [declared, uri] : declarations) {
    if (declared == prefix) return std::string_view(uri);
  }
  return std::nullopt;
}

// The namespace bound to `prefix` at `element`; none when nothing declares it. An empty
// URI undeclares the default namespace.
std::optional<std::string_view> ResolvePrefix(pugi::xml_node element, std::string_view prefix,
                                              const NamespaceDeclarations* outer) {
  // The xml prefix is bound by XML itself and needs no declaration.
  if (prefix == "xml") return kXmlNamespace;
  // Inner elements are searched first, so the nearest declaration wins; the walk stops at the
  // document node, whose type is not an element.
  for (pugi::xml_node node = element; node.type() == pugi::node_element; node = node.parent()) {
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
      // A non-declaration gives nullopt, which never equals the prefix, and the prefix "" matches
      // a plain xmlns attribute.
      if (DeclaredPrefix(attribute) == prefix) return std::string_view(attribute.value());
    }
  }
  if (outer) return Lookup(*outer, prefix);
  return std::nullopt;
}

}  // namespace

NamespaceDeclarations DeclarationsOf(pugi::xml_node element) {
  NamespaceDeclarations declarations;
  for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    if (const std::optional<std::string_view> prefix = DeclaredPrefix(attribute)) {
      declarations.emplace_back(*prefix, attribute.value());
    }
  }
  return declarations;
}

bool DeclaresNamespaces(pugi::xml_node element) {
  for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    if (DeclaredPrefix(attribute)) return true;
  }
  return false;
}

bool IsSpreadsheetNamespace(const std::optional<std::string_view>& uri) {
  // nullopt (declared nowhere) and "" (default namespace undeclared) both count as spreadsheet.
  return !uri || uri->empty() || *uri == kTransitionalMain || *uri == kStrictMain;
}

bool IsSpreadsheetElement(pugi::xml_node element, std::string_view localName, const NamespaceDeclarations* outer) {
  if (element.type() != pugi::node_element || LocalName(element.name()) != localName) return false;
  std::string_view prefix = PrefixOf(element.name());
  // PrefixOf keeps the colon, so "x:row" gives "x:" and then "x"; an unprefixed name stays "" and
  // resolves the default namespace.
  if (!prefix.empty()) prefix.remove_suffix(1);  // the colon
  return IsSpreadsheetNamespace(ResolvePrefix(element, prefix, outer));
}

bool UnprefixedIsSpreadsheet(const NamespaceDeclarations& outer) {
  // No element declares anything here, so only `outer` can bind the default namespace.
  return IsSpreadsheetNamespace(Lookup(outer, ""));
}

pugi::xml_node SpreadsheetChild(pugi::xml_node parent, std::string_view localName, const NamespaceDeclarations* outer) {
  // Non-element children fail IsSpreadsheetElement's type check, so only elements can match.
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (IsSpreadsheetElement(child, localName, outer)) return child;
  }
  return {};
}

}  // namespace xlsx

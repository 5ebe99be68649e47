#pragma once
// Which namespace an element of a part lies in, its prefix resolved through the namespace
// declarations in scope, for the elements whose namespace decides whether they count.

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xlsx {

// Namespace declarations as (prefix, URI) pairs; the default namespace has the empty prefix.
using NamespaceDeclarations = std::vector<std::pair<std::string, std::string>>;

// The declarations an element's own attributes make.
NamespaceDeclarations DeclarationsOf(pugi::xml_node element);
bool DeclaresNamespaces(pugi::xml_node element);

// Whether `element` has that local name and is not bound to a namespace other than the
// spreadsheet main namespace (transitional or strict): its prefix is resolved through the
// declarations of the element and its ancestors, then through `outer`, those that hold
// around a piece parsed alone. An element of no namespace, or of a prefix declared nowhere,
// counts, as readers of loosely written parts take it.
bool IsSpreadsheetElement(pugi::xml_node element, std::string_view localName,
                          const NamespaceDeclarations* outer = nullptr);

// Whether IsSpreadsheetElement takes an unprefixed element when neither it nor any element
// around it up to a piece parsed alone declares a namespace.
bool UnprefixedIsSpreadsheet(const NamespaceDeclarations& outer);

// The first child element that IsSpreadsheetElement takes, or an empty node.
pugi::xml_node SpreadsheetChild(pugi::xml_node parent, std::string_view localName,
                                const NamespaceDeclarations* outer = nullptr);

}  // namespace xlsx

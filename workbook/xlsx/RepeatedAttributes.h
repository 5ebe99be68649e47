#pragma once
// XML forbids an element to carry one attribute twice. pugixml reads such an element all
// the same, and readers then disagree on which of the two counts, so it is damage.

#include <pugixml.hpp>

namespace xlsx {

// The name of an attribute that `element` carries more than once, or nullptr.
const char* RepeatedAttribute(pugi::xml_node element);

}  // namespace xlsx

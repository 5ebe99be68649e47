#include "workbook/xlsx/RepeatedAttributes.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace xlsx {

namespace {

// Elements carry a handful of attributes: comparing each with those before it is cheapest
// then, and sorting keeps a hostile element with thousands of them fast.
constexpr int kPairwiseLimit = 16;

const char* RepeatedAmongMany(pugi::xml_node element) {
  std::vector<std::string_view> names;
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) names.push_back(a.name());
  std::sort(names.begin(), names.end());
  const auto repeated = std::adjacent_find(names.begin(), names.end());
  return repeated == names.end() ? nullptr : repeated->data();
}

}  // namespace

const char* RepeatedAttribute(pugi::xml_node element) {
  int count = 0;
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    if (++count > kPairwiseLimit) return RepeatedAmongMany(element);
    for (pugi::xml_attribute b = element.first_attribute(); b != a; b = b.next_attribute()) {
      if (std::strcmp(a.name(), b.name()) == 0) return a.name();
    }
  }
  return nullptr;
}

}  // namespace xlsx

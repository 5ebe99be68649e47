#pragma once
// Checks the shape of a text such as a timestamp: every '#' in `shape` stands for one
// ASCII digit, every other character for itself. (libstdc++ 12's <regex> trips a false
// -Wmaybe-uninitialized in optimised builds, and a shape says more than a pattern here.)

#include <string_view>

inline bool HasShape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == '#' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

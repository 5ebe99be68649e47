#include "workbook/xlsx/FormulaCalls.h"

#include <utility>

namespace xlsx {

namespace {

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// An open parenthesis or brace: a call's, or one that only groups (or holds an array).
struct Group {
  bool call = false;
  std::string_view name;
  std::size_t argStart = 0;
  std::vector<std::pair<std::size_t, std::size_t>> args;
};

// Past the quoted text that starts at `at` ("..." or '...', a doubled quote standing for one).
std::size_t SkipQuoted(std::string_view f, std::size_t at) {
  const char quote = f[at];
  for (std::size_t i = at + 1; i < f.size(); ++i) {
    if (f[i] != quote) continue;
    if (i + 1 < f.size() && f[i + 1] == quote) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return f.size();
}

// Past the brackets that open at `at`: a structured reference, whose "'" escapes the next
// character, or a workbook's index.
std::size_t SkipBrackets(std::string_view f, std::size_t at) {
  int depth = 0;
  for (std::size_t i = at; i < f.size(); ++i) {
    if (f[i] == '\'') {
      ++i;
    } else if (f[i] == '[') {
      ++depth;
    } else if (f[i] == ']' && --depth == 0) {
      return i + 1;
    }
  }
  return f.size();
}

}  // namespace

std::vector<FormulaCall> FormulaCalls(std::string_view f) {
  std::vector<FormulaCall> calls;
  std::vector<Group> open;
  std::size_t i = 0;
  while (i < f.size()) {
    const char c = f[i];
    if (c == '"' || c == '\'') {
      i = SkipQuoted(f, i);
      continue;
    }
    if (c == '[') {
      i = SkipBrackets(f, i);
      continue;
    }
    if (c == '(' || c == '{') {
      Group group;
      std::size_t start = i;
      while (c == '(' && start > 0 && IsNameChar(f[start - 1])) --start;
      group.call = start < i;
      group.name = f.substr(start, i - start);
      group.argStart = i + 1;
      open.push_back(std::move(group));
    } else if (c == ',' && !open.empty() && open.back().call) {
      open.back().args.emplace_back(open.back().argStart, i);
      open.back().argStart = i + 1;
    } else if ((c == ')' || c == '}') && !open.empty()) {
      Group group = std::move(open.back());
      open.pop_back();
      if (group.call && c == ')') {
        group.args.emplace_back(group.argStart, i);
        calls.push_back({group.name, std::move(group.args)});
      }
    }
    ++i;
  }
  return calls;
}

}  // namespace xlsx

#pragma once
// An ordered list of name=value entries, as a request keeps its headers and parameters.
// Names are compared with ASCII letters folded; a name never contains "=" (the text up to
// the first "=" is the name) and no entry has an empty value.

#include <string>
#include <utility>
#include <vector>

class TNameValueList {
 public:
  using TEntry = std::pair<std::string, std::string>;

  // Replaces the value of the first entry of that name in place, taking the name as given
  // now; appends a new entry when there is none. An empty value deletes the entry instead.
  void SetValue(const std::string& Name, const std::string& Value);

  const std::vector<TEntry>& Entries() const { return FEntries; }

 private:
  std::vector<TEntry> FEntries;
};

/*
 * Updates the list in place: the first entry whose name matches ignoring ASCII case is replaced
 * or, for an empty value, removed; otherwise the pair is appended.
 */
#include "rest/NameValueList.h"

#include <algorithm>

#include "platform/Text.h"

void TNameValueList::SetValue(const std::string& Name, const std::string& Value) {
  const auto found = std::find_if(FEntries.begin(), FEntries.end(),
                                  [&](const TEntry& entry) { return SameText(entry.first, Name); });
  if (Value.empty()) {
    if (found != FEntries.end()) FEntries.erase(found);
    return;
  }
  // A name holding "=" is stored as the text "Name=Value" would read back.
  const std::string text = Name + "=" + Value;
  // For Name "a=b" and Value "c" the text is "a=b=c", so the entry becomes ("a", "b=c").
  const std::size_t split = text.find('=');
  TEntry entry{text.substr(0, split), text.substr(split + 1)};
  if (found != FEntries.end()) {
    *found = std::move(entry);
  } else {
    FEntries.push_back(std::move(entry));
  }
}

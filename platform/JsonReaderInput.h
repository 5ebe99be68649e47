#pragma once
// Valid JSON that RapidJSON's reader refuses, made readable. The reader rejects an escaped
// lone surrogate ("\udc00") and a number beyond the range of a double (1e400), although
// both are valid JSON and one of them would make a whole reply unreadable. Before reading,
// such an escape becomes "\uFFFD" and such a number a "0" padded with blanks to its
// length, so nothing else in the text moves; the number's own text is kept, for the tree
// to hold as written.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class JsonReaderInput {
 public:
  explicit JsonReaderInput(std::string_view text);

  // The text to give the reader: the original one unless something had to change.
  std::string_view Text() const { return FChanged ? std::string_view(FRepaired) : FOriginal; }
  // The text as written of the document's number number `index` (0-based, in document
  // order) when it was replaced; nullptr for every number the reader takes as it stands.
  const std::string* ReplacedNumber(std::size_t index) const;

 private:
  std::size_t ScanString(std::size_t pos);
  std::size_t ScanNumber(std::size_t pos, std::size_t index);
  std::string& Repaired();

  std::string_view FOriginal;
  bool FChanged = false;
  std::string FRepaired;
  std::vector<std::pair<std::size_t, std::string>> FNumbers;  // by index, ascending
};

// JSON number grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
bool IsJsonNumberText(std::string_view text);

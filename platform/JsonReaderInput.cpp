#include "platform/JsonReaderInput.h"

#include <algorithm>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool StartsStringOrNumber(char c) { return c == '"' || c == '-' || IsDigit(c); }
bool MayStandInNumber(char c) {
  return IsDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Where the first character at or after `pos` that passes `test` stands, or the text's
// size. (A plain loop: find_first_of runs a search of the set for every character.)
template <class Test>
std::size_t FindFrom(std::string_view text, std::size_t pos, Test test) {
  while (pos < text.size() && !test(text[pos])) ++pos;
  return std::min(pos, text.size());
}

// The value of four hexadecimal digits at `pos`, or -1.
long Hex4(std::string_view text, std::size_t pos) {
  if (pos + 4 > text.size()) return -1;
  long value = 0;
  for (std::size_t i = pos; i < pos + 4; ++i) {
    const char c = text[i];
    const int digit = IsDigit(c) ? c - '0'
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                               : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool IsHighSurrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The code unit of a "\uXXXX" escape at `pos`, or -1 when none stands there.
long EscapedUnit(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || text.substr(pos, 2) != "\\u") return -1;
  return Hex4(text, pos + 2);
}

constexpr std::size_t kEscapeLength = 6;  // \uXXXX

// The reader refuses an integer part of more than 308 digits and a positive exponent above
// 308 (plus the count of fraction digits); this test errs on the safe side, since
// replacing a number the reader would take changes nothing.
bool BeyondReaderRange(std::string_view number) {
  constexpr std::size_t kLimit = 300;
  std::size_t i = number.starts_with('-') ? 1 : 0;
  const std::size_t integerStart = i;
  while (i < number.size() && IsDigit(number[i])) ++i;
  if (i - integerStart > kLimit) return true;
  while (i < number.size() && number[i] != 'e' && number[i] != 'E') ++i;
  if (i + 1 >= number.size() || number[i + 1] == '-') return false;
  std::size_t exponent = 0;
  for (++i; i < number.size(); ++i) {
    if (IsDigit(number[i])) exponent = std::min<std::size_t>(exponent * 10 + (number[i] - '0'), kLimit + 1);
  }
  return exponent > kLimit;
}

}  // namespace

JsonReaderInput::JsonReaderInput(std::string_view text) : FOriginal(text) {
  std::size_t numbers = 0;
  for (std::size_t pos = FindFrom(text, 0, StartsStringOrNumber); pos < text.size();
       pos = FindFrom(text, pos, StartsStringOrNumber)) {
    pos = text[pos] == '"' ? ScanString(pos + 1) : ScanNumber(pos, numbers++);
  }
}

const std::string* JsonReaderInput::ReplacedNumber(std::size_t index) const {
  const auto it = std::lower_bound(FNumbers.begin(), FNumbers.end(), index,
                                   [](const auto& entry, std::size_t i) { return entry.first < i; });
  return it != FNumbers.end() && it->first == index ? &it->second : nullptr;
}

// Steps over a string's content up to and past its closing quote, replacing each escaped
// surrogate that is not half of a pair.
std::size_t JsonReaderInput::ScanString(std::size_t pos) {
  const std::string_view text = FOriginal;
  const auto endsOrEscapes = [](char c) { return c == '"' || c == '\\'; };
  for (pos = FindFrom(text, pos, endsOrEscapes); pos < text.size();
       pos = FindFrom(text, pos, endsOrEscapes)) {
    if (text[pos] == '"') return pos + 1;
    const long unit = EscapedUnit(text, pos);
    if (unit < 0) {
      pos += 2;  // any other escape; a bad one is left for the reader to refuse
    } else if (IsHighSurrogate(unit) && IsLowSurrogate(EscapedUnit(text, pos + kEscapeLength))) {
      pos += 2 * kEscapeLength;
    } else {
      if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
        Repaired().replace(pos, kEscapeLength, "\\uFFFD");
      }
      pos += kEscapeLength;
    }
  }
  return text.size();
}

// Steps over the number that starts at `pos`, replacing it when the reader would refuse it.
std::size_t JsonReaderInput::ScanNumber(std::size_t pos, std::size_t index) {
  const std::string_view text = FOriginal;
  const std::size_t end = FindFrom(text, pos, [](char c) { return !MayStandInNumber(c); });
  const std::string_view number = text.substr(pos, end - pos);
  if (BeyondReaderRange(number) && IsJsonNumberText(number)) {
    std::string& repaired = Repaired();
    repaired[pos] = '0';
    std::fill(repaired.begin() + static_cast<std::ptrdiff_t>(pos) + 1,
              repaired.begin() + static_cast<std::ptrdiff_t>(end), ' ');
    FNumbers.emplace_back(index, std::string(number));
  }
  return end;
}

std::string& JsonReaderInput::Repaired() {
  if (!FChanged) {
    FRepaired.assign(FOriginal);
    FChanged = true;
  }
  return FRepaired;
}

bool IsJsonNumberText(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i > start;
  };
  if (i < text.size() && text[i] == '-') ++i;
  if (i < text.size() && text[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == text.size();
}

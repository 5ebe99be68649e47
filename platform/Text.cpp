/*
 * Decodes, checks, converts and measures UTF-8 text, and trims and compares it with only ASCII
 * letters folded. DecodeChecked is the one strict decoder. DecodeUtf8, IsValidUtf8 and
 * SanitizeUtf8 rest on it, and the UTF-16 conversion and counting functions go through DecodeUtf8,
 * so an invalid sequence becomes U+FFFD the same way everywhere. AppendUtf8 is the one encoder
 * back to bytes, and Utf16Units and the surrogate tests link code points to UTF-16 code units.
 */
#include "platform/Text.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The cast to unsigned keeps bytes 0x80 and above, which belong to multi-byte characters, from
// counting as blank; as a signed char they would be negative and pass the test.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A code point above U+FFFF takes a surrogate pair, so U+1F600 counts as 2 units.
std::size_t Utf16Units(char32_t codePoint) { return codePoint > 0xFFFF ? 2 : 1; }

// Decodes one character; `valid` tells a real U+FFFD from a replaced invalid sequence.
char32_t DecodeChecked(std::string_view utf8, std::size_t& pos, bool& valid) {
  valid = true;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  // Reading here needs pos < utf8.size(); no caller passes an index at the end.
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }

  // The allowed range of the second byte depends on the lead byte: this refuses overlong
  // forms, surrogates and values above U+10FFFF.
  std::size_t length = 0;
  // Only the first continuation byte gets a narrowed range: E0 80 80 (an overlong U+0000) fails
  // low = 0xA0, ED A0 80 (U+D800) fails high = 0x9F, and F4 90 80 80 fails high = 0x8F.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // C0, C1, F5 to FF and a stray continuation byte each give U+FFFD and use up exactly one byte.
    ++pos;
    valid = false;
    return kReplacement;
  }

  std::size_t next = pos + 1;
  // The loop stops at the first bad byte without consuming it, so that byte is decoded again as
  // the next character. E2 82 41 gives U+FFFD for E2 82, then 'A'.
  for (std::size_t i = 1; i < length; ++i, ++next) {
    if (next >= utf8.size()) break;
    const unsigned char c = byte(next);
    const bool inRange = (i == 1) ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
    if (!inRange) break;
    value = (value << 6) | (c & 0x3F);
  }
  // pos always moves at least one byte, even when the sequence is cut short.
  valid = next - pos == length;
  pos = next;
  return valid ? value : kReplacement;
}

}  // namespace

std::string Trim(std::string_view text) {
  // Every byte of a multi-byte UTF-8 sequence is above 0x7F, so a byte test is exact.
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = FoldAscii(c);
  return lower;
}

char32_t DecodeUtf8(std::string_view utf8, std::size_t& pos) {
  bool valid = true;
  return DecodeChecked(utf8, pos, valid);
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  const auto put = [&](std::uint32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (codePoint < 0x80) {
    // put keeps only the low eight bits of each value.
    put(codePoint);
  } else if (codePoint < 0x800) {
    put(0xC0 | (codePoint >> 6));
    put(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    put(0xE0 | (codePoint >> 12));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  } else {
    put(0xF0 | (codePoint >> 18));
    put(0x80 | ((codePoint >> 12) & 0x3F));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  }
}

bool IsValidUtf8(std::string_view bytes) {
  std::size_t pos = 0;
  bool valid = true;
  while (valid && pos < bytes.size()) DecodeChecked(bytes, pos, valid);
  return valid;
}

std::string SanitizeUtf8(std::string_view bytes) {
  std::string clean;
  // This is a starting size only: each invalid byte becomes the three bytes of U+FFFD, so the
  // output can grow larger than the input.
  clean.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) AppendUtf8(clean, DecodeUtf8(bytes, pos));
  return clean;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string units;
  units.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t c = DecodeUtf8(utf8, pos);
    if (c > 0xFFFF) {
      // For U+1F600, 0x1F600 - 0x10000 = 0xF600; 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 &
      // 0x3FF = 0x200 gives DE00.
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  return units;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string utf8;
  utf8.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char32_t unit = utf16[i];
    // A high surrogate joins only with a low one right after it; D83D DE00 becomes U+1F600 again.
    if (IsHighSurrogate(unit) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
      AppendUtf8(utf8, 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(utf8, kReplacement);
    } else {
      AppendUtf8(utf8, unit);
    }
  }
  return utf8;
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) units += Utf16Units(DecodeUtf8(utf8, pos));
  return units;
}

std::string Utf16Prefix(std::string_view utf8, std::size_t maxUnits) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t next = pos;
    units += Utf16Units(DecodeUtf8(utf8, next));
    // The limit is checked before pos moves, so a character that would pass maxUnits is left out
    // whole. For "a" followed by U+1F600 with maxUnits 2, the count reaches 3 and the result is
    // "a".
    if (units > maxUnits) break;
    pos = next;
  }
  return std::string(utf8.substr(0, pos));
}

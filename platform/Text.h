#pragma once
// Text helpers shared by every layer. Text is UTF-8 in std::string; where the program
// counts characters it counts UTF-16 code units, and a cut never splits a character.

#include <cstddef>
#include <string>
#include <string_view>

// Removes every character from U+0000 to U+0020 at both ends.
std::string Trim(std::string_view text);
// Compares with the ASCII letters folded and every other character exact.
bool SameText(std::string_view a, std::string_view b);
std::string LowerAscii(std::string_view text);

// Decodes the character that starts at `pos` (which must be < utf8.size()) and moves `pos`
// past it. An invalid sequence gives U+FFFD and moves past its longest valid start (at
// least one byte), so a loop over a text always ends.
char32_t DecodeUtf8(std::string_view utf8, std::size_t& pos);
// Appends `codePoint` (at most U+10FFFF, not a surrogate) in UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

bool IsValidUtf8(std::string_view bytes);
// Replaces every invalid sequence by U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);

std::u16string Utf8ToUtf16(std::string_view utf8);  // input must be valid UTF-8
std::string Utf16ToUtf8(std::u16string_view utf16); // lone surrogates become U+FFFD

std::size_t Utf16Length(std::string_view utf8);
// The longest prefix of at most `maxUnits` UTF-16 code units that ends on a character
// boundary (a character outside the BMP is never cut in two).
std::string Utf16Prefix(std::string_view utf8, std::size_t maxUnits);

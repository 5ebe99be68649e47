#pragma once
// Character set conversion through iconv. An unknown charset name raises EEncodingError.

#include <optional>
#include <string>
#include <string_view>

// What decoding does with bytes that are not valid in the charset.
enum class InvalidInput {
  Raise,    // EEncodingError: for files, where a wrong guess must not pass unnoticed
  Replace,  // each undecodable sequence becomes U+FFFD: for text that must be shown anyway
};

// Decodes `bytes` written in `charset` to UTF-8. The result is always valid UTF-8: a value
// the charset gives that is no Unicode character (above U+10FFFF, or a surrogate) becomes
// U+FFFD whatever `invalid` says.
std::string DecodeToUtf8(std::string_view bytes, const std::string& charset,
                         InvalidInput invalid = InvalidInput::Raise);
// The same (invalid input raising) for a text that may hold no more than `maxBytes` once
// decoded: none when it would hold more. Decodes twice, counting first, so the text is given
// exactly its room and a text past the limit takes none.
std::optional<std::string> DecodeToUtf8Within(std::string_view bytes, const std::string& charset,
                                              std::size_t maxBytes);
// Encodes UTF-8 text into `charset`; characters the charset lacks become "?".
std::string EncodeFromUtf8(std::string_view utf8, const std::string& charset);

// "UTF-8" or "UTF8", in any letter case.
bool IsUtf8Charset(std::string_view charset);
// Whether iconv can convert between `charset` and UTF-8.
bool IsKnownCharset(const std::string& charset);

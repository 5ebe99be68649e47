#pragma once
// Character set conversion through iconv. An unknown charset name raises EEncodingError.

#include <string>
#include <string_view>

// Decodes `bytes` written in `charset` to UTF-8; invalid input raises EEncodingError.
std::string DecodeToUtf8(std::string_view bytes, const std::string& charset);
// Encodes UTF-8 text into `charset`; characters the charset lacks become "?".
std::string EncodeFromUtf8(std::string_view utf8, const std::string& charset);
// The charset of legacy (non-Unicode) text files: the locale's charset, or Windows-1252
// when the locale is UTF-8 or plain ASCII.
std::string LegacyCodePage();

#include "platform/Encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>

#include "platform/Exception.h"
#include "platform/Text.h"

namespace {

struct IconvCloser {
  void operator()(std::remove_pointer_t<iconv_t>* cd) const noexcept { iconv_close(cd); }
};
using Converter = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// `charset` is the caller's side of the conversion, the name its errors give.
Converter OpenConverter(const std::string& to, const std::string& from, const std::string& charset) {
  // iconv takes an empty name for "the locale's charset", which is never what a caller means.
  if (charset.empty()) throw EEncodingError("Unknown charset: " + charset);
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (errno == EINVAL) throw EEncodingError("Unknown charset: " + charset);
    throw EEncodingError("Cannot convert " + from + " to " + to + ": " +
                         std::generic_category().message(errno));
  }
  return Converter(cd);
}

// Runs iconv over the input (or, with `in` null, writes what ends a stateful encoding),
// handing everything it produces to `emit` in pieces. Returns 0 when all the input is
// converted, else the errno with which iconv stopped; `in` and `inLeft` then point at the
// refused sequence.
template <typename Emit>
int Convert(iconv_t cd, char** in, std::size_t* inLeft, Emit emit) {
  // A multiple of four, so that UCS-4 output always comes in whole characters.
  char buffer[4096];
  for (;;) {
    char* outNext = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = iconv(cd, in, inLeft, &outNext, &outLeft);
    const int error = errno;
    emit(buffer, static_cast<std::size_t>(outNext - buffer));
    if (result != static_cast<std::size_t>(-1)) return 0;
    if (error != E2BIG) return error;
  }
}

constexpr char32_t kReplacement = 0xFFFD;

// Decoding goes through UCS-4, which iconv fills with whatever value a charset gives (up
// to 0x7FFFFFFF): only real characters are written on, everything else as U+FFFD.
constexpr const char* kDecodeTarget = "UCS-4LE";

// Hands each character of UCS-4 units to `sink`: a value that is no character (above
// U+10FFFF, or a surrogate) as U+FFFD.
template <typename Sink>
void ForEachUcs4Character(const char* units, std::size_t size, Sink& sink) {
  for (std::size_t i = 0; i + 4 <= size; i += 4) {
    const auto byte = [&](std::size_t k) { return char32_t{static_cast<unsigned char>(units[i + k])}; };
    const char32_t value = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    const bool character = value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
    sink(character ? value : kReplacement);
  }
}

// How many bytes one code unit of `charset` takes: a refused unit is stepped over whole,
// so that the rest of a UTF-16 or UTF-32 text stays in step.
std::size_t CodeUnitBytes(std::string_view charset) {
  std::string name;
  for (char c : charset) {
    if (c != '-' && c != '_') name += c;
  }
  name = LowerAscii(name);
  if (name.starts_with("utf16") || name.starts_with("ucs2")) return 2;
  if (name.starts_with("utf32") || name.starts_with("ucs4")) return 4;
  return 1;
}

[[noreturn]] void RaiseUndecodable(const std::string& charset, int error, std::size_t offset) {
  if (error == EINVAL) {
    throw EEncodingError("Incomplete " + charset + " character at byte " + std::to_string(offset));
  }
  if (error == EILSEQ) {
    throw EEncodingError("Invalid " + charset + " text at byte " + std::to_string(offset));
  }
  throw EEncodingError("Cannot decode " + charset + " text: " +
                       std::generic_category().message(error));
}

// The length of the UTF-8 character at `text` as far as it is well formed: a stray or cut
// byte counts as one character of its own.
std::size_t Utf8CharLength(const char* text, std::size_t left) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::size_t length = 1;
  while (length < expected && length < left &&
         (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

// iconv reads the byte-order mark of a "UTF-16" or "UTF-32" text and drops it; the mark
// is part of the text here, so those names are resolved to the byte order the mark (or
// its absence: big-endian) gives, which keeps the mark as U+FEFF.
std::string ExplicitByteOrder(std::string_view bytes, const std::string& charset) {
  const auto startsWith = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  if (SameText(charset, "UTF-16") || SameText(charset, "UTF16")) {
    return startsWith("\xFF\xFE") ? "UTF-16LE" : "UTF-16BE";
  }
  if (SameText(charset, "UTF-32") || SameText(charset, "UTF32")) {
    return startsWith(std::string_view("\xFF\xFE\0\0", 4)) ? "UTF-32LE" : "UTF-32BE";
  }
  return charset;
}

// Decodes `bytes`, handing each character to `sink`.
template <typename Sink>
void Decode(std::string_view bytes, const std::string& charset, InvalidInput invalid, Sink& sink) {
  const std::string source = ExplicitByteOrder(bytes, charset);
  Converter cd = OpenConverter(kDecodeTarget, source, charset);
  if (bytes.empty()) return;
  const auto emit = [&sink](const char* units, std::size_t size) { ForEachUcs4Character(units, size, sink); };
  char* in = const_cast<char*>(bytes.data());  // iconv never writes through it
  std::size_t inLeft = bytes.size();
  for (;;) {
    const int error = Convert(cd.get(), &in, &inLeft, emit);
    if (error == 0) break;
    if (invalid == InvalidInput::Raise || (error != EILSEQ && error != EINVAL)) {
      RaiseUndecodable(charset, error, bytes.size() - inLeft);
    }
    sink(kReplacement);
    // A cut character at the end (EINVAL) takes the rest of the input with it.
    const std::size_t skipped = error == EINVAL ? inLeft : std::min(CodeUnitBytes(source), inLeft);
    in += skipped;
    inLeft -= skipped;
    if (inLeft == 0) break;
  }
  if (const int error = Convert(cd.get(), nullptr, nullptr, emit); error != 0) {
    RaiseUndecodable(charset, error, bytes.size());
  }
}

std::size_t Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Ends a counting pass that passes its limit.
struct PastLimit {};

}  // namespace

std::string DecodeToUtf8(std::string_view bytes, const std::string& charset,
                         InvalidInput invalid) {
  // Every "utf-8" reply is decoded by the one UTF-8 decoder, whatever the name's spelling.
  if (invalid == InvalidInput::Replace && IsUtf8Charset(charset)) return SanitizeUtf8(bytes);
  std::string out;
  const auto append = [&out](char32_t c) { AppendUtf8(out, c); };
  Decode(bytes, charset, invalid, append);
  return out;
}

std::optional<std::string> DecodeToUtf8Within(std::string_view bytes, const std::string& charset,
                                              std::size_t maxBytes) {
  std::size_t size = 0;
  const auto count = [&size, maxBytes](char32_t c) {
    size += Utf8Length(c);
    if (size > maxBytes) throw PastLimit();
  };
  try {
    Decode(bytes, charset, InvalidInput::Raise, count);
  } catch (const PastLimit&) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(size);
  const auto append = [&out](char32_t c) { AppendUtf8(out, c); };
  Decode(bytes, charset, InvalidInput::Raise, append);
  return out;
}

std::string EncodeFromUtf8(std::string_view utf8, const std::string& charset) {
  Converter cd = OpenConverter(charset, "UTF-8", charset);
  std::string out;
  const auto emit = [&out](const char* bytes, std::size_t size) { out.append(bytes, size); };
  if (utf8.empty()) return out;
  char* in = const_cast<char*>(utf8.data());  // iconv never writes through it
  std::size_t inLeft = utf8.size();
  for (;;) {
    const int error = Convert(cd.get(), &in, &inLeft, emit);
    if (error == 0) break;
    if (error != EILSEQ && error != EINVAL) {
      throw EEncodingError("Cannot encode text as " + charset + ": " +
                           std::generic_category().message(error));
    }
    // The character at `in` has no place in the charset (or is no UTF-8 at all): a "?"
    // stands for it. It goes through the same converter, so a stateful encoding first
    // shifts back to the mode that holds it.
    char question[] = "?";
    char* questionNext = question;
    std::size_t questionLeft = 1;
    if (Convert(cd.get(), &questionNext, &questionLeft, emit) != 0) {
      throw EEncodingError("Charset " + charset + " has no \"?\" for missing characters");
    }
    const std::size_t skipped = Utf8CharLength(in, inLeft);
    in += skipped;
    inLeft -= skipped;
    if (inLeft == 0) break;
  }
  if (Convert(cd.get(), nullptr, nullptr, emit) != 0) {
    throw EEncodingError("Cannot end text in " + charset);
  }
  return out;
}

bool IsUtf8Charset(std::string_view charset) {
  return SameText(charset, "UTF-8") || SameText(charset, "UTF8");
}

bool IsKnownCharset(const std::string& charset) {
  if (charset.empty()) return false;
  iconv_t cd = iconv_open(charset.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

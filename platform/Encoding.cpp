#include "platform/Encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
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

// `charset` is the caller's side of the conversion; the other side is always UTF-8.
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
// appending everything it produces to `out`. Returns 0 when all the input is converted,
// else the errno with which iconv stopped; `in` and `inLeft` then point at the refused
// sequence.
int Convert(iconv_t cd, char** in, std::size_t* inLeft, std::string& out) {
  char buffer[4096];
  for (;;) {
    char* outNext = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = iconv(cd, in, inLeft, &outNext, &outLeft);
    const int error = errno;
    out.append(buffer, static_cast<std::size_t>(outNext - buffer));
    if (result != static_cast<std::size_t>(-1)) return 0;
    if (error != E2BIG) return error;
  }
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

bool NamesUtf8(std::string_view charset) {
  std::string folded;
  for (char c : charset) {
    if (c != '-' && c != '_') folded += c;
  }
  return SameText(folded, "utf8");
}

bool IconvKnows(const std::string& charset) {
  iconv_t cd = iconv_open(charset.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

// The locale that governs character types, looked up the way setlocale(LC_CTYPE, "") does:
// LC_ALL, then LC_CTYPE, then LANG; a variable that is set but empty counts as unset.
std::string CharacterLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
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

}  // namespace

std::string DecodeToUtf8(std::string_view bytes, const std::string& charset) {
  Converter cd = OpenConverter("UTF-8", ExplicitByteOrder(bytes, charset), charset);
  std::string out;
  if (bytes.empty()) return out;
  char* in = const_cast<char*>(bytes.data());  // iconv never writes through it
  std::size_t inLeft = bytes.size();
  int error = Convert(cd.get(), &in, &inLeft, out);
  if (error == 0) error = Convert(cd.get(), nullptr, nullptr, out);
  if (error == 0) return out;
  const std::size_t offset = bytes.size() - inLeft;
  if (error == EINVAL) {
    throw EEncodingError("Incomplete " + charset + " character at byte " + std::to_string(offset));
  }
  if (error == EILSEQ) {
    throw EEncodingError("Invalid " + charset + " text at byte " + std::to_string(offset));
  }
  throw EEncodingError("Cannot decode " + charset + " text: " +
                       std::generic_category().message(error));
}

std::string EncodeFromUtf8(std::string_view utf8, const std::string& charset) {
  Converter cd = OpenConverter(charset, "UTF-8", charset);
  std::string out;
  if (utf8.empty()) return out;
  char* in = const_cast<char*>(utf8.data());  // iconv never writes through it
  std::size_t inLeft = utf8.size();
  for (;;) {
    const int error = Convert(cd.get(), &in, &inLeft, out);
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
    if (Convert(cd.get(), &questionNext, &questionLeft, out) != 0) {
      throw EEncodingError("Charset " + charset + " has no \"?\" for missing characters");
    }
    const std::size_t skipped = Utf8CharLength(in, inLeft);
    in += skipped;
    inLeft -= skipped;
    if (inLeft == 0) break;
  }
  if (Convert(cd.get(), nullptr, nullptr, out) != 0) {
    throw EEncodingError("Cannot end text in " + charset);
  }
  return out;
}

// Legacy (non-Unicode) text files are read and written in the charset of the user's
// locale, found from the environment as setlocale() would find it (LC_ALL, then LC_CTYPE,
// then LANG; an empty variable counts as unset) but without calling setlocale, which would
// change the whole process:
// - when the locale names a codeset (the part after "." and before any "@", as in
//   "ja_JP.eucJP" or "de_DE.ISO-8859-15@euro") that is not UTF-8 and that iconv knows,
//   that codeset is used;
// - otherwise (a UTF-8 locale, a locale without a codeset, "C", "POSIX", no locale at all,
//   or a codeset iconv does not know) the charset is WINDOWS-1252, the code page in which
//   Western legacy files are usually written, and a superset of ASCII and of the
//   printable part of ISO-8859-1.
std::string LegacyCodePage() {
  constexpr const char* kFallback = "WINDOWS-1252";
  const std::string locale = CharacterLocale();
  const std::size_t dot = locale.find('.');
  if (dot == std::string::npos) return kFallback;
  const std::string codeset = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
  if (codeset.empty() || NamesUtf8(codeset) || !IconvKnows(codeset)) return kFallback;
  return codeset;
}

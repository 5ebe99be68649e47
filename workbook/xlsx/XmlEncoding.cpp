#include "workbook/xlsx/XmlEncoding.h"

#include <string_view>

#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "workbook/Workbook.h"
#include "workbook/xlsx/XmlSpace.h"

namespace xlsx {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Where the encoding pseudo-attribute of an XML declaration lies: the whole of it with the
// white space before it, and its value.
struct EncodingDeclaration {
  std::size_t begin = 0, end = 0;
  std::string name;
};

// The encoding an XML declaration at the very start of the text names, read in ASCII;
// none when the text starts otherwise (with a byte-order mark, in UTF-16) or names none.
std::optional<EncodingDeclaration> FindEncodingDeclaration(std::string_view text) {
  if (!text.starts_with("<?xml") || text.size() < 6 || !IsXmlSpace(text[5])) return std::nullopt;
  std::size_t at = 5;
  for (;;) {
    const std::size_t begin = at;
    while (at < text.size() && IsXmlSpace(text[at])) ++at;
    if (at >= text.size() || text.substr(at).starts_with("?>")) return std::nullopt;
    const std::size_t nameBegin = at;
    while (at < text.size() && !IsXmlSpace(text[at]) && text[at] != '=' && text[at] != '?') ++at;
    const std::string_view name = text.substr(nameBegin, at - nameBegin);
    while (at < text.size() && IsXmlSpace(text[at])) ++at;
    if (at >= text.size() || text[at] != '=') return std::nullopt;
    ++at;
    while (at < text.size() && IsXmlSpace(text[at])) ++at;
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return std::nullopt;
    const std::size_t close = text.find(text[at], at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    if (name == "encoding") {
      return EncodingDeclaration{begin, close + 1, std::string(text.substr(at + 1, close - at - 1))};
    }
    at = close + 1;
  }
}

// An encoding name as XML writes one: a letter, then letters, digits, ".", "_" and "-".
// Nothing else reaches iconv, which reads more than a name in what it is given ("//").
bool IsEncodingName(std::string_view name) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (name.empty() || !letter(name[0])) return false;
  for (char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

// The encodings the parser reads as they stand: those of Unicode, whose bytes tell it which
// one they are in, and ASCII, which UTF-8 holds.
bool ParserReadsItself(std::string_view name) {
  std::string plain;
  for (char c : name) {
    if (c != '-' && c != '_') plain += c;
  }
  plain = LowerAscii(plain);
  for (std::string_view unicode : {"utf8", "utf16", "utf32", "ucs2", "ucs4", "iso10646ucs2", "iso10646ucs4"}) {
    if (plain.starts_with(unicode)) return true;
  }
  return plain == "usascii" || plain == "ascii";
}

// Whether the encoding writes as ASCII does every character that XML markup is made of, and
// every other one that could start a sequence hiding markup: the parser must find in the
// decoded text the markup the bytes show. UTF-7 does not (under any of its names): its "+"
// starts a base64 run that may decode to "<" or ">"; nor does EBCDIC. "\\" and "~" are left
// out: Shift_JIS and its kin read them as the text characters "¥" and "‾", never as markup.
bool KeepsMarkupAsAscii(const std::string& encoding) {
  static constexpr std::string_view kProbe =
      " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}\t\r\n";
  try {
    return DecodeToUtf8(kProbe, encoding) == kProbe;
  } catch (const EEncodingError&) {
    return false;
  }
}

EWorkbookError Unreadable(const std::string& partName, const std::string& encoding) {
  return EWorkbookError("The workbook part " + partName + " is written in the encoding \"" + encoding +
                        "\", which this program cannot read");
}

}  // namespace

std::optional<std::uint64_t> DecodeDeclaredEncoding(std::string& text, const std::string& partName,
                                                    std::uint64_t room) {
  // A UTF-8 byte-order mark before a declaration naming a legacy encoding is a writer's slip
  // that other readers pass over: they follow the declaration, and so does this one, leaving
  // the mark out (a byte a refusal names is counted from after it). A UTF-16 or UTF-32 mark is
  // followed whatever the declaration says (the parser reads those itself, and no declaration
  // is found here in their bytes): a declaration that can only be read in UTF-16 cannot make
  // its bytes windows-1252.
  const std::size_t mark = std::string_view(text).starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
  const std::string_view body = std::string_view(text).substr(mark);
  const std::optional<EncodingDeclaration> declared = FindEncodingDeclaration(body);
  if (!declared || ParserReadsItself(declared->name)) return 0;
  if (!IsEncodingName(declared->name) || !IsKnownCharset(declared->name) || !KeepsMarkupAsAscii(declared->name)) {
    throw Unreadable(partName, declared->name);
  }
  std::optional<std::string> decoded;
  try {
    decoded = DecodeToUtf8Within(body, declared->name, room);
  } catch (const EEncodingError& error) {
    throw EWorkbookError("The workbook part " + partName + " is not valid " + declared->name + " text (" +
                         error.Message() + ")");
  }
  if (!decoded) return std::nullopt;
  const std::optional<EncodingDeclaration> again = FindEncodingDeclaration(*decoded);
  if (!again || again->name != declared->name) throw Unreadable(partName, declared->name);
  decoded->erase(again->begin, again->end - again->begin);
  const std::uint64_t before = text.capacity();
  text = std::move(*decoded);
  return text.capacity() > before ? text.capacity() - before : 0;
}

}  // namespace xlsx

/*
 * Recognizes a `<c>` cell element of one narrow shape without an XML parser. It allows only the
 * attributes r, s and t, each at most once and each quoted, then an optional `<v>` value or inline
 * `<is><t>` text, and nothing after the element but blanks. Any other shape gives nullopt. The
 * style, type and value are views into `text`, so `text` must outlive the result.
 */
#include "workbook/xlsx/PlainCells.h"

#include <array>

namespace xlsx {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Characters that a value of the plain shape may not hold, by what holds it.
enum Refused : unsigned char { kInAttribute = 1, kInText = 2 };

constexpr std::array<unsigned char, 256> RefusedTable() {
  std::array<unsigned char, 256> table{};
  // Attribute values are views of the raw text, so "&" is refused because an entity would need
  // decoding. "<" and blanks are refused too.
  for (const unsigned char c : {'&', '<', ' ', '\t', '\n', '\r'}) table[c] |= kInAttribute;
  // In text, "<" ends the value, and "\r" is refused because XML rewrites line ends, so the raw
  // text would differ from the parsed value.
  for (const unsigned char c : {'&', '\r'}) table[c] |= kInText;
  return table;
}
constexpr std::array<unsigned char, 256> kRefused = RefusedTable();

class Scanner {
 public:
  explicit Scanner(std::string_view text) : FText(text) {}
  bool Take(std::string_view expected) {
    // `FAt` never passes the end, so the subtraction cannot wrap.
    if (FText.size() - FAt < expected.size() || FText.compare(FAt, expected.size(), expected) != 0) return false;
    FAt += expected.size();
    return true;
  }
  // Skips blanks; whether there were any.
  bool SkipBlanks() {
    const std::size_t from = FAt;
    while (FAt < FText.size() && IsBlank(FText[FAt])) ++FAt;
    return FAt > from;
  }
  // The text up to `end` (which is taken too), when no character `refused` marks lies in it.
  std::optional<std::string_view> Until(char end, Refused refused) {
    for (std::size_t at = FAt; at < FText.size(); ++at) {
      if (FText[at] == end) {
        const std::string_view piece = FText.substr(FAt, at - FAt);
        FAt = at + 1;
        return piece;
      }
      // A refused character anywhere before `end` refuses the whole value.
      if (kRefused[static_cast<unsigned char>(FText[at])] & refused) return std::nullopt;
    }
    return std::nullopt;
  }
  char Next() const { return FAt < FText.size() ? FText[FAt] : '\0'; }
  void Skip() { ++FAt; }
  bool AtEnd() const { return FAt == FText.size(); }

 private:
  std::string_view FText;
  std::size_t FAt = 0;
};

}  // namespace

std::optional<PlainCell> ScanPlainCell(std::string_view text) {
  Scanner scan(text);
  // Text must start with "<c" exactly; a leading blank or another element gives nothing.
  if (!scan.Take("<c")) return std::nullopt;
  PlainCell cell;
  bool seenR = false, seenS = false, seenT = false;
  for (;;) {
    // Whether blanks came before each attribute is kept, because attributes must be separated from
    // the tag and from each other.
    const bool blanks = scan.SkipBlanks();
    const char next = scan.Next();
    if (next == '>') {
      scan.Skip();
      break;
    }
    // A self-closing cell has no value; cell.hasValue stays unset.
    if (next == '/') {
      if (!scan.Take("/>")) return std::nullopt;
      scan.SkipBlanks();
      return scan.AtEnd() ? std::optional(cell) : std::nullopt;
    }
    if (!blanks) return std::nullopt;
    bool* seen = nullptr;
    std::string_view ignored;
    // The "r" attribute is checked and read, but its value goes into `ignored` and is not kept.
    std::string_view* into = &ignored;
    switch (next) {
      case 'r': seen = &seenR; break;
      case 's': seen = &seenS, into = &cell.style; break;
      case 't': seen = &seenT, into = &cell.type; break;
      default: return std::nullopt;
    }
    scan.Skip();
    // "=" must follow the attribute letter with no blanks around it, so an attribute such as "st"
    // or "r =" is refused.
    const char quote = scan.Take("=\"") ? '"' : scan.Take("='") ? '\'' : '\0';
    // A repeated attribute is refused, as is a value without quotes.
    if (!quote || *seen) return std::nullopt;
    const std::optional<std::string_view> value = scan.Until(quote, kInAttribute);
    if (!value) return std::nullopt;
    *seen = true;
    *into = *value;
  }
  // The value must be written exactly as "<v>...</v>", with no attributes or blanks inside the
  // tags.
  if (scan.Take("<v>")) {
    const std::optional<std::string_view> value = scan.Until('<', kInText);
    if (!value || !scan.Take("/v>")) return std::nullopt;
    cell.hasValue = true;
    cell.value = *value;
  } else if (scan.Take("<is><t>") || scan.Take("<is><t xml:space=\"preserve\">")) {
    const std::optional<std::string_view> value = scan.Until('<', kInText);
    if (!value || !scan.Take("/t></is>")) return std::nullopt;
    cell.hasValue = cell.isInline = true;
    cell.value = *value;
  }
  // A cell with neither form of value, such as "<c r=\"A1\"></c>", still needs its closing tag
  // here.
  if (!scan.Take("</c>")) return std::nullopt;
  scan.SkipBlanks();
  return scan.AtEnd() ? std::optional(cell) : std::nullopt;
}

}  // namespace xlsx

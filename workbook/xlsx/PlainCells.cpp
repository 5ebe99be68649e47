#include "workbook/xlsx/PlainCells.h"

namespace xlsx {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Scanner {
 public:
  explicit Scanner(std::string_view text) : FText(text) {}
  bool Take(std::string_view expected) {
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
  // The text up to `end` (which is taken too), when no character `refused` takes lies in it.
  template <class Refused>
  std::optional<std::string_view> Until(char end, Refused refused) {
    for (std::size_t at = FAt; at < FText.size(); ++at) {
      if (FText[at] == end) {
        const std::string_view piece = FText.substr(FAt, at - FAt);
        FAt = at + 1;
        return piece;
      }
      if (refused(FText[at])) return std::nullopt;
    }
    return std::nullopt;
  }
  char Next() const { return FAt < FText.size() ? FText[FAt] : '\0'; }
  bool AtEnd() const { return FAt == FText.size(); }

 private:
  std::string_view FText;
  std::size_t FAt = 0;
};

}  // namespace

std::optional<PlainCell> ScanPlainCell(std::string_view text) {
  Scanner scan(text);
  if (!scan.Take("<c")) return std::nullopt;
  PlainCell cell;
  bool seenR = false, seenS = false, seenT = false;
  for (;;) {
    const bool blanks = scan.SkipBlanks();
    if (scan.Take("/>")) {
      scan.SkipBlanks();
      return scan.AtEnd() ? std::optional(cell) : std::nullopt;
    }
    if (scan.Take(">")) break;
    if (!blanks) return std::nullopt;
    bool* seen = nullptr;
    std::string_view* into = nullptr;
    std::string_view ignored;
    if (scan.Take("r=")) {
      seen = &seenR, into = &ignored;
    } else if (scan.Take("s=")) {
      seen = &seenS, into = &cell.style;
    } else if (scan.Take("t=")) {
      seen = &seenT, into = &cell.type;
    } else {
      return std::nullopt;
    }
    const char quote = scan.Next();
    if (*seen || (quote != '"' && quote != '\'') || !scan.Take(std::string_view(&quote, 1))) return std::nullopt;
    const std::optional<std::string_view> value = scan.Until(quote, [](char c) { return c == '&' || c == '<' || IsBlank(c); });
    if (!value) return std::nullopt;
    *seen = true;
    *into = *value;
  }
  const auto plainText = [](char c) { return c == '&' || c == '\r'; };
  if (scan.Take("<v>")) {
    const std::optional<std::string_view> value = scan.Until('<', plainText);
    if (!value || !scan.Take("/v>")) return std::nullopt;
    cell.hasValue = true;
    cell.value = *value;
  } else if (scan.Take("<is><t>") || scan.Take("<is><t xml:space=\"preserve\">")) {
    const std::optional<std::string_view> value = scan.Until('<', plainText);
    if (!value || !scan.Take("/t></is>")) return std::nullopt;
    cell.hasValue = cell.isInline = true;
    cell.value = *value;
  }
  if (!scan.Take("</c>")) return std::nullopt;
  scan.SkipBlanks();
  return scan.AtEnd() ? std::optional(cell) : std::nullopt;
}

}  // namespace xlsx

#include "workbook/xlsx/SheetLayout.h"

namespace xlsx {

namespace {

bool EndsName(char c) { return c == ' ' || c == '>' || c == '/' || c == '\n' || c == '\r' || c == '\t'; }

// The local name of the tag whose name starts at `at` ("x:row" -> "row").
std::string_view TagLocalName(std::string_view xml, std::size_t at) {
  std::size_t end = at;
  while (end < xml.size() && !EndsName(xml[end])) ++end;
  std::string_view name = xml.substr(at, end - at);
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The first `c` at or after `from`, or npos. Marks lie a few bytes apart: a plain loop beats
// a library call for each.
std::size_t FindNear(std::string_view xml, char c, std::size_t from) {
  for (std::size_t k = from; k < xml.size(); ++k) {
    if (xml[k] == c) return k;
  }
  return std::string_view::npos;
}

// The position after the ">" that ends the start tag opened at `at`, skipping quoted
// attribute values; npos when the text ends first. `selfClosing` tells whether it ends "/>".
std::size_t StartTagEnd(std::string_view xml, std::size_t at, bool& selfClosing) {
  for (std::size_t k = at + 1; k < xml.size(); ++k) {
    const char c = xml[k];
    if (c != '"' && c != '\'' && c != '>') continue;
    if (c != '>') {
      k = FindNear(xml, c, k + 1);
      if (k == std::string_view::npos) return k;
    } else {
      selfClosing = xml[k - 1] == '/';
      return k + 1;
    }
  }
  return std::string_view::npos;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

bool OnlySpaces(std::string_view xml, std::size_t from, std::size_t to) {
  for (std::size_t k = from; k < to; ++k) {
    if (!IsXmlSpace(xml[k])) return false;
  }
  return true;
}

}  // namespace

std::optional<SheetLayout> ScanSheetLayout(std::string_view xml) {
  // Depth 1 is inside the root, 2 inside sheetData once it is found.
  int depth = 0;
  bool inSheetData = false, sawSheetData = false;
  std::size_t rowStart = 0;
  SheetLayout layout;
  std::size_t at = xml.find('<');
  while (at != std::string_view::npos) {
    const std::string_view rest = xml.substr(at);
    const char kind = rest.size() > 1 ? rest[1] : '\0';
    // Between the rows only line breaks and spaces are taken: anything else there (text,
    // a comment, a processing instruction, a NUL) is left to the whole parse, which judges
    // it as the rows' pieces never would.
    if (inSheetData && depth == 2 && (kind == '!' || kind == '?')) return std::nullopt;
    std::size_t next = std::string_view::npos;
    if (kind != '!' && kind != '?' && kind != '/') {
      bool selfClosing = false;
      next = StartTagEnd(xml, at, selfClosing);
      if (next == std::string_view::npos) return std::nullopt;
      if (inSheetData && depth == 3) {
        ++layout.rowChildren;
      } else if (depth == 1 && !sawSheetData && TagLocalName(xml, at + 1) == "sheetData") {
        sawSheetData = true;
        inSheetData = !selfClosing;
        layout.sheetDataTag = at;
        layout.sheetData = {next, next};
      } else if (inSheetData && depth == 2) {
        if (TagLocalName(xml, at + 1) != "row") return std::nullopt;
        if (selfClosing) layout.rows.push_back({at, next});
        rowStart = at;
      }
      if (!selfClosing) ++depth;
    } else if (kind == '/') {
      next = FindNear(xml, '>', at);
      if (next == std::string_view::npos) return std::nullopt;
      ++next;
      --depth;
      if (inSheetData && depth == 1) {
        inSheetData = false;
        layout.sheetData.end = at;
      } else if (inSheetData && depth == 2) {
        layout.rows.push_back({rowStart, next});
      }
      if (depth < 0) return std::nullopt;
    } else if (rest.starts_with("<!--")) {
      next = xml.find("-->", at + 4);
      if (next != std::string_view::npos) next += 3;
    } else if (rest.starts_with("<![CDATA[")) {
      next = xml.find("]]>", at + 9);
      if (next != std::string_view::npos) next += 3;
    } else if (rest.starts_with("<?")) {
      next = xml.find("?>", at + 2);
      if (next != std::string_view::npos) next += 2;
    } else if (rest.starts_with("<!")) {
      return std::nullopt;  // a document type declaration
    }
    if (next == std::string_view::npos) return std::nullopt;
    at = FindNear(xml, '<', next);
    if (inSheetData && depth == 2 && !OnlySpaces(xml, next, at == std::string_view::npos ? xml.size() : at)) {
      return std::nullopt;
    }
  }
  if (depth != 0 || inSheetData || !sawSheetData) return std::nullopt;
  return layout;
}

}  // namespace xlsx

#include "workbook/xlsx/SheetLayout.h"

#include <cstring>

namespace xlsx {

namespace {

// The local name of the tag whose name starts at `at` ("x:row" -> "row").
std::string_view TagLocalName(std::string_view xml, std::size_t at) {
  std::size_t end = at;
  while (end < xml.size() && !std::strchr(" \t\r\n/>", xml[end])) ++end;
  std::string_view name = xml.substr(at, end - at);
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The position after the ">" that ends the start tag opened at `at`, skipping quoted
// attribute values; npos when the text ends first. `selfClosing` tells whether it ends "/>".
std::size_t StartTagEnd(std::string_view xml, std::size_t at, bool& selfClosing) {
  for (std::size_t k = at + 1; k < xml.size(); ++k) {
    const char c = xml[k];
    if (c == '"' || c == '\'') {
      k = xml.find(c, k + 1);
      if (k == std::string_view::npos) return k;
    } else if (c == '>') {
      selfClosing = xml[k - 1] == '/';
      return k + 1;
    }
  }
  return std::string_view::npos;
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
    std::size_t next;
    if (rest.starts_with("<!--")) {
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
    } else if (rest.starts_with("</")) {
      next = xml.find('>', at);
      if (next != std::string_view::npos) ++next;
      --depth;
      if (inSheetData && depth == 1) {
        inSheetData = false;
        layout.sheetData.end = at;
      } else if (inSheetData && depth == 2) {
        layout.rows.push_back({rowStart, next});
      }
      if (depth < 0) return std::nullopt;
    } else {
      bool selfClosing = false;
      next = StartTagEnd(xml, at, selfClosing);
      if (next == std::string_view::npos) return std::nullopt;
      const std::string_view name = TagLocalName(xml, at + 1);
      if (depth == 1 && !sawSheetData && name == "sheetData") {
        sawSheetData = true;
        inSheetData = !selfClosing;
        layout.sheetData = {next, next};
      } else if (inSheetData && depth == 2) {
        if (name != "row") return std::nullopt;
        if (selfClosing) layout.rows.push_back({at, next});
        rowStart = at;
      }
      if (!selfClosing) ++depth;
    }
    if (next == std::string_view::npos) return std::nullopt;
    at = xml.find('<', next);
  }
  if (depth != 0 || inSheetData || !sawSheetData) return std::nullopt;
  return layout;
}

}  // namespace xlsx

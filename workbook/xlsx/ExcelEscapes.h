#pragma once
// The _xHHHH_ escapes that spreadsheet files use inside text for characters XML cannot
// hold (a UTF-16 code unit in four hex digits; "_x005F_" stands for a literal "_").

#include <string>
#include <string_view>

namespace xlsx {

std::string DecodeExcelEscapes(std::string_view text);

// The text as it must be stored so that it reads back unchanged: control characters other
// than tab and line feed (carriage return included: XML readers turn it into a line feed),
// U+FFFE and U+FFFF become escapes, and a "_" that would start an escape becomes _x005F_.
// Raises EWorkbookError for text that is not valid UTF-8.
std::string EncodeExcelEscapes(std::string_view text);

}  // namespace xlsx

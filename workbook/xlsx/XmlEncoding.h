#pragma once
// Parts written in an encoding other than those of Unicode, held as UTF-8 once read. The
// XML parser reads UTF-8, UTF-16 and UTF-32 itself (a byte-order mark or the first bytes
// tell which); a part whose XML declaration names another encoding (windows-1252,
// Shift_JIS, ...) is decoded from it, so that its text, and every part written from it,
// is UTF-8.

#include <cstdint>
#include <optional>
#include <string>

namespace xlsx {

// Decodes `text` in place when its XML declaration names an encoding other than UTF-8,
// UTF-16, UTF-32 or ASCII, and takes that encoding out of the declaration (UTF-8 is then
// what it says), and a UTF-8 byte-order mark before it out of the text. Returns how many
// bytes more the text holds now, or none when the decoded text would hold more than `room`
// bytes (the text then stays as it was). Raises EWorkbookError naming the part and the
// encoding when the encoding is not one this program can read or the text is not valid in it.
std::optional<std::uint64_t> DecodeDeclaredEncoding(std::string& text, const std::string& partName,
                                                    std::uint64_t room);

}  // namespace xlsx

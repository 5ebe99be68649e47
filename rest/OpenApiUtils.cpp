#include "rest/OpenApiUtils.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/Exception.h"
#include "platform/Text.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsUnreserved(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("-._~!'()*", c) != nullptr;
}

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a character of either alphabet, or -1.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

// The text without a single character left over after the last group of four, which is
// ignored whatever it is. Characters count as UTF-16 code units, so one outside the BMP
// is never left over alone: at least its first half lies in a group, where it is refused.
std::string_view WithoutLeftover(std::string_view text) {
  std::size_t units = 0;
  std::size_t lastStart = 0;
  std::size_t lastUnits = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    lastStart = pos;
    lastUnits = DecodeUtf8(text, pos) > 0xFFFF ? 2 : 1;
    units += lastUnits;
  }
  return units % 4 == 1 && lastUnits == 1 ? text.substr(0, lastStart) : text;
}

[[noreturn]] void RejectBase64(const std::string& text, std::size_t pos) {
  throw EConvertError("Invalid Base64 text: unexpected character at position " +
                      std::to_string(pos + 1) + " of " + std::to_string(text.size()));
}

}  // namespace

std::string PercentEncode(const std::string& Text) {
  std::string result;
  result.reserve(Text.size() * 3);
  for (const char ch : Text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      result += ch;
    } else {
      result += '%';
      result += kHexDigits[c >> 4];
      result += kHexDigits[c & 0x0F];
    }
  }
  return result;
}

void AppendQueryParam(std::string& Query, const std::string& Name, const std::string& Value) {
  if (!Query.empty()) Query += '&';
  Query += PercentEncode(Name);
  Query += '=';
  Query += PercentEncode(Value);
}

std::string BoolToParam(bool Value) { return Value ? "true" : "false"; }

std::string EncodeBase64(const std::vector<uint8_t>& Bytes) {
  std::string text;
  text.reserve((Bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < Bytes.size(); i += 3) {
    const std::size_t count = std::min<std::size_t>(3, Bytes.size() - i);
    uint32_t group = uint32_t{Bytes[i]} << 16;
    if (count > 1) group |= uint32_t{Bytes[i + 1]} << 8;
    if (count > 2) group |= Bytes[i + 2];
    text += kBase64Alphabet[(group >> 18) & 0x3F];
    text += kBase64Alphabet[(group >> 12) & 0x3F];
    text += count > 1 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
    text += count > 2 ? kBase64Alphabet[group & 0x3F] : '=';
  }
  return text;
}

std::vector<uint8_t> DecodeBase64(const std::string& Text) {
  // Groups of four characters; the last group may lack its padding. "=" may only end a
  // group.
  const std::string_view text = WithoutLeftover(Text);
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3 + 2);
  const std::size_t groups = (text.size() + 2) / 4;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t start = g * 4;
    const std::size_t length = std::min<std::size_t>(4, text.size() - start);
    int values[4] = {0, 0, 0, 0};
    std::size_t dataChars = length;
    for (std::size_t i = 0; i < length; ++i) {
      const char c = text[start + i];
      if (c == '=' && i >= 2) {
        // Padding: only "=" may follow it within the group.
        if (i == 2 && length == 4 && text[start + 3] != '=') RejectBase64(Text, start + 3);
        dataChars = i;
        break;
      }
      values[i] = Base64Value(c);
      if (values[i] < 0) RejectBase64(Text, start + i);
    }
    bytes.push_back(static_cast<uint8_t>((values[0] << 2) | (values[1] >> 4)));
    if (dataChars >= 3) bytes.push_back(static_cast<uint8_t>(((values[1] & 0x0F) << 4) | (values[2] >> 2)));
    if (dataChars >= 4) bytes.push_back(static_cast<uint8_t>(((values[2] & 0x03) << 6) | values[3]));
  }
  return bytes;
}

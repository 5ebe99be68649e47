/*
 * Checks EncodeBase64 and DecodeBase64. Encoding uses the standard alphabet with "=" padding.
 * Decoding accepts both the standard and URL-safe alphabets, with or without padding, and ignores
 * a single character left after the last group. Any other stray character makes it throw
 * EConvertError.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "rest/OpenApiUtils.h"

namespace {

// Copies the characters of text as bytes.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesGroupsOfThreeWithPadding) {
  EXPECT_EQ(EncodeBase64({}), "");
  EXPECT_EQ(EncodeBase64(Bytes("a")), "YQ==");
  EXPECT_EQ(EncodeBase64(Bytes("ab")), "YWI=");
  EXPECT_EQ(EncodeBase64(Bytes("abc")), "YWJj");
  EXPECT_EQ(EncodeBase64(Bytes("abcd")), "YWJjZA==");
  // 0xFB 0xFF 0xBF split into the six-bit values 62, 63, 62, 63, which encode as "+/+/".
  EXPECT_EQ(EncodeBase64({0xFB, 0xFF, 0xBF, 0x00}), "+/+/AA==");
}

TEST(Base64, DecodesBothAlphabetsWithOrWithoutPadding) {
  const struct {
    const char* text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"", {}},
      {"YWJj", Bytes("abc")},
      {"YWI=", Bytes("ab")},
      {"YWI", Bytes("ab")},
      {"YQ==", Bytes("a")},
      {"YQ", Bytes("a")},
      {"YQ=", Bytes("a")},
      {"+/+/", {0xFB, 0xFF, 0xBF}},
      {"-_-_", {0xFB, 0xFF, 0xBF}},
      // A single character left over after the last group is ignored, whatever it is.
      {"YWJjZ", Bytes("abc")},
      {"Y", {}},
      {"YWJj!", Bytes("abc")},
      {"YWJj\n", Bytes("abc")},
      {"YWJj=", Bytes("abc")},
      {"YWJj\xC3\xA9", Bytes("abc")},       // é, one character of two bytes
      {"YWJj\xE3\x81\x82", Bytes("abc")},  // あ, one character of three bytes
      {"\xC3\xA9", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;

  std::vector<uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
  // Round-trips all 256 byte values.
  EXPECT_EQ(DecodeBase64(EncodeBase64(all)), all);
}

TEST(Base64, RejectsCharactersOutsideBothAlphabets) {
  // Unlike one leftover at the end, a bad character inside a group throws. So do whitespace
  // between groups, padding before data, and characters after a multi-byte leftover.
  for (const char* text : {"!WJj", "Y!Jj", "YW!j", "YWJ!", "YW Jj", "YWJj\nYWJj", "=WJj",
                           "Y=Jj", "YQ=x", "YWJj\xC3\xA9Y", "\xC3\xA9YWJ",
                           "YWJ\xF0\x9F\x98\x80"}) {  // 😀 takes two places, one in a group
    EXPECT_THROW(DecodeBase64(text), EConvertError) << text;
  }
}

}  // namespace

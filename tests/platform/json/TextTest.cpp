/*
 * Checks the text helpers: Trim, ASCII-only case folding with SameText and LowerAscii, and UTF-16
 * length and prefix counting over UTF-8 strings. It also checks UTF-8 validation and repair with
 * replacement characters, and conversion between UTF-8 and UTF-16.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Text.h"

namespace {

const std::string kSmile = "\U0001F600";  // outside the BMP: two UTF-16 code units

TEST(Text, TrimRemovesCodesUpToSpaceAtBothEndsOnly) {
  struct Case { std::string in, out; };
  // Trim strips bytes 0 through 0x20, NUL included, from both ends only. Inner spaces, DEL and
  // non-ASCII spaces are kept.
  const Case cases[] = {
      {"", ""},
      {" \t\r\n ", ""},
      {" a b ", "a b"},
      {std::string("\0\x01\x1F x\0", 6), "x"},
      {"\x7F" "a\x7F", "\x7F" "a\x7F"},                  // DEL is not blank
      {"\u00A0a\u3000", "\u00A0a\u3000"},                // nor are non-ASCII spaces
      {"\n\u3042\t", "\u3042"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(Trim(c.in), c.out);
  }
}

TEST(Text, SameTextFoldsAsciiLettersOnly) {
  struct Case { const char* a; const char* b; bool same; };
  // Only ASCII letters fold. A trailing space makes texts differ, and é and É stay distinct.
  const Case cases[] = {
      {"gpt-5", "GPT-5", true},   {"Output_Text", "output_text", true}, {"", "", true},
      {"o3", "o3 ", false},       {"abc", "abd", false},                {"\u00E9", "\u00C9", false},
      {"[", "{", false},          // '[' and '{' differ by the case bit but are not letters
      {"@", "`", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(SameText(c.a, c.b), c.same);
  }
  // LowerAscii lowers only ASCII capitals, so É and the brackets pass through.
  EXPECT_EQ(LowerAscii("GPT-5 \u00C9[Z]"), "gpt-5 \u00C9[z]");
}

TEST(Text, Utf16LengthAndPrefixNeverCutACharacter) {
  const std::string text = "a" + kSmile + "\u3042";  // units: a=1, smile=2, hiragana=1
  EXPECT_EQ(Utf16Length(""), 0u);
  EXPECT_EQ(Utf16Length("abc"), 3u);
  EXPECT_EQ(Utf16Length("\u00E9\u3042"), 2u);
  // 1 + 2 + 1 gives 4 units.
  EXPECT_EQ(Utf16Length(text), 4u);

  struct Case { std::size_t units; std::string prefix; };
  // A limit of 2 would end between the smile's two units, so the prefix stops after "a". Limits
  // past the length return the whole text.
  const Case cases[] = {
      {0, ""}, {1, "a"}, {2, "a"},  // a cut inside the surrogate pair stops before it
      {3, "a" + kSmile}, {4, text}, {100, text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    EXPECT_EQ(Utf16Prefix(text, c.units), c.prefix);
  }
}

TEST(Text, Utf8ValidationAndRepair) {
  const std::string validTexts[] = {"", "abc", "\u00E9\u3042", kSmile, "\uFFFD", "\U0010FFFF"};
  for (const std::string& valid : validTexts) {
    EXPECT_TRUE(IsValidUtf8(valid)) << testing::PrintToString(valid);
    EXPECT_EQ(SanitizeUtf8(valid), valid);
  }
  struct Case { std::string in, clean; };
  // A truncated sequence becomes a single U+FFFD. An overlong form, an encoded surrogate or a
  // value above U+10FFFF instead gets one U+FFFD for each of its bytes.
  const Case invalid[] = {
      {"a\xC3", "a\uFFFD"},                    // truncated at the end
      {"\xE3\x81" "b", "\uFFFD" "b"},          // one replacement for a truncated sequence
      {"\xC0\xAF", "\uFFFD\uFFFD"},            // overlong "/"
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate is not a character
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80", "\uFFFD"},
      {"x\xFFy", "x\uFFFDy"},
  };
  for (const Case& c : invalid) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_FALSE(IsValidUtf8(c.in));
    EXPECT_EQ(SanitizeUtf8(c.in), c.clean);
    // The repaired text passes validation.
    EXPECT_TRUE(IsValidUtf8(SanitizeUtf8(c.in)));
  }
}

TEST(Text, Utf16Conversions) {
  const std::string text = "a\u00E9 \u3042" + kSmile;
  const std::u16string units = u"a\u00E9 \u3042\xD83D\xDE00";
  EXPECT_EQ(Utf8ToUtf16(text), units);
  EXPECT_EQ(Utf16ToUtf8(units), text);
  // Unpaired surrogates become U+FFFD, whether high or low.
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x\xDC00"), "\uFFFDx\uFFFD");
  // A high surrogate at the very end is replaced as well.
  EXPECT_EQ(Utf16ToUtf8(u"x\xD83D"), "x\uFFFD");
  // A NUL unit converts to a NUL byte instead of ending the string.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\0')), std::string(1, '\0'));
}

}  // namespace

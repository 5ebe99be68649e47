#include "platform/Encoding.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "tests/platform/files/ScopedLocale.h"

namespace {

TEST(Encoding, UnknownOrEmptyCharsetRaisesInBothDirections) {
  for (const std::string charset : {"NO-SUCH-CHARSET", ""}) {
    SCOPED_TRACE(charset);
    try {
      DecodeToUtf8("abc", charset);
      ADD_FAILURE() << "no error";
    } catch (const EEncodingError& error) {
      EXPECT_EQ(error.Message(), "Unknown charset: " + charset);
    }
    EXPECT_THROW(EncodeFromUtf8("abc", charset), EEncodingError);
  }
}

struct DecodeCase {
  const char* charset;
  std::string bytes;
  std::string utf8;
};

TEST(Encoding, DecodesToUtf8) {
  const DecodeCase cases[] = {
      {"WINDOWS-1252", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},           // é, €
      {"SHIFT_JIS", "\x82\xA0\x8A\xBF", "\xE3\x81\x82\xE6\xBC\xA2"},           // あ漢
      {"UTF-16LE", std::string("a\0\x3D\xD8\x00\xDE", 6), "a\xF0\x9F\x98\x80"},  // a😀
      {"UTF-16BE", std::string("\0a", 2), "a"},
      // A byte-order mark stays in the text; without one UTF-16 is big-endian.
      {"utf-16", std::string("\xFF\xFE" "a\0", 4), "\xEF\xBB\xBF" "a"},
      {"UTF-16", std::string("\xFE\xFF\0a", 4), "\xEF\xBB\xBF" "a"},
      {"UTF-16", std::string("\0a", 2), "a"},
      {"UTF-32", std::string("\xFF\xFE\0\0" "a\0\0\0", 8), "\xEF\xBB\xBF" "a"},
      {"UTF-8", "", ""},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.charset);
    EXPECT_EQ(DecodeToUtf8(c.bytes, c.charset), c.utf8);
  }
}

TEST(Encoding, InvalidOrCutInputRaises) {
  const DecodeCase cases[] = {
      {"UTF-8", "ab\xFF", ""},
      {"UTF-8", "ab\xC3", ""},                         // cut before its second byte
      {"UTF-16LE", std::string("a\0b", 3), ""},        // odd length
      {"UTF-16LE", std::string("\x3D\xD8z\0", 4), ""},  // lone high surrogate
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.charset);
    EXPECT_THROW(DecodeToUtf8(c.bytes, c.charset), EEncodingError);
  }
}

struct EncodeCase {
  const char* charset;
  std::string utf8;
  std::string bytes;
};

TEST(Encoding, CharactersTheCharsetLacksBecomeQuestionMarks) {
  const EncodeCase cases[] = {
      {"WINDOWS-1252", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"},
      {"WINDOWS-1252", "a\xE3\x81\x82" "b", "a?b"},               // あ
      {"WINDOWS-1252", "\xF0\x9F\x98\x80\xE3\x81\x82", "??"},     // one "?" per character
      {"WINDOWS-1252", "a\xFF" "b\xE3\x81", "a?b?"},              // not UTF-8 at all
      // A stateful charset shifts back to ASCII before the "?" and at the end.
      {"ISO-2022-JP", "\xE3\x81\x82\xC3\xA9", "\x1B$B$\"\x1B(B?"},
      {"ISO-2022-JP", "\xE3\x81\x82", "\x1B$B$\"\x1B(B"},
      {"UTF-16LE", "a", std::string("a\0", 2)},
      {"WINDOWS-1252", "", ""},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.charset + (" " + c.utf8));
    EXPECT_EQ(EncodeFromUtf8(c.utf8, c.charset), c.bytes);
  }
}

struct LocaleCase {
  std::optional<std::string> lcAll, lcCtype, lang;
  const char* codePage;
};

TEST(Encoding, LegacyCodePageFollowsTheLocaleCharset) {
  const LocaleCase cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, "WINDOWS-1252"},
      {std::nullopt, std::nullopt, "C", "WINDOWS-1252"},
      {std::nullopt, std::nullopt, "POSIX", "WINDOWS-1252"},
      {std::nullopt, std::nullopt, "C.UTF-8", "WINDOWS-1252"},
      {std::nullopt, std::nullopt, "en_US.utf8", "WINDOWS-1252"},
      {std::nullopt, std::nullopt, "de_DE", "WINDOWS-1252"},
      {std::nullopt, std::nullopt, "xx_XX.NO-SUCH-CHARSET", "WINDOWS-1252"},
      {std::nullopt, std::nullopt, "ja_JP.eucJP", "eucJP"},
      {std::nullopt, std::nullopt, "de_DE.ISO-8859-15@euro", "ISO-8859-15"},
      {std::nullopt, "ru_RU.KOI8-R", "ja_JP.eucJP", "KOI8-R"},
      {"en_US.UTF-8", "ru_RU.KOI8-R", "ja_JP.eucJP", "WINDOWS-1252"},
      {"", "ru_RU.KOI8-R", "en_US.UTF-8", "KOI8-R"},  // empty counts as unset
  };
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(c.lcAll.value_or("-") + " " + c.lcCtype.value_or("-") + " " + c.lang.value_or("-"));
    ScopedLocale locale(c.lang, c.lcCtype, c.lcAll);
    EXPECT_EQ(LegacyCodePage(), c.codePage);
  }
}

}  // namespace

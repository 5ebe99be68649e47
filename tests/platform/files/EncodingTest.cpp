#include "platform/Encoding.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/Exception.h"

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

// The limit is on the decoded text, counted exactly; a text past it gives none, and
// invalid input raises whatever the limit.
TEST(Encoding, DecodesWithinALimitOrNotAtAll) {
  const struct {
    const char* charset;
    std::string bytes;
    std::size_t maxBytes;
    std::optional<std::string> utf8;
  } cases[] = {
      {"WINDOWS-1252", "\x80\x80", 6, "\xE2\x82\xAC\xE2\x82\xAC"},  // €€
      {"WINDOWS-1252", "\x80\x80", 5, std::nullopt},
      {"SHIFT_JIS", "\x8A\xBF", 3, "\xE6\xBC\xA2"},
      {"UTF-16LE", std::string("a\0", 2), 1, "a"},
      {"UTF-16LE", std::string("a\0", 2), 0, std::nullopt},
      {"UCS-4", std::string("\0\x11\0\0", 4), 3, "\xEF\xBF\xBD"},  // no character: U+FFFD
      {"UTF-8", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset + (" " + std::to_string(c.maxBytes)));
    EXPECT_EQ(DecodeToUtf8Within(c.bytes, c.charset, c.maxBytes), c.utf8);
  }
  EXPECT_THROW(DecodeToUtf8Within("\x81", "WINDOWS-1252", 100), EEncodingError);
  EXPECT_THROW(DecodeToUtf8Within("a", "NO-SUCH-CHARSET", 100), EEncodingError);
}

// A reply that names a charset must still show its status and text, so replies decode
// what they can and mark the rest.
TEST(Encoding, ReplacingInvalidInputMarksEachUndecodableSequence) {
  const DecodeCase cases[] = {
      {"US-ASCII", "caf\xE9", "caf\xEF\xBF\xBD"},
      {"ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},                        // nothing invalid
      {"SHIFT_JIS", "\x82\xA0\x82", "\xE3\x81\x82\xEF\xBF\xBD"},       // cut at the end
      {"SHIFT_JIS", "\x82 a", "\xEF\xBF\xBD a"},                        // bad second byte
      {"UTF-16LE", std::string("a\0b", 3), "a\xEF\xBF\xBD"},             // odd length
      {"UTF-16LE", std::string("\x3D\xD8z\0", 4), "\xEF\xBF\xBDz"},     // lone high surrogate
      // "utf8" decodes exactly like "utf-8": one mark per invalid sequence.
      {"utf8", "a\xFF" "b\xE3\x81", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {"UTF-8", "a\xFF" "b\xE3\x81", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {"UTF8", "\xF4\x90\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF
      {"UCS-4", std::string("\0\x11\0\0\0\0\0a", 8), "\xEF\xBF\xBD" "a"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.charset + (" " + testing::PrintToString(c.bytes)));
    EXPECT_EQ(DecodeToUtf8(c.bytes, c.charset, InvalidInput::Replace), c.utf8);
  }
}

// iconv hands on values that are no Unicode characters (above U+10FFFF, surrogates) from
// some charsets; text read from a file must stay UTF-8 too.
TEST(Encoding, NonCharactersFromTheDecoderBecomeReplacementCharacters) {
  const DecodeCase cases[] = {
      {"UTF8", "a\xF4\x90\x80\x80" "b", "a\xEF\xBF\xBD" "b"},             // U+110000
      {"UTF8", "\xF8\x88\x80\x80\x80", "\xEF\xBF\xBD"},                  // five-byte form
      {"UCS-4", std::string("\0\x11\0\0\0\0\0a", 8), "\xEF\xBF\xBD" "a"},
      {"UCS-4", std::string("\x7F\xFF\xFF\xFF", 4), "\xEF\xBF\xBD"},
      {"UCS-4", std::string("\0\0\xD8\0", 4), "\xEF\xBF\xBD"},               // a surrogate
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.charset + (" " + testing::PrintToString(c.bytes)));
    EXPECT_EQ(DecodeToUtf8(c.bytes, c.charset), c.utf8);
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

}  // namespace

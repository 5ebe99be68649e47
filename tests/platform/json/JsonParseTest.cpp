/*
 * Checks ParseJson and the JsonValue tree it returns. A null pointer signals any invalid text.
 * Numbers keep their source text instead of being converted. Objects keep member order and
 * duplicates. String escapes decode to UTF-8, with lone surrogates replaced, and nesting depth is
 * capped. Later tests cover ReadAsText, which maps a possibly null value to optional text, and the
 * Make, Append and AddMember builders, which refuse input that could not be written back as valid
 * JSON. SCOPED_TRACE or a streamed message names the input whenever a case fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Json.h"

namespace {

// Builds depth opening brackets followed by as many closing ones. For example, depth 2 gives
// "[[]]", a valid array nested depth levels deep.
std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonParse, NumbersKeepTheirExactText) {
  // Each number is wrapped in an array so it is parsed as an element. Text() must return the exact
  // spelling, keeping the trailing zero of 12.50, the sign of -0 and every digit of the 23-digit
  // integer.
  for (const std::string text : {"12.50", "-0", "1e5", "0", "-1.5E-07", "12345678901234567890123"}) {
    SCOPED_TRACE(text);
    const auto root = ParseJson("[" + text + "]");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->Size(), 1u);
    const JsonValue& number = root->At(0);
    EXPECT_TRUE(number.IsNumber());
    EXPECT_FALSE(number.IsString());
    EXPECT_EQ(number.Text(), text);
  }
}

TEST(JsonParse, ObjectKeepsMemberOrderAndDuplicatesAndFindsTheFirstExactName) {
  // The names differ by case or repeat exactly, and the empty string is a valid name. All five
  // members are kept.
  const auto root = ParseJson(R"({"model":"a","Model":"b","z":null,"model":"c","":1})");
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(root->IsObject());
  ASSERT_EQ(root->MemberCount(), 5u);
  const char* names[] = {"model", "Model", "z", "model", ""};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(root->MemberName(i), names[i]);

  ASSERT_NE(root->Find("model"), nullptr);
  // Find returns the first exact match, so "model" gives "a", never the later "c".
  EXPECT_EQ(root->Find("model")->Text(), "a");
  EXPECT_EQ(root->Find("Model")->Text(), "b");
  ASSERT_NE(root->Find("z"), nullptr);
  EXPECT_TRUE(root->Find("z")->IsNull());
  // A number member's Text() is its source digits.
  EXPECT_EQ(root->Find("")->Text(), "1");
  // Matching is case-sensitive and whole-name, so neither a case variant nor a prefix is found.
  EXPECT_EQ(root->Find("MODEL"), nullptr);
  EXPECT_EQ(root->Find("mode"), nullptr);
}

TEST(JsonParse, StringEscapesDecodeToUtf8IncludingNulAndSurrogatePairs) {
  const auto root = ParseJson(R"(["\u00e9\u3042", "\ud83d\ude00", "a\u0000b", "\"\\\/\b\f\n\r\t"])");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->At(0).Text(), "é\u3042");
  EXPECT_EQ(root->At(1).Text(), "\U0001F600");
  // The decoded NUL stays inside the text, so the expected value is built with an explicit length
  // of 3.
  EXPECT_EQ(root->At(2).Text(), std::string("a\0b", 3));
  EXPECT_EQ(root->At(3).Text(), "\"\\/\b\f\n\r\t");
}

// A high surrogate not followed by a low one, or a low surrogate with no high one before it,
// becomes U+FFFD on its own. A valid pair right after a stray surrogate still combines into one
// character.
TEST(JsonParse, AnEscapedLoneSurrogateReadsAsAReplacementCharacter) {
  const struct {
    const char* json;
    std::string text;
  } cases[] = {
      {R"("\uD800")", "\uFFFD"},
      {R"("\udc00")", "\uFFFD"},
      {R"("\uD800x")", "\uFFFDx"},
      {R"("a\uDC00\uD83D\uDE00")", "a\uFFFD\U0001F600"},
      {R"("\uD800\uD800\uDC00")", "\uFFFD\U00010000"},
      {R"("\uDBFF\u0041")", "\uFFFDA"},
      {R"("\uDE00\uD83D")", "\uFFFD\uFFFD"},  // a pair in the wrong order
      {R"("\\uD800")", "\\uD800"},            // an escaped backslash, then plain letters
  };
  // Each row is a document that is only a string, so the root itself is read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto root = ParseJson(c.json);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Text(), c.text);
  }
  // In a member name, and with the rest of the document read as usual.
  const auto root = ParseJson(R"({"\uDC00":"\uD800","next":[1,"\u00e9"]})");
  ASSERT_NE(root, nullptr);
  // The same replacement applies in member names, and parsing continues normally after it.
  EXPECT_EQ(root->MemberName(0), "\uFFFD");
  EXPECT_EQ(root->MemberValue(0).Text(), "\uFFFD");
  ASSERT_NE(root->Find("next"), nullptr);
  EXPECT_EQ(root->Find("next")->At(1).Text(), "\u00e9");
}

// A number beyond the range of a double is still valid JSON: the tree keeps its text, and
// only a reader that needs a double judges it.
TEST(JsonParse, NumbersBeyondADoubleKeepTheirTextAndTheirPlace) {
  // A 1 followed by 400 zeros, far beyond the largest double.
  const std::string longInteger = "1" + std::string(400, '0');
  const std::string json = "[1e400, 7, -1E+400, 0e999, 1.5e309, " + longInteger +
                           ", 1e-400, 1e0000000000000000400, \"1e400\", {\"n\":1e500}, 2.5]";
  const auto root = ParseJson(json);
  ASSERT_NE(root, nullptr);
  const std::vector<std::string> numbers = {"1e400",   "7",      "-1E+400", "0e999",
                                            "1.5e309", longInteger, "1e-400",
                                            "1e0000000000000000400"};
  // Eight numbers, then the quoted string, the object and the trailing 2.5. The elements after the
  // huge numbers must keep their places.
  ASSERT_EQ(root->Size(), numbers.size() + 3);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    EXPECT_TRUE(root->At(i).IsNumber()) << i;
    EXPECT_EQ(root->At(i).Text(), numbers[i]);
  }
  // Quoted, the same characters form a string, not a number.
  EXPECT_TRUE(root->At(8).IsString());
  EXPECT_EQ(root->At(8).Text(), "1e400");
  ASSERT_NE(root->At(9).Find("n"), nullptr);
  EXPECT_EQ(root->At(9).Find("n")->Text(), "1e500");
  EXPECT_EQ(root->At(10).Text(), "2.5");

  // A huge number can also be the root on its own, with the surrounding whitespace dropped.
  const auto alone = ParseJson(" -1e400 ");
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->Text(), "-1e400");
  // WriteJson writes the stored number text back verbatim, including 1e400.
  EXPECT_EQ(WriteJson(*root, JsonEscaping::Client).substr(0, 10), "[1e400,7,-");
}

TEST(JsonParse, AnyScalarMayBeTheWholeTextWithWhiteSpaceAround) {
  struct Case { const char* text; JsonValue::Kind kind; };
  // Scalars, not only objects and arrays, are accepted as the whole document. Tabs, CR and LF
  // count as whitespace around them.
  for (const Case& c : {Case{" true ", JsonValue::Kind::True}, Case{"\tfalse\r\n", JsonValue::Kind::False},
                        Case{"null", JsonValue::Kind::Null}, Case{"\"x\"", JsonValue::Kind::String},
                        Case{" 7 ", JsonValue::Kind::Number}, Case{"{}", JsonValue::Kind::Object},
                        Case{"[]", JsonValue::Kind::Array}}) {
    SCOPED_TRACE(c.text);
    const auto root = ParseJson(c.text);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetKind(), c.kind);
  }
}

TEST(JsonParse, InvalidTextGivesNullptr) {
  // Covers empty and whitespace-only text, unbalanced brackets, trailing commas, and unquoted or
  // single-quoted names. It also covers content after a complete value, and number forms JSON
  // forbids: leading zero, bare dot, plus sign, missing exponent digits and NaN. Truncated
  // literals, raw control characters, and malformed UTF-8 or escapes inside strings must fail too.
  const std::string cases[] = {
      "", "   ", "{", "[", "}", "[1,]", R"({"a":1,})", R"({"a" 1})", "{a:1}", "'a'",
      "1 2", "[1] x", "{} {}", "\"abc", "01", "1.", "-", "+1", ".5", "1e", "NaN", "Infinity",
      "tru", "nul", "\"a\nb\"",          // raw control character inside a string
      std::string("[1]\0garbage", 11),   // NUL must not end the text early
      std::string("\"a\0b\"", 5),
      "\"\xC3\"",                        // truncated UTF-8
      "\"\xC0\xAF\"",                    // overlong form
      "\"\xED\xA0\x80\"",                // surrogate written as UTF-8
      "\"\xFF\"",
      R"("\x")", R"("\u12")", R"("\uD800)", R"("\uD800\u12")",
      // Not numbers, however far beyond a double they reach.
      "01e400", "1e400.5", "-1e400e1", "1e+-400", "[1e400 1]", "{1e400:1}",
  };
  for (const std::string& text : cases) {
    // PrintToString shows embedded NUL and high bytes readably in the trace.
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(ParseJson(text), nullptr);
  }
}

TEST(JsonParse, NestingIsBoundedWithoutExhaustingTheStack) {
  // 512 levels are accepted and one more is refused, so the limit sits exactly at 512.
  EXPECT_NE(ParseJson(Nested(512)), nullptr);
  EXPECT_EQ(ParseJson(Nested(513)), nullptr);
  // Far deeper input must give nullptr rather than exhaust the stack, whether balanced or left
  // unterminated.
  EXPECT_EQ(ParseJson(Nested(100000)), nullptr);
  EXPECT_EQ(ParseJson(std::string(100000, '[')), nullptr);
  std::string objects;
  // Deeply nested objects are refused too, not only arrays.
  for (int i = 0; i < 100000; ++i) objects += R"({"a":)";
  EXPECT_EQ(ParseJson(objects + "1" + std::string(100000, '}')), nullptr);
}

// ReadAsText takes the possibly null pointer from Find. Strings and numbers give their text,
// numbers in source spelling, and booleans give "true" or "false". Null gives an empty string.
// Objects, arrays and a missing member give nullopt.
TEST(JsonValueTree, ReadAsTextFollowsTheEngineRule) {
  const auto root = ParseJson(R"({"s":"x","n":12.50,"t":true,"f":false,"z":null,"o":{},"a":[]})");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ReadAsText(root->Find("s")), "x");
  EXPECT_EQ(ReadAsText(root->Find("n")), "12.50");
  EXPECT_EQ(ReadAsText(root->Find("t")), "true");
  EXPECT_EQ(ReadAsText(root->Find("f")), "false");
  EXPECT_EQ(ReadAsText(root->Find("z")), "");
  EXPECT_EQ(ReadAsText(root->Find("o")), std::nullopt);
  EXPECT_EQ(ReadAsText(root->Find("a")), std::nullopt);
  EXPECT_EQ(ReadAsText(root->Find("missing")), std::nullopt);
}

TEST(JsonValueTree, RefusesValuesThatWouldWriteInvalidJson) {
  // Each text is something JSON does not allow as a number, even with just a leading space, so
  // MakeNumber throws instead of storing it.
  for (const char* text : {"", "12,5", "1.", "01", "+1", "NaN", "1e", "0x10", " 1"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(JsonValue::MakeNumber(text), EArgumentException);
  }
  auto array = JsonValue::MakeArray();
  // Adding a named member to an array throws, as does appending an unnamed element to an object or
  // passing a null child.
  EXPECT_THROW(array->AddMember("a", JsonValue::MakeNull()), EArgumentException);
  EXPECT_THROW(array->Append(nullptr), EArgumentException);
  auto object = JsonValue::MakeObject();
  EXPECT_THROW(object->Append(JsonValue::MakeNull()), EArgumentException);
  EXPECT_THROW(object->AddMember("a", nullptr), EArgumentException);
  // The failed AddMember calls leave the object empty.
  EXPECT_EQ(object->MemberCount(), 0u);
}

}  // namespace

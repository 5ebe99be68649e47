#include <gtest/gtest.h>

#include <string>

#include "platform/Exception.h"
#include "platform/Json.h"

namespace {

std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonParse, NumbersKeepTheirExactText) {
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
  const auto root = ParseJson(R"({"model":"a","Model":"b","z":null,"model":"c","":1})");
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(root->IsObject());
  ASSERT_EQ(root->MemberCount(), 5u);
  const char* names[] = {"model", "Model", "z", "model", ""};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(root->MemberName(i), names[i]);

  ASSERT_NE(root->Find("model"), nullptr);
  EXPECT_EQ(root->Find("model")->Text(), "a");
  EXPECT_EQ(root->Find("Model")->Text(), "b");
  ASSERT_NE(root->Find("z"), nullptr);
  EXPECT_TRUE(root->Find("z")->IsNull());
  EXPECT_EQ(root->Find("")->Text(), "1");
  EXPECT_EQ(root->Find("MODEL"), nullptr);
  EXPECT_EQ(root->Find("mode"), nullptr);
}

TEST(JsonParse, StringEscapesDecodeToUtf8IncludingNulAndSurrogatePairs) {
  const auto root = ParseJson(R"(["\u00e9\u3042", "\ud83d\ude00", "a\u0000b", "\"\\\/\b\f\n\r\t"])");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->At(0).Text(), "é\u3042");
  EXPECT_EQ(root->At(1).Text(), "\U0001F600");
  EXPECT_EQ(root->At(2).Text(), std::string("a\0b", 3));
  EXPECT_EQ(root->At(3).Text(), "\"\\/\b\f\n\r\t");
}

TEST(JsonParse, AnyScalarMayBeTheWholeTextWithWhiteSpaceAround) {
  struct Case { const char* text; JsonValue::Kind kind; };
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
      R"("\uD800")", R"("\uD800x")", R"("\uDC00")",  // lone surrogates
      R"("\x")", R"("\u12")",
      "1e400",                           // beyond a double: the reader refuses it
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(ParseJson(text), nullptr);
  }
}

TEST(JsonParse, NestingIsBoundedWithoutExhaustingTheStack) {
  EXPECT_NE(ParseJson(Nested(512)), nullptr);
  EXPECT_EQ(ParseJson(Nested(513)), nullptr);
  EXPECT_EQ(ParseJson(Nested(100000)), nullptr);
  EXPECT_EQ(ParseJson(std::string(100000, '[')), nullptr);
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += R"({"a":)";
  EXPECT_EQ(ParseJson(objects + "1" + std::string(100000, '}')), nullptr);
}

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
  for (const char* text : {"", "12,5", "1.", "01", "+1", "NaN", "1e", "0x10", " 1"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(JsonValue::MakeNumber(text), EArgumentException);
  }
  auto array = JsonValue::MakeArray();
  EXPECT_THROW(array->AddMember("a", JsonValue::MakeNull()), EArgumentException);
  EXPECT_THROW(array->Append(nullptr), EArgumentException);
  auto object = JsonValue::MakeObject();
  EXPECT_THROW(object->Append(JsonValue::MakeNull()), EArgumentException);
  EXPECT_THROW(object->AddMember("a", nullptr), EArgumentException);
  EXPECT_EQ(object->MemberCount(), 0u);
}

}  // namespace

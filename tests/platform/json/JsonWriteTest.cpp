#include <gtest/gtest.h>

#include <string>

#include "platform/Json.h"

namespace {

// One row per input string, holding the expected literal body for each mode.
struct EscapeCase {
  std::string text;
  std::string client;  // body of the literal, without the quotes
  std::string engine;
};

const EscapeCase kEscapeCases[] = {
    {"\"", R"(\")", R"(\")"},
    {"\\", R"(\\)", R"(\\)"},
    {"\b", R"(\b)", R"(\b)"},
    {"\t", R"(\t)", R"(\t)"},
    {"\n", R"(\n)", R"(\n)"},
    {"\f", R"(\f)", R"(\f)"},
    {"\r", R"(\r)", R"(\r)"},
    {std::string(1, '\0'), R"(\u0000)", R"(\u0000)"},
    {"\x0B", R"(\u000B)", R"(\u000B)"},
    {"\x1F", R"(\u001F)", R"(\u001F)"},
    {"/", "/", "/"},
    {"\x7F", "\x7F", "\x7F"},
    {"a Z~", "a Z~", "a Z~"},
    {"\u00E9", "\u00E9", R"(\u00E9)"},
    {"\u3042", "\u3042", R"(\u3042)"},
    {"\U0001F600", "\U0001F600", R"(\uD83D\uDE00)"},
    {"\xC3", "\uFFFD", R"(\uFFFD)"},  // invalid UTF-8 never reaches the output
};

TEST(JsonWrite, StringEscapingInBothModes) {
  for (const EscapeCase& c : kEscapeCases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::string client;
    // Client mode goes through AppendJsonString directly and Engine mode through WriteJson on a
    // string value, so both entry points are covered.
    AppendJsonString(client, c.text, JsonEscaping::Client);
    EXPECT_EQ(client, "\"" + c.client + "\"");
    EXPECT_EQ(WriteJson(*JsonValue::MakeString(c.text), JsonEscaping::Engine), "\"" + c.engine + "\"");
  }
}

TEST(JsonWrite, AppendKeepsWhatIsAlreadyThere) {
  std::string out = "[";
  // The literal is appended after the existing text instead of replacing it.
  AppendJsonString(out, "x\ny", JsonEscaping::Client);
  EXPECT_EQ(out, R"(["x\ny")");
}

TEST(JsonWrite, MemberNamesAreEscapedLikeValues) {
  auto object = JsonValue::MakeObject();
  object->AddMember("\u00E9\"", JsonValue::MakeString("\u3042"));
  // Names get the same escaping as values. The quote is escaped in both modes, the non-ASCII
  // letter only in Engine mode.
  EXPECT_EQ(WriteJson(*object, JsonEscaping::Client), "{\"\u00E9\\\"\":\"\u3042\"}");
  EXPECT_EQ(WriteJson(*object, JsonEscaping::Engine), R"({"\u00E9\"":"\u3042"})");
}

TEST(JsonWrite, BuiltTreeIsWrittenCompactInMemberOrder) {
  auto messages = JsonValue::MakeArray();
  for (const char* role : {"system", "user"}) {
    auto message = JsonValue::MakeObject();
    message->AddMember("role", JsonValue::MakeString(role));
    message->AddMember("content", JsonValue::MakeString("\u63A1\u70B9"));
    messages->Append(std::move(message));
  }
  auto root = JsonValue::MakeObject();
  root->AddMember("model", JsonValue::MakeString("gpt-5"));
  root->AddMember("input", std::move(messages));
  // Numbers are given as text and written as given, so "0.70" keeps its trailing zero.
  root->AddMember("max", JsonValue::MakeNumber("2048"));
  root->AddMember("t", JsonValue::MakeNumber("0.70"));
  root->AddMember("stream", JsonValue::MakeBool(false));
  root->AddMember("store", JsonValue::MakeBool(true));
  root->AddMember("user", JsonValue::MakeNull());
  // A second "model" is appended, not merged, and appears again near the end of the output.
  root->AddMember("model", JsonValue::MakeString("dup"));
  root->AddMember("empty", JsonValue::MakeObject());
  root->AddMember("none", JsonValue::MakeArray());

  // No spaces or line breaks are written, and empty containers come out as {} and [].
  EXPECT_EQ(WriteJson(*root, JsonEscaping::Engine),
            R"({"model":"gpt-5","input":[{"role":"system","content":"\u63A1\u70B9"},)"
            R"({"role":"user","content":"\u63A1\u70B9"}],"max":2048,"t":0.70,"stream":false,)"
            R"("store":true,"user":null,"model":"dup","empty":{},"none":[]})");
}

TEST(JsonWrite, ParseThenWriteGivesTheCompactTextBack) {
  const std::string compact =
      R"({"a":[1,-0,12.50,1e5,1E-7,true,false,null,{}],"b":{"c":"\u00E9\u3042\uD83D\uDE00",)"
      R"("c":"x\"\\\n\u0001/"},"":[[],[[]]]})";
  const auto root = ParseJson(compact);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(WriteJson(*root, JsonEscaping::Engine), compact);

  const auto spaced = ParseJson(" {\n \"k\" : [ 1 , \"\u00E9\" ] ,\t\"k\":2 }\r\n");
  ASSERT_NE(spaced, nullptr);
  const std::string client = WriteJson(*spaced, JsonEscaping::Client);
  // Whitespace is dropped and the duplicate key kept. In Client mode the é stays raw UTF-8.
  EXPECT_EQ(client, "{\"k\":[1,\"\u00E9\"],\"k\":2}");
  const auto again = ParseJson(client);
  ASSERT_NE(again, nullptr);
  // A second parse and write gives the same text.
  EXPECT_EQ(WriteJson(*again, JsonEscaping::Client), client);
}

TEST(JsonWrite, EveryEscapedStringParsesBackToTheSameText) {
  std::string all;
  // Every ASCII code, including NUL and the controls, plus characters of two, three and four UTF-8
  // bytes up to U+10FFFF.
  for (int c = 0; c < 0x80; ++c) all.push_back(static_cast<char>(c));
  all += "\u00E9\u3042\U0001F600\U0010FFFF";
  for (JsonEscaping escaping : {JsonEscaping::Client, JsonEscaping::Engine}) {
    std::string literal;
    AppendJsonString(literal, all, escaping);
    const auto parsed = ParseJson(literal);
    ASSERT_NE(parsed, nullptr) << literal;
    EXPECT_EQ(parsed->Text(), all);
  }
}

}  // namespace

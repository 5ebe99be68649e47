/*
 * Tests the pieces that build a Responses request body: the check for the model names that use it,
 * the body text itself, and the conversion of a chat message array into Responses input. In that
 * input, each message becomes a role and a one-element list of typed text parts.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ResponsesApi.h"
#include "platform/Exception.h"
#include "platform/Json.h"

namespace {

TEST(IsGpt5ModelTest, AcceptsExactlyTheFiveNamesInAnyCase) {
  // Only these five names match, in any letter case.
  for (const char* name : {"gpt-5", "gpt-5-mini", "gpt-5-nano", "o3", "o4-mini", "GPT-5", "O4-MINI"}) {
    EXPECT_TRUE(IsGpt5Model(name)) << name;
  }
  // There is no trimming and no prefix or suffix match: a blank at either end or an extra suffix
  // fails, as does the empty name.
  for (const char* name : {" gpt-5", "gpt-5 ", "gpt-5-turbo", "o3-mini", "gpt-4o", "gpt-4", ""}) {
    EXPECT_FALSE(IsGpt5Model(name)) << '"' << name << '"';
  }
}

TEST(BuildResponsesBodyTest, WritesTheDocumentedBodyByteForByte) {
  // Members are separated by two spaces, and the messages are turned into input parts.
  EXPECT_EQ(BuildResponsesBodyFromMessages("gpt-5", R"([{"role":"user","content":"Hi"}])", false, 2000),
            R"({  "model": "gpt-5",  "input": [{"role":"user","content":[{"type":"input_text","text":"Hi"}]}],  "max_output_tokens": 2000,  "stream": false})");
  EXPECT_EQ(BuildResponsesBodyFromMessages("o3", "[]", true, 2048),
            R"({  "model": "o3",  "input": [],  "max_output_tokens": 2048,  "stream": true})");
}

TEST(BuildResponsesBodyTest, ModelNameCannotBreakTheBodyOrAddMembers) {
  // A config2.txt ending in a line break, and a name that tries to close the string.
  for (const std::string& model : {std::string("gpt-4o\r\n"), std::string(R"(x", "stream": true, "y": ")")}) {
    const std::string body = BuildResponsesBodyFromMessages(model, "[]", false, 2000);
    const auto parsed = ParseJson(body);
    ASSERT_TRUE(parsed && parsed->IsObject()) << body;
    EXPECT_EQ(parsed->MemberCount(), 4u) << body;
    EXPECT_EQ(parsed->Find("model")->Text(), model);
    EXPECT_EQ(parsed->Find("stream")->GetKind(), JsonValue::Kind::False);
  }
}

// An assistant role in any case gives output_text parts and all other roles give input_text. The
// role is written as given, and a missing or non-text one becomes "user". Object or array content
// is written as compact JSON text, a number as written, true as "true", and null as "".
TEST(MessagesJsonToResponsesInputTest, MapsRolesToPartTypesAndKeepsRolesAsGiven) {
  EXPECT_EQ(
      MessagesJsonToResponsesInput(
          R"([{"role":"System","content":"s"},{"role":"ASSISTANT","content":"a"},{"content":"no role"},)"
          R"({"role":"user","content":{"k":[1,"\u00e9"]}},{"role":{},"content":[]},)"
          R"({"role":null,"content":12.50},{"role":7,"content":true},{"role":"aSSistant","content":null}])"),
      R"([{"role":"System","content":[{"type":"input_text","text":"s"}]},)"
      R"({"role":"ASSISTANT","content":[{"type":"output_text","text":"a"}]},)"
      R"({"role":"user","content":[{"type":"input_text","text":"no role"}]},)"
      R"({"role":"user","content":[{"type":"input_text","text":"{\"k\":[1,\"\\u00E9\"]}"}]},)"
      // A role that is no text is "user"; null, a number and a Boolean read as text.
      R"({"role":"user","content":[{"type":"input_text","text":"[]"}]},)"
      R"({"role":"","content":[{"type":"input_text","text":"12.50"}]},)"
      R"({"role":"7","content":[{"type":"input_text","text":"true"}]},)"
      R"({"role":"aSSistant","content":[{"type":"output_text","text":""}]}])");
}

TEST(MessagesJsonToResponsesInputTest, EscapesControlAndNonAsciiCharactersAsUnicodeEscapes) {
  EXPECT_EQ(MessagesJsonToResponsesInput(R"([{"role":"user","content":"caf\u00e9\nok\u0001"}])"),
            R"([{"role":"user","content":[{"type":"input_text","text":"caf\u00E9\nok\u0001"}]}])");
}

TEST(MessagesJsonToResponsesInputTest, RejectsTextThatIsNotAnArray) {
  // An object, plain text, an empty string and a cut-off array all raise the same message.
  for (const char* text : {"{}", "not json", "", "[1,"}) {
    try {
      MessagesJsonToResponsesInput(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), "Invalid MessagesJson for Responses API");
    }
  }
}

}  // namespace

/*
 * Checks TakeResponsesAnswer against a table of replies. A non-blank top-level output_text wins,
 * either as a trimmed string or as an array whose string and number entries are trimmed and joined
 * by CRLF. Otherwise every object in the reply with type output_text or refusal, compared without
 * regard to case, gives a part in document order, also when it sits inside another part. Texts may
 * be strings, numbers kept as written, Booleans, or objects with a value. Refusals show as
 * "[refusal] " plus the reason, or plus the text when no reason is given.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ResponsesAnswer.h"
#include "platform/Json.h"

namespace {

struct AnswerCase {
  const char* Name;
  const char* Reply;
  const char* Answer;
};

// An array of only blanks yields "" without searching output, while an empty array or a blank
// string falls through to the search. Only the outer blanks are trimmed, so inner line breaks
// stay.
const AnswerCase Cases[] = {
    {"top-level text wins over output", R"({"output_text":"  word  ","output":[{"type":"output_text","text":"X"}]})", "word"},
    {"top-level array of texts", R"({"output_text":["a"," b ",3,null,{},"  "]})", "a\r\nb\r\n3"},
    {"top-level array of blanks stops the search", R"({"output_text":[" ",""],"output":[{"type":"output_text","text":"X"}]})", ""},
    {"empty top-level array falls through", R"({"output_text":[],"output":[{"type":"message","content":[{"type":"output_text","text":"C"}]}]})", "C"},
    {"blank top-level text falls through", R"({"output_text":"  ","output":[{"type":"output_text","text":"D"}]})", "D"},
    {"two parts of a message", R"({"output":[{"type":"message","content":[{"type":"output_text","text":"A"},{"type":"output_text","text":" B "}]}]})", "A\r\nB"},
    {"output item of type output_text is taken once", R"({"output":[{"type":"output_text","text":"T"}]})", "T"},
    {"non-object output items are skipped", R"({"output":[1,"x",null,{"type":"output_text","text":"Y"}]})", "Y"},
    {"type compared without case", R"({"output":[{"type":"message","content":[{"type":"OUTPUT_TEXT","text":"U"}]}]})", "U"},
    {"text as an object with a value", R"({"output":[{"type":"message","content":[{"type":"output_text","text":{"value":" V "}}]}]})", "V"},
    {"output item whose text is an object", R"({"output":[{"type":"output_text","text":{"value":"W"}}]})", "W"},
    {"refusal with a reason", R"({"output":[{"type":"message","content":[{"type":"refusal","reason":" no "}]}]})", "[refusal] no"},
    {"refusal with a blank reason ignores its text", R"({"output":[{"content":[{"type":"refusal","reason":" ","text":"t"}]}]})", ""},
    {"refusal without a reason uses its text", R"({"output":[{"content":[{"type":"refusal","text":"t"}]}]})", "[refusal] t"},
    {"parts at any depth, in document order", R"({"a":{"b":[{"type":"output_text","text":"1"}]},"c":{"type":"output_text","text":"2","d":{"type":"refusal","reason":"3"}}})", "1\r\n2\r\n[refusal] 3"},
    {"number and boolean texts", R"({"output":[{"type":"output_text","text":12.50},{"type":"output_text","text":true}]})", "12.50\r\ntrue"},
    {"line breaks inside a text stay", R"({"output_text":" L1\nL2 "})", "L1\nL2"},
    {"empty output", R"({"output":[]})", ""},
    {"no known member", R"({"id":"r1","status":"completed"})", ""},
};

TEST(TakeResponsesAnswerTest, TakesTheAnswerFromEachSource) {
  for (const auto& c : Cases) {
    const auto reply = ParseJson(c.Reply);
    ASSERT_TRUE(reply) << c.Name;
    // Each failure names its case.
    EXPECT_EQ(TakeResponsesAnswer(*reply), c.Answer) << c.Name;
  }
}

}  // namespace

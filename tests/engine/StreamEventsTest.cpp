// Event streams as the fake API server sends them, chunk by chunk, and what the caller's
// callbacks receive from them.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/StreamApi.h"
#include "tests/engine/StreamTestSupport.h"
#include "tests/support/NamedCase.h"

namespace {

// Picks both the path the fake server answers on and the stream function a case calls, so each
// case runs exactly one reader: Responses goes with StreamResponses, ChatCompletions with
// StreamChatCompletion.
enum class Route { Responses, ChatCompletions };

// TNamedCase gives the case a name for CaseName to label it; Pieces are sent in order as separate
// chunks, and Events is the full sequence the two callbacks must record, compared as a whole.
struct StreamCase : TNamedCase {
  Route Kind;
  std::vector<std::string> Pieces;   // one chunk each
  std::vector<std::string> Events;   // fragments, and "<end>" where the answer ended
  // 200 unless a case sets it; the two cases that set 401 check that an error body with no data
  // line still gets exactly one end.
  int Status = 200;
};

// Google Test builds a new fixture for each parameter, so every case starts with its own
// FakeStreamApi and no reply left over from another case.
class ServerStreams : public ::testing::TestWithParam<StreamCase> {
 protected:
  FakeStreamApi Api;
};

// The key, model and payload passed below only fill the request: the fake server answers the
// pieces registered for the path, so what is under test is how the reply is read.
TEST_P(ServerStreams, CallbacksGetTheFragmentsAndOneEnd) {
  const StreamCase& c = GetParam();
  StreamEvents recorded;
  // Calling the stream functions directly skips the choice of API by model name, so the model
  // string plays no part here.
  if (c.Kind == Route::Responses) {
    Api.Answer("responses", c.Pieces, c.Status);
    StreamResponses("k", "gpt-5", "{}", recorded.OnDelta(), recorded.OnDone());
  } else {
    Api.Answer("chat/completions", c.Pieces, c.Status);
    StreamChatCompletion("k", "gpt-4o", "[]", recorded.OnDelta(), recorded.OnDone());
  }
  // Comparing the whole vector catches a lost or doubled fragment, an end in the wrong place and a
  // second end alike.
  EXPECT_EQ(recorded.Events, c.Events);
}

// Responses API event lines.
std::string Event(const std::string& json) { return "data: " + json + "\n\n"; }

// Seven characters of three bytes each in UTF-8, so any cut whose distance from the first
// character is not a multiple of three falls inside a character.
const std::string Japanese = "よくできました";

// A chunk line with the Japanese answer, cut inside its first and its second character.
std::vector<std::string> JapaneseCutInsideCharacters() {
  // The chunk line is built first so that the answer's byte offset within it can be found.
  const std::string line = ChatChunk("\"" + Japanese + "\"");
  const std::size_t start = line.find(Japanese);
  // With s the offset of the first character, the pieces are [0, s+1), [s+1, s+4) and the rest:
  // the first cut leaves one byte of the first character behind it, and the middle piece ends one
  // byte into the second character, so both characters arrive split.
  return {line.substr(0, start + 1), line.substr(start + 1, 3), line.substr(start + 4)};
}

// A Responses API stream as the service sends it: every event named on a line of its own,
// the answer's text in "response.output_text.delta" events, then again whole in the events
// that close the text, its part and its item, and in none of the others.
std::vector<std::string> ServiceStream() {
  // Each event carries its type twice, on an "event:" line and as the JSON "type"; the reader has
  // to skip the former, as other fields are skipped, and act on the latter.
  const auto named = [](const std::string& type, const std::string& rest) {
    return "event: " + type + "\ndata: {\"type\":\"" + type + "\"," + rest + "}\n\n";
  };
  const std::string item = R"("item_id":"msg_1","output_index":0,"content_index":0)";
  // The part and the message both repeat the whole answer "Good work."; since the expected events
  // hold only the three deltas, taking text from any done or completed event would give the answer
  // twice.
  const std::string part = R"({"type":"output_text","annotations":[],"text":"Good work."})";
  const std::string message =
      R"({"id":"msg_1","type":"message","status":"completed","role":"assistant","content":[)" + part + "]}";
  // Kept as one string so it can be cut below: its last 8 bytes are the four letters of "work",
  // the closing quote and brace, and the two line feeds, so the first chunk ends just after the
  // blank that opens the delta text.
  const std::string delta = named("response.output_text.delta", item + R"(,"delta":" work")");
  return {
      named("response.created", R"("response":{"id":"resp_1","status":"in_progress","output":[]})"),
      named("response.in_progress", R"("response":{"id":"resp_1","status":"in_progress","output":[]})"),
      named("response.output_item.added",
            R"("output_index":0,"item":{"id":"msg_1","type":"message","status":"in_progress","content":[]})"),
      named("response.content_part.added",
            item + R"(,"part":{"type":"output_text","annotations":[],"text":""})"),
      named("response.output_text.delta", item + R"(,"delta":"Good")"),
      // One event cut in two chunks inside its text.
      delta.substr(0, delta.size() - 8), delta.substr(delta.size() - 8),
      named("response.output_text.delta", item + R"(,"delta":".")"),
      named("response.output_text.done", item + R"(,"text":"Good work.")"),
      named("response.content_part.done", item + R"(,"part":)" + part),
      named("response.output_item.done", R"("output_index":0,"item":)" + message),
      named("response.completed",
            R"("response":{"id":"resp_1","status":"completed","output":[)" + message + "]}"),
  };
}

// The expected events fix these rules: the end callback runs at most once per request, whether
// "[DONE]", an error event or the end of the request comes first; fragments arriving after the end
// are still passed on; only a lower-case "data" field is read, with or without a blank after the
// colon; content that is a number or boolean is passed as its text, while objects, arrays and
// chunks of other shapes give nothing; only the first choice is read; event types match regardless
// of case; an error event gives "[error] " and its message only when it has an error object.
INSTANTIATE_TEST_SUITE_P(
    Streams, ServerStreams,
    ::testing::Values(
        // Lines and fields, read the same way by both readers.
        StreamCase{"PayloadSplitAcrossChunksIsHandledOnce", Route::ChatCompletions,
                   {R"(data: {"choices":[{"del)", R"(ta":{"content":"Hi"}}]})", "\n", "\n", Done},
                   {"Hi", EndEvent}},
        StreamCase{"CrlfAndLfLinesGiveTheSamePayload", Route::ChatCompletions,
                   {R"(data: {"choices":[{"delta":{"content":"a"}}]})" "\r\n\r\n",
                    R"(data: {"choices":[{"delta":{"content":"a"}}]})" "\n\n"},
                   {"a", "a", EndEvent}},
        StreamCase{"DataWithAndWithoutABlank", Route::ChatCompletions,
                   {R"(data:{"choices":[{"delta":{"content":"a"}}]})" "\n",
                    R"(data:   {"choices":[{"delta":{"content":"b"}}]}   )" "\n"},
                   {"a", "b", EndEvent}},
        StreamCase{"BlanksBeforeDataAreAccepted", Route::ChatCompletions,
                   {"  \t" R"(data: {"choices":[{"delta":{"content":"a"}}]})" "\n"},
                   {"a", EndEvent}},
        StreamCase{"CapitalDataAndOtherFieldsAreIgnored", Route::ChatCompletions,
                   {R"(DATA: {"choices":[{"delta":{"content":"x"}}]})" "\n",
                    R"(Data: {"choices":[{"delta":{"content":"x"}}]})" "\n",
                    "event: message\nid: 7\nretry: 100\n: a comment\n",
                    R"(data {"choices":[{"delta":{"content":"x"}}]})" "\n",
                    ChatChunk("\"a\"")},
                   {"a", EndEvent}},
        StreamCase{"DoneWithAndWithoutABlankEndsTheAnswerOnce", Route::ChatCompletions,
                   {"data:[DONE]\n", "data: [DONE]\n", "data: [done]\n"},
                   {EndEvent}},
        StreamCase{"FragmentsAfterTheEndArePassedOn", Route::ChatCompletions,
                   {ChatChunk("\"a\""), Done, ChatChunk("\"b\"")},
                   {"a", EndEvent, "b"}},
        StreamCase{"JapaneseCutInsideACharacter", Route::ChatCompletions,
                   JapaneseCutInsideCharacters(),
                   {Japanese, EndEvent}},
        StreamCase{"TheEndOfTheRequestEndsTheAnswer", Route::ChatCompletions,
                   {ChatChunk("\"a\"")},
                   {"a", EndEvent}},

        // Chat Completions chunks.
        StreamCase{"RoleOnlyChunkGivesNoFragment", Route::ChatCompletions,
                   {R"(data: {"choices":[{"delta":{"role":"assistant"}}]})" "\n", Done},
                   {EndEvent}},
        StreamCase{"NullOrEmptyContentGivesAnEmptyFragment", Route::ChatCompletions,
                   {ChatChunk("null"), ChatChunk("\"\""), Done},
                   {"", "", EndEvent}},
        StreamCase{"ContentOfOtherKindsReadAsText", Route::ChatCompletions,
                   {ChatChunk("12.50"), ChatChunk("true"), ChatChunk("{\"a\":1}"), ChatChunk("[1]"), Done},
                   {"12.50", "true", EndEvent}},
        StreamCase{"ChunksOfOtherShapesAreIgnored", Route::ChatCompletions,
                   {"data: not json\n", "data: [1,2]\n", "data: \"text\"\n",
                    "data: {\"choices\":[]}\n", "data: {\"choices\":{}}\n",
                    "data: {\"choices\":[1]}\n", "data: {\"choices\":[{\"delta\":\"x\"}]}\n",
                    "data: {\"choices\":[{\"delta\":{}}]}\n",
                    R"(data: {"choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}]})" "\n"},
                   {"a", EndEvent}},

        // Responses API events.
        StreamCase{"ResponsesEventTypes", Route::Responses,
                   {Event(R"({"type":"response.delta","delta":{"text":"a"}})"),
                    Event(R"({"type":"output_text.delta","text":"b"})"),
                    Event(R"({"type":"Output_Text.Delta","text":"c"})"),
                    Event(R"({"type":"Response.Output_Text.Delta","delta":"c2"})"),
                    Event(R"({"type":"response.created","output_text":{"text":"d"}})"),
                    Event(R"({"output_text":{"text":"e"}})"),
                    Event(R"({"type":"response.completed"})")},
                   {"a", "b", "c", "c2", "d", "e", EndEvent}},
        StreamCase{"TheServiceStreamGivesTheAnswerOnceAndEndsOnce", Route::Responses,
                   ServiceStream(),
                   {"Good", " work", ".", EndEvent}},
        StreamCase{"ResponsesEmptyOrMissingTextsGiveNoFragment", Route::Responses,
                   {Event(R"({"type":"response.delta","delta":{"text":""}})"),
                    Event(R"({"type":"response.delta","delta":"a"})"),
                    Event(R"({"type":"response.delta","text":"a"})"),
                    Event(R"({"type":"output_text.delta","text":""})"),
                    Event(R"({"type":"output_text.delta","delta":"a"})"),
                    Event(R"({"type":"response.output_text.delta","delta":""})"),
                    Event(R"({"type":"response.output_text.delta","delta":{"text":"a"}})"),
                    Event(R"({"type":"response.output_text.delta","delta":7})"),
                    Event(R"({"type":"response.output_text.delta","text":"a"})"),
                    Event(R"({"type":"response.created","output_text":"a"})"),
                    Event(R"({"type":"response.delta","delta":{"text":null}})"),
                    Event(R"([{"type":"output_text.delta","text":"a"}])")},
                   {EndEvent}},
        StreamCase{"DoneThenCompletedThenTheEndOfTheRequestEndOnce", Route::Responses,
                   {TextDeltaEvent("a"), Done, Event(R"({"type":"response.completed"})"),
                    TextDeltaEvent("b")},
                   {"a", EndEvent, "b"}},
        StreamCase{"ErrorEventGivesItsMessageAndEnds", Route::Responses,
                   {Event(R"({"type":"error","error":{"message":"Rate limit"}})"),
                    TextDeltaEvent("late")},
                   {"[error] Rate limit", EndEvent, "late"}},
        StreamCase{"ErrorEventWithAnEmptyMessage", Route::Responses,
                   {Event(R"({"type":"ERROR","error":{"message":""}})")},
                   {"[error] ", EndEvent}},
        StreamCase{"ErrorEventWithoutAnErrorObjectStillEnds", Route::Responses,
                   {Event(R"({"type":"error","message":"x"})"), Event(R"({"type":"error"})")},
                   {EndEvent}},

        // Error replies are read like a stream.
        StreamCase{"Status401WithAJsonErrorBody", Route::Responses,
                   {R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error"}})"},
                   {EndEvent}, 401},
        StreamCase{"Status401ForChatCompletions", Route::ChatCompletions,
                   {"{\n  \"error\": {\n    \"message\": \"Incorrect API key\"\n  }\n}\n"},
                   {EndEvent}, 401}),
    CaseName);

}  // namespace

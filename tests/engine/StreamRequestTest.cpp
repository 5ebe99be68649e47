// The requests that a streamed question sends, the history it keeps, and how its failures
// reach the caller.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Chatter.h"
#include "engine/StreamApi.h"
#include "platform/Exception.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/StreamTestSupport.h"
#include "tests/support/ScopedEnv.h"

namespace {

// The five headers a streamed request adds, as "Name: value" in wire order.
std::vector<std::string> StreamHeaders(const RecordedRequest& request) {
  // Walks the recorded headers in the order they arrived and keeps those with one of the five
  // names, so other headers the client adds are ignored while a wrong order, a repeated or a
  // missing header changes the result; names are compared exactly, case included.
  std::vector<std::string> ours;
  for (const auto& header : request.Headers) {
    for (const char* name : {"Authorization", "Content-Type", "Accept", "Cache-Control", "Connection"}) {
      if (header.Name == name) ours.push_back(header.Name + ": " + header.Value);
    }
  }
  return ours;
}

// The history as "role: content" lines.
std::vector<std::string> HistoryOf(const TChatter40& engine) {
  std::vector<std::string> history;
  for (const auto& message : engine.Messages()) history.push_back(message->Role() + ": " + message->Content());
  return history;
}

class StreamRequestTest : public ::testing::Test {
 protected:
  // Both routes get a default answer of "Fine." then [DONE], so a test that does not care about
  // the reply can call StreamQuestion on either route; tests that need another reply set it again
  // for that path.
  StreamRequestTest() {
    Api.Answer("responses", {TextDeltaEvent("Fine."), Done});
    Api.Answer("chat/completions", {ChatChunk("\"Fine.\""), Done});
  }

  FakeStreamApi Api;
  WorkbenchHarness Harness;
  // Members are built in declaration order, and Engine takes Harness.Workbench, so Harness has to
  // stay declared above it.
  TChatter40 Engine{Harness.Workbench};
  StreamEvents Recorded;
};

TEST_F(StreamRequestTest, EachApiGetsItsPathTheFiveHeadersAndItsBody) {
  const struct {
    const char* Model;
    const char* Question;
    const char* Target;
    std::string Body;
  } cases[] = {
      {"gpt-5", "Hi", "/v1/responses",
       R"({  "model": "gpt-5",  "input": [{"role":"system","content":[{"type":"input_text","text":"You are a helpful assistant."}]},)"
       R"({"role":"user","content":[{"type":"input_text","text":"Hi"}]}],  "max_output_tokens": 2048,  "stream": true})"},
      {"gpt-4o", "日本", "/v1/chat/completions",
       R"({"model":"gpt-4o","stream":true,"messages":[{"role":"system","content":"You are a helpful assistant."},)"
       R"({"role":"user","content":"\u65E5\u672C"}],"temperature":0.2})"},
  };
  for (const auto& c : cases) {
    // A fresh engine per case keeps the first question out of the second request's history.
    TChatter40 engine(Harness.Workbench);
    StreamEvents recorded;
    engine.StreamQuestion(c.Question, "sk-test", c.Model, recorded.OnDelta(), recorded.OnDone());
    EXPECT_EQ(recorded.Events, (std::vector<std::string>{"Fine.", EndEvent})) << c.Model;
  }
  // Requests lists what the fake server received; the index loop relies on it keeping the order
  // the requests were sent in.
  const auto requests = Api.Requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(cases[i].Model);
    EXPECT_EQ(requests[i].Method, "POST");
    EXPECT_EQ(requests[i].Target, cases[i].Target);
    EXPECT_EQ(StreamHeaders(requests[i]),
              (std::vector<std::string>{"Authorization: Bearer sk-test", "Content-Type: application/json",
                                        "Accept: text/event-stream", "Cache-Control: no-cache",
                                        "Connection: keep-alive"}));
    EXPECT_EQ(requests[i].Body, cases[i].Body);
  }
}

// The cases show the rule: "GPT-5" goes to Responses, so case is ignored, as do "o4-mini" and
// "gpt-5-nano", while a leading blank, "gpt-5-pro" and the empty name go to Chat Completions.
TEST_F(StreamRequestTest, TheRoutingRuleChoosesTheApi) {
  const struct {
    const char* Model;
    const char* Target;
  } cases[] = {
      {"GPT-5", "/v1/responses"},          {"o4-mini", "/v1/responses"},
      {"gpt-5-nano", "/v1/responses"},     {" gpt-5", "/v1/chat/completions"},
      {"gpt-5-pro", "/v1/chat/completions"}, {"", "/v1/chat/completions"},
  };
  // One engine for all six calls; null callbacks are accepted, and only the requests are looked
  // at.
  for (const auto& c : cases) Engine.StreamQuestion("q", "k", c.Model, nullptr, nullptr);
  const auto requests = Api.Requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].Target, cases[i].Target) << "model \"" << cases[i].Model << "\"";
    const auto body = ParseJson(requests[i].Body);
    ASSERT_TRUE(body && body->Find("model")) << requests[i].Body;
    // The name is sent exactly as given, blank and capitals included.
    EXPECT_EQ(body->Find("model")->Text(), cases[i].Model);
  }
}

TEST_F(StreamRequestTest, AModelNameIsWrittenAsAJsonStringInTheChatCompletionsBody) {
  // A name that would otherwise close the string and add members of its own.
  const std::string model = "gpt-4o\",\"temperature\":2,\"x\":\"é\n";
  // A direct call, so the name reaches the body without any routing.
  StreamChatCompletion("k", model, "[]", nullptr, nullptr);
  const auto requests = Api.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Body,
            R"({"model":"gpt-4o\",\"temperature\":2,\"x\":\"\u00E9\n","stream":true,"messages":[],"temperature":0.2})");
  const auto body = ParseJson(requests[0].Body);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->Find("model")->Text(), model);
  // Four members, model, stream, messages and temperature: the "temperature" and "x" inside the
  // name did not become members.
  EXPECT_EQ(body->MemberCount(), 4u);
}

TEST_F(StreamRequestTest, HistoryGetsTheQuestionButNotTheAnswer) {
  // The first call on a fresh engine puts the default system message before the question; the
  // streamed "Fine." is never added.
  Engine.StreamQuestion("one", "k", "gpt-4o", nullptr, nullptr);
  Engine.StreamQuestion("two", "k", "gpt-5", nullptr, nullptr);
  EXPECT_EQ(HistoryOf(Engine), (std::vector<std::string>{"system: You are a helpful assistant.", "user: one",
                                                     "user: two"}));

  // A history that does not start with a system message gets the default once, at its
  // front, and sends it there, on both routes.
  for (const char* model : {"gpt-4o", "gpt-5"}) {
    TChatter40 other(Harness.Workbench);
    other.AddMessage("user", "earlier");
    other.StreamQuestion("q", "k", model, nullptr, nullptr);
    EXPECT_EQ(HistoryOf(other), (std::vector<std::string>{"system: You are a helpful assistant.",
                                                      "user: earlier", "user: q"}))
        << model;
  }
  // Two requests from Engine, then one per model of the loop, so index 2 is the gpt-4o body and
  // index 3 the gpt-5 body.
  const auto requests = Api.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_NE(requests[2].Body.find(R"("messages":[{"role":"system","content":"You are a helpful assistant."},)"
                                  R"({"role":"user","content":"earlier"},{"role":"user","content":"q"}])"),
            std::string::npos)
      << requests[2].Body;
  EXPECT_NE(requests[3].Body.find(R"("input": [{"role":"system","content":[{"type":"input_text","text":"You are a helpful assistant."}]},)"
                                  R"({"role":"user","content":[{"type":"input_text","text":"earlier"}]},)"
                                  R"({"role":"user","content":[{"type":"input_text","text":"q"}]}],)"),
            std::string::npos)
      << requests[3].Body;
}

TEST_F(StreamRequestTest, OnlyTheLastEightMessagesAreSent) {
  // Eight questions plus the system message make nine in the history; with a window of eight the
  // oldest, the system message, is left out, so the sent messages run from q0 to q7.
  for (int i = 0; i < 8; ++i) Engine.StreamQuestion("q" + std::to_string(i), "k", "gpt-4o", nullptr, nullptr);
  ASSERT_EQ(Engine.Messages().size(), 9u);
  const auto body = ParseJson(Api.Requests().back().Body);
  ASSERT_TRUE(body);
  // The system message has left the window.
  const JsonValue& window = *body->Find("messages");
  ASSERT_EQ(window.Size(), 8u);
  EXPECT_EQ(window.At(0).Find("content")->Text(), "q0");
  EXPECT_EQ(window.At(7).Find("content")->Text(), "q7");
}

TEST_F(StreamRequestTest, AKeyFromAFileEndingInALineBreakGoesOutTrimmed) {
  // Both the blank in front and the trailing CR LF are removed before the key goes into the
  // header.
  StreamChatCompletion(" sk-test\r\n", "gpt-4o", "[]", nullptr, nullptr);
  const auto requests = Api.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("Authorization"), "Bearer sk-test");
}

TEST_F(StreamRequestTest, ATransportFailureReachesTheCallerWithoutAnEnd) {
  // Points the requests at a local port expected to refuse the connection, so neither route gets a
  // reply.
  const ScopedEnv refused("OPENAI_BASE_URL",
                          "http://127.0.0.1:" + std::to_string(RefusedLocalPort()) + "/v1/");
  for (const char* model : {"gpt-5", "gpt-4o"}) {
    // The transport error comes out of StreamQuestion on both routes, and no callback runs since
    // nothing was read.
    EXPECT_THROW(Engine.StreamQuestion("q", "k", model, Recorded.OnDelta(), Recorded.OnDone()),
                 EHttpTransportError)
        << model;
  }
  EXPECT_TRUE(Recorded.Events.empty());
  // The system message and both questions: each question is added before its request is sent and
  // stays when the request fails.
  EXPECT_EQ(Engine.Messages().size(), 3u);  // the questions stay in the history
}

TEST_F(StreamRequestTest, AReplyCutShortEndsTheAnswerOnlyIfAnEventDid) {
  const struct {
    std::string Body;
    std::vector<std::string> Events;
  } cases[] = {
      {TextDeltaEvent("a") + Done, {"a", EndEvent}},
      {TextDeltaEvent("a"), {"a"}},
  };
  for (const auto& c : cases) {
    // The reply promises more than it sends, and the connection closes.
    Api.Server.SetReply("POST", "/v1/responses", FakeReply(200, {{"Content-Length", "1000"}}, c.Body));
    StreamEvents recorded;
    EXPECT_THROW(StreamResponses("k", "gpt-5", "{}", recorded.OnDelta(), recorded.OnDone()),
                 EHttpTransportError);
    // Fragments read before the failure stay delivered; an end appears only where [DONE] arrived,
    // so a cut reply does not count as the end of the request.
    EXPECT_EQ(recorded.Events, c.Events);
  }
}

TEST_F(StreamRequestTest, AStreamLargerThanAReplyMayBeEndsWithAnErrorInsteadOfGrowingWithoutBound) {
  // An answer, then comment lines that never end the stream: a server gone wrong.
  const std::string filler = ": " + std::string(1024 * 1024 - 3, 'x') + "\n";
  std::vector<std::string> pieces{ChatChunk("\"a\"")};
  // The added elements are copies of filler: with the 64 MiB limit named in the expected message,
  // 1 + 64 + 1 gives 66 pieces, the chunk and 65 MiB of comments, so the limit is passed while the
  // stream never ends.
  pieces.resize(1 + HttpClient::MaxBodyBytes / filler.size() + 1, filler);
  Api.Answer("chat/completions", std::move(pieces));
  try {
    StreamChatCompletion("k", "gpt-4o", "[]", Recorded.OnDelta(), Recorded.OnDone());
    ADD_FAILURE() << "no error";
  } catch (const EHttpTransportError& error) {
    // The message is compared exactly, the limit included.
    EXPECT_EQ(error.Message(), "The streamed reply is larger than 64 MiB; the rest was not read");
  }
  EXPECT_EQ(Recorded.Events, std::vector<std::string>{"a"});  // no end: the reply was cut
}

TEST_F(StreamRequestTest, AnErrorRaisedByACallbackEndsTheRequestAndReachesTheCaller) {
  Api.Answer("chat/completions", {ChatChunk("\"a\""), ChatChunk("\"stop\""), ChatChunk("\"c\""), Done});
  // Records each fragment in the fixture and raises on "stop", so "c" and [DONE] are never
  // delivered.
  const auto stopAt = [this](const std::string& text) {
    Recorded.Events.push_back(text);
    if (text == "stop") throw Exception("stopped by the caller");
  };
  try {
    Engine.StreamQuestion("q", "k", "gpt-4o", stopAt, Recorded.OnDone());
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    // ClassName shows that the caller gets the very class the callback raised, not another one
    // wrapping it.
    EXPECT_EQ(error.ClassName(), "Exception");
    EXPECT_EQ(error.Message(), "stopped by the caller");
  }
  EXPECT_EQ(Recorded.Events, (std::vector<std::string>{"a", "stop"}));

  // The end callback may raise too; it is still called only once.
  Api.Answer("responses", {Done, TextDeltaEvent("late")});
  int ends = 0;
  EXPECT_THROW(StreamResponses("k", "gpt-5", "{}", nullptr,
                               [&ends] {
                                 ++ends;
                                 throw EArgumentException("end refused");
                               }),
               EArgumentException);
  // The end callback raised at [DONE] and was not called a second time when the request ended.
  EXPECT_EQ(ends, 1);
}

}  // namespace

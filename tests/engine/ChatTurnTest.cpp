// The chat turn of the chat engine against the fake API server: what it takes from the
// window, what it sends, what it records in the history and what it writes to the log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <thread>
#include <ostream>
#include <tuple>

#include "engine/ChatTurn.h"
#include "engine/ChatWorker.h"
#include "tests/engine/ChatEngineSupport.h"
#include "tests/engine/FakeResponsesApi.h"
#include "tests/support/NamedCase.h"
#include "tests/support/ScopedEnv.h"

namespace {

using ::testing::ElementsAre;

class ChatTurnTest : public ::testing::Test {
 protected:
  // Every turn gets a key, the gpt-5 model and a frozen tick reading, so timed lines read "0 ms";
  // each test sets the API's replies itself.
  ChatTurnTest() {
    Chat.H.State().SetCApiKeyVar2("sk-test");
    Chat.H.State().SetRequest_Model2("gpt-5");
    Chat.H.Workbench->TickCount = [] { return 7u; };
  }
  std::vector<std::string> Turn(const std::string& input) { return Chat.Turn(input); }

  // Members are built in order, so the dump set-up, the fake API and USERNAME exist before the
  // chat harness and outlive it.
  NewDebugDumps Dumps;
  FakeResponsesApi Api;
  ScopedEnv UserName{"USERNAME", "teacher"};
  ChatHarness Chat;
};

// The typed text becomes "User: Hi\r\n". The user item of the request carries the transcript so
// far. The answer is trimmed, from "  Hello.  " to "Hello.", before it reaches the log, the
// transcript and the history.
TEST_F(ChatTurnTest, FirstTurnOnGpt5SendsTheDefaultSystemMessageAndTheTranscript) {
  Api.Answer(ResponsesReply("  Hello.  "));
  EXPECT_THAT(Turn("Hi"), ElementsAre("", "[S] 0 ms [CHAT] via /responses model=gpt-5", "Answer: Hello."));
  EXPECT_EQ(Chat.Error, "");

  const auto requests = Api.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Target, "/v1/responses");
  EXPECT_EQ(requests[0].Header("Authorization"), "Bearer sk-test");
  // The body is compared as exact text, so the key order, the two-space separators,
  // max_output_tokens of 2048 and stream false are all fixed.
  EXPECT_EQ(requests[0].Body,
            R"({  "model": "gpt-5",  "input": [)"
            R"({"role":"system","content":[{"type":"input_text","text":"You are a helpful assistant."}]},)"
            R"({"role":"user","content":[{"type":"input_text","text":"User: Hi\r\n"}]}],)"
            R"(  "max_output_tokens": 2048,  "stream": false})");
  // The transcript gains the user line and "ChatGPT: " plus the answer, each ending in CRLF.
  EXPECT_EQ(Chat.H.View.Conversation, "User: Hi\r\nChatGPT: Hello.\r\n");
  // The input box is cleared once its text has been taken.
  EXPECT_EQ(Chat.H.View.Input, "");
  EXPECT_THAT(Chat.History(), ElementsAre("system: You are a helpful assistant.", "user: User: Hi\r\n",
                                          "assistant: Hello."));
  // The answer line, the transcript entry and the scrolling come in one posted step.
  EXPECT_EQ(Chat.H.View.Events.back(), "scrolled");
}

// Each user item carries the whole transcript, so turn 2's item holds q1, its answer and q2. At
// most 8 history items go out. Turn 4 has the system message, three pairs and a user item, 8 in
// all, and keeps the system message. Turn 5 would have 10, so the first two drop and the first
// answer leads.
TEST_F(ChatTurnTest, EveryTurnSendsTheWholeTranscriptAndFromTheFifthOnNoSystemMessage) {
  Api.Answer(ResponsesReply("ok"));
  for (const char* text : {"q1", "q2", "q3", "q4", "q5"}) Turn(text);

  const auto requests = Api.Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(InputOf(requests[1]).back(), "user: User: q1\r\nChatGPT: ok\r\nUser: q2\r\n");
  const auto fourth = InputOf(requests[3]);
  ASSERT_EQ(fourth.size(), 8u);
  EXPECT_EQ(fourth.front(), "system: You are a helpful assistant.");
  const auto fifth = InputOf(requests[4]);
  ASSERT_EQ(fifth.size(), 8u);
  EXPECT_EQ(fifth[0], "assistant: ok");  // the first answer; the system message has left
  EXPECT_EQ(fifth[1], "user: User: q1\r\nChatGPT: ok\r\nUser: q2\r\n");
  // One system message plus five users and five answers gives 11.
  EXPECT_EQ(Chat.Engine.Messages().size(), 11u);
}

// An empty output list gives the placeholder in the log, the transcript and the history, and
// leaves one dump path.
TEST_F(ChatTurnTest, AResponsesReplyWithoutTextIsRecordedAsCantGetAnswer) {
  Api.Answer(Reply(200, R"({"output":[]})"));
  EXPECT_THAT(Turn("Hi"), ElementsAre("", "[S] 0 ms [CHAT] via /responses model=gpt-5",
                                      "Answer: Can't Get Answer"));
  EXPECT_EQ(Chat.History().back(), "assistant: Can't Get Answer");
  EXPECT_EQ(Chat.H.View.Conversation, "User: Hi\r\nChatGPT: Can't Get Answer\r\n");
  EXPECT_EQ(Dumps.Paths().size(), 1u);
}

// Only a truly empty input skips the request; the set-up's empty log line and the input taking
// still happen.
TEST_F(ChatTurnTest, OnlyAnEmptyInputBoxEndsTheTurnWithoutARequest) {
  EXPECT_THAT(Turn(""), ElementsAre(""));  // the client set-up still ran
  EXPECT_TRUE(Api.Requests().empty());
  EXPECT_TRUE(Chat.Engine.Messages().empty());
  EXPECT_EQ(Chat.H.View.Conversation, "");
  EXPECT_THAT(Chat.H.View.Events, ElementsAre("log ", "input taken"));

  // Blanks are a question: the emptiness test is on the text as taken.
  Api.Answer(ResponsesReply("ok"));
  // A single blank is sent as a question, giving "User: " plus the blank.
  Turn(" ");
  ASSERT_EQ(Api.Requests().size(), 1u);
  EXPECT_EQ(InputOf(Api.Requests()[0]).back(), "user: User:  \r\n");
}

TEST_F(ChatTurnTest, ElapsedTimeSurvivesAWrapOfTheTickCounter) {
  // From 0xFFFFFF00 to 0x64 the counter wraps: 0x100 + 0x64 = 256 + 100 = 356 ms.
  std::deque<std::uint32_t> ticks = {0xFFFFFF00u, 0x64u};
  Chat.H.Workbench->TickCount = [&ticks] {
    const auto tick = ticks.front();
    ticks.pop_front();
    return tick;
  };
  Api.Answer(ResponsesReply("ok"));
  EXPECT_THAT(Turn("Hi"), ElementsAre("", "[S] 356 ms [CHAT] via /responses model=gpt-5", "Answer: ok"));
}

TEST_F(ChatTurnTest, TheModelLineShowsTheModelAsItStandsWhenTheAnswerCame) {
  // The teacher picks another model while the request is out (the second tick reading
  // is taken when the reply is in).
  Api.Answer(ResponsesReply("ok"));
  // The lambda holds the shared state and counts its own calls. The second call switches the model
  // to o3 after the request was sent with gpt-5, so the log shows o3 and the request shows gpt-5.
  Chat.H.Workbench->TickCount = [state = Chat.H.Workbench->State, calls = 0]() mutable {
    if (++calls == 2) state->SetRequest_Model2("o3");
    return 7u;
  };
  EXPECT_THAT(Turn("Hi"), ElementsAre("", "[S] 0 ms [CHAT] via /responses model=o3", "Answer: ok"));
  EXPECT_EQ(ModelOf(Api.Requests()[0]), "gpt-5");
}

// The Chat Completions API, directly and as the fallback

FakeReply Completion(const std::string& content) {
  // The content is spliced into the body without escaping, so callers pass text without quotes or
  // backslashes.
  return Reply(200, R"({"id":"c1","object":"chat.completion","created":1,"model":"gpt-4o",)"
                    R"("choices":[{"index":0,"message":{"role":"assistant","content":")" +
                        content + R"("},"finish_reason":"stop"}]})");
}

struct RouteCase : TNamedCase {
  std::string Model;
  // The path is the one the server recorded, including the "/v1" prefix.
  std::string Path;  // where the request goes
  std::string Line;  // the timed line, stamp masked
};

class ChatRouteTest : public ChatTurnTest, public ::testing::WithParamInterface<RouteCase> {};

// The route follows the name as stored. "O3" in capitals and "o4-mini" go to /responses. "gpt-4o "
// and " gpt-5", with their blanks, and "gpt-4" go to /chat/completions. In every case the name is
// sent and logged unchanged.
TEST_P(ChatRouteTest, TheModelNameAsStoredChoosesTheApi) {
  Api.Answer(ResponsesReply("ok"));
  // Both endpoints are served, so a wrong route would still get an answer; only the recorded
  // target tells them apart.
  Api.Server.SetReply("POST", "/v1/chat/completions", Completion("ok"));
  Chat.H.State().SetRequest_Model2(GetParam().Model);
  EXPECT_THAT(Turn("Hi"), ElementsAre("", GetParam().Line, "Answer: ok"));
  const auto requests = Api.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Target, GetParam().Path);
  EXPECT_EQ(ModelOf(requests[0]), GetParam().Model);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ChatRouteTest,
    ::testing::Values(
        RouteCase{"O3InCapitals", "O3", "/v1/responses", "[S] 0 ms [CHAT] via /responses model=O3"},
        RouteCase{"O4Mini", "o4-mini", "/v1/responses", "[S] 0 ms [CHAT] via /responses model=o4-mini"},
        RouteCase{"Gpt4oWithATrailingBlank", "gpt-4o ", "/v1/chat/completions",
                  "[S] 0 ms [CHAT] via /chat model=gpt-4o "},
        RouteCase{"Gpt5WithALeadingBlank", " gpt-5", "/v1/chat/completions",
                  "[S] 0 ms [CHAT] via /chat model= gpt-5"},
        RouteCase{"Gpt4", "gpt-4", "/v1/chat/completions", "[S] 0 ms [CHAT] via /chat model=gpt-4"}),
    CaseName);

// A JSON string as the client library writes it, for the texts of these tests.
std::string Quoted(std::string text) {
  // Only CR and LF are escaped, the only special characters these tests' texts contain.
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out + "\"";
}

// The "messages" of a Chat Completions request as "role: content" lines.
std::vector<std::string> MessagesOf(const RecordedRequest& request) {
  std::vector<std::string> items;
  const auto body = ParseJson(request.Body);
  // A body that does not parse, or that lacks "messages", gives an empty list.
  const JsonValue* messages = body ? body->Find("messages") : nullptr;
  for (std::size_t i = 0; messages != nullptr && i < messages->Size(); ++i) {
    // Each item is expected to have both a role and a content.
    items.push_back(messages->At(i).Find("role")->Text() + ": " + messages->At(i).Find("content")->Text());
  }
  return items;
}

// On both routes, a history that begins with a user message gets the default system message
// inserted once at its front. It appears in the request and stays in the kept history.
TEST_F(ChatTurnTest, AHistoryWithoutASystemMessageGetsTheDefaultOnceAtItsFront) {
  Api.Answer(ResponsesReply("ok"));
  Api.Server.SetReply("POST", "/v1/chat/completions", Completion("ok"));
  // Each model gets a fresh harness and engine, while the fake API and its recorded requests are
  // shared, which gives one request for each route.
  for (const char* model : {"gpt-5", "gpt-4"}) {
    SCOPED_TRACE(model);
    ChatHarness chat;
    chat.H.State().SetCApiKeyVar2("sk-test");
    chat.H.State().SetRequest_Model2(model);
    chat.Engine.AddMessage("user", "earlier");
    chat.Turn("Hi");
    EXPECT_THAT(chat.History(), ElementsAre("system: You are a helpful assistant.", "user: earlier",
                                            "user: User: Hi\r\n", "assistant: ok"));
  }
  const auto requests = Api.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_THAT(InputOf(requests[0]),
              ElementsAre("system: You are a helpful assistant.", "user: earlier", "user: User: Hi\r\n"));
  EXPECT_THAT(MessagesOf(requests[1]),
              ElementsAre("system: You are a helpful assistant.", "user: earlier", "user: User: Hi\r\n"));
}

TEST_F(ChatTurnTest, AFailedResponsesRequestFallsBackToGpt4oWithTheLastEightMessages) {
  // The Responses replies are served in the order they were added: four successes, then a 500 for
  // the fifth turn.
  for (int i = 0; i < 4; ++i) Api.Server.AddReply("POST", "/v1/responses", ResponsesReply("ok"));
  Api.Server.AddReply("POST", "/v1/responses", Reply(500, "down"));
  Api.Server.SetReply("POST", "/v1/chat/completions", Completion(" fallback "));
  for (const char* text : {"q1", "q2", "q3", "q4"}) Turn(text);

  // The failure is logged with its error, and the turn is then retried on /chat/completions with
  // gpt-4o. The fallback answer " fallback " is trimmed.
  EXPECT_THAT(Turn("q5"), ElementsAre("[S] 0 ms [CHAT-EXC] /responses HTTP 500 /responses: down",
                                      "[S] 0 ms [CHAT-FB] via /chat model=gpt-4o", "Answer: fallback"));
  const auto requests = Api.Requests();
  ASSERT_EQ(requests.size(), 6u);
  const RecordedRequest& fallback = requests[5];
  EXPECT_EQ(fallback.Target, "/v1/chat/completions");
  std::vector<std::string> headers;
  for (const auto& header : fallback.Headers) {
    for (const char* name : {"Authorization", "Content-Type", "Accept"}) {
      if (header.Name == name) headers.push_back(header.Name + ": " + header.Value);
    }
  }
  EXPECT_THAT(headers, ElementsAre("Authorization: Bearer sk-test", "Content-Type: application/json",
                                   "Accept: application/json"));
  // The history holds the system message, four answered turns and this user message; the
  // last 8 of those ten go out, oldest first.
  std::string transcript;
  // The history is rebuilt as the engine kept it. Each user item is the transcript up to its
  // question and each answer is "ok"; q5 has no answer yet.
  std::vector<std::string> messages;
  for (const char* text : {"q1", "q2", "q3", "q4", "q5"}) {
    transcript += std::string("User: ") + text + "\r\n";
    messages.push_back(R"({"role":"user","content":)" + Quoted(transcript) + "}");
    if (std::string(text) != "q5") messages.push_back(R"({"role":"assistant","content":"ok"})");
    transcript += "ChatGPT: ok\r\n";
  }
  std::string expected = R"({"model":"gpt-4o","messages":[)";
  // Starting at index 1 drops q1's user item. Of the ten-item history, the system message and q1
  // fall outside the last eight, leaving a1 through u5.
  for (std::size_t i = 1; i < messages.size(); ++i) expected += (i > 1 ? "," : "") + messages[i];
  // The fallback body has no blanks between its tokens and uses max_completion_tokens rather than
  // max_output_tokens.
  expected += R"(],"max_completion_tokens":2048})";
  EXPECT_EQ(fallback.Body, expected);
  EXPECT_EQ(Chat.History().back(), "assistant: fallback");
  // After the fallback answer the history again holds 11 messages: the system message, five users
  // and five answers.
  EXPECT_EQ(Chat.Engine.Messages().size(), 11u);
}

TEST_F(ChatTurnTest, AnErrorMessageIsShownCutTo160Characters) {
  Api.Answer(Reply(500, std::string(200, 'x')));
  Api.Server.SetReply("POST", "/v1/chat/completions", Completion("fb"));
  // The four lines are the empty opening line, the exception line, the fallback line and the
  // answer.
  const auto lines = Turn("Hi");
  ASSERT_EQ(lines.size(), 4u);
  // "HTTP 500 /responses: " is 21 characters of the 160.
  EXPECT_EQ(lines[1], "[S] 0 ms [CHAT-EXC] /responses HTTP 500 /responses: " + std::string(139, 'x'));
}

// Replies of the Chat Completions API that carry no answer.
struct NoAnswerCase : TNamedCase {
  FakeReply Reply;
  // The error is non-empty when the reply fails with a message and empty when it simply holds no
  // usable answer.
  std::string Error;  // the failure's message; empty when the reply just holds no choice
};

class ChatNoAnswerTest : public ChatTurnTest,
                         public ::testing::WithParamInterface<std::tuple<NoAnswerCase, bool>> {
 protected:
  // The first element of the parameter tuple is the reply case, and the second chooses between the
  // direct and the fallback route.
  const NoAnswerCase& Case() const { return std::get<0>(GetParam()); }
  bool Fallback() const { return std::get<1>(GetParam()); }
};

// Each case runs directly on gpt-4 and again as the fallback from gpt-5 after a 503.
TEST_P(ChatNoAnswerTest, ShowsCantGetAnswerAndRecordsNothing) {
  Api.Answer(Reply(503, "busy"));
  Api.Server.SetReply("POST", "/v1/chat/completions", Case().Reply);
  Chat.H.State().SetRequest_Model2(Fallback() ? "gpt-5" : "gpt-4");
  std::vector<std::string> expected;
  if (Fallback()) expected.push_back("[S] 0 ms [CHAT-EXC] /responses HTTP 503 /responses: busy");
  // A case with an error gives an exception line tagged by its route. A case without one gives the
  // normal timed line, which on the fallback shows "(empty)" instead of the model.
  if (!Case().Error.empty()) {
    expected.push_back(std::string("[S] 0 ms ") + (Fallback() ? "[CHAT-FB-EXC] /chat " : "[CHAT-EXC] /chat ") +
                       Case().Error);
  } else {
    expected.push_back(Fallback() ? "[S] 0 ms [CHAT-FB] via /chat (empty)"
                                  : "[S] 0 ms [CHAT] via /chat model=gpt-4");
  }
  expected.push_back("Answer: Can't Get Answer");

  const auto lines = Turn("Hi");
  ASSERT_FALSE(lines.empty());
  // The first line is left out of the comparison.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
  // No answer is recorded, so the history ends on the user item, while the transcript still shows
  // the placeholder.
  EXPECT_EQ(Chat.History().back(), "user: User: Hi\r\n");
  EXPECT_EQ(Chat.H.View.Conversation, "User: Hi\r\nChatGPT: Can't Get Answer\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ChatNoAnswerTest,
    ::testing::Combine(
        ::testing::Values(
            NoAnswerCase{"NoChoice", Reply(200, R"({"choices":[]})"), ""},
            NoAnswerCase{"EmptyObject", Reply(200, "{}"), ""},
            NoAnswerCase{"NoObject", Reply(200, "[]"), ""},
            NoAnswerCase{"EmptyBody", Reply(200, ""), ""},
            NoAnswerCase{"NullChoices", Reply(200, R"({"choices":null})"),
                         "The chat completion reply has no choices list"},
            NoAnswerCase{"ChoiceWithoutMessage", Reply(200, R"({"choices":[{"index":0}]})"),
                         "The first choice of the chat completion reply has no message"},
            NoAnswerCase{"NotFound", Reply(404, "no such model"),
                         "Request failed\r\nstatus: 404\r\nResponse: no such model"}),
        ::testing::Bool()),
    [](const auto& info) {
      // The test name is the reply case plus "AsFallback" or "Direct".
      return std::string(std::get<0>(info.param).Name) + (std::get<1>(info.param) ? "AsFallback" : "Direct");
    });

// The chat engine's first turn meets the gate; USERNAME is unset in all of these.
class ChatGateTest : public ::testing::Test {
 protected:
  // Both endpoints are served and a key is stored, so only the gate decides whether a request goes
  // out and with which header.
  ChatGateTest() {
    Api.Answer(ResponsesReply("ok"));
    Api.Server.SetReply("POST", "/v1/chat/completions", Completion("ok"));
    Chat.H.State().SetCApiKeyVar2("sk-test");
    Chat.H.Workbench->TickCount = [] { return 7u; };
  }

  FakeResponsesApi Api;
  // USERNAME is unset for every test here, so USER alone decides the gate.
  ScopedEnv UserName{"USERNAME", std::nullopt};
  ChatHarness Chat;
};

TEST_F(ChatGateTest, AUserKnownOnlyByUSERPassesTheGate) {
  const ScopedEnv user("USER", "teacher");
  Chat.Turn("Hi");
  EXPECT_EQ(Chat.Error, "");
  ASSERT_EQ(Api.Requests().size(), 1u);
  EXPECT_EQ(Api.Requests()[0].Header("Authorization"), "Bearer sk-test");
}

// With both variables unset, the first turn throws "API key not provided." and sends nothing. The
// second turn sends the only request, without an Authorization header, and its answer is still
// recorded.
TEST_F(ChatGateTest, AfterARefusedGateTheChatCompletionsRequestsCarryNoKey) {
  const ScopedEnv user("USER", std::nullopt);
  Chat.Turn("Hi");
  EXPECT_EQ(Chat.Error, "API key not provided.");
  Chat.Turn("Hi");
  ASSERT_EQ(Api.Requests().size(), 1u);
  EXPECT_FALSE(Api.Requests()[0].HasHeader("Authorization"));
  EXPECT_EQ(Chat.History().back(), "assistant: ok");
}

// A refused first turn writes four lines, keeps "Hi" in the input box and sends nothing.
TEST_F(ChatGateTest, ARefusedFirstTurnLeavesTheInputBoxAndTheLaterTurnsGoOn) {
  const ScopedEnv user("USER", std::nullopt);
  Chat.H.State().SetRequest_Model2("gpt-5");
  EXPECT_EQ(Chat.Turn("Hi").size(), 4u);
  EXPECT_EQ(Chat.Error, "API key not provided.");
  EXPECT_EQ(Chat.H.View.Input, "Hi");
  EXPECT_TRUE(Api.Requests().empty());

  // No gate lines again; the Responses API still gets the window's key.
  EXPECT_THAT(Chat.Turn("Hi"), ElementsAre("[S] 0 ms [CHAT] via /responses model=gpt-5", "Answer: ok"));
  ASSERT_EQ(Api.Requests().size(), 1u);
  EXPECT_EQ(Api.Requests()[0].Header("Authorization"), "Bearer sk-test");
}

TEST(ChatWorkerTest, AFailedTurnPostsTheErrorLineBeforeTheTurnEnds) {
  // Both variables are empty, so the gate refuses and the turn throws.
  const ScopedEnv userName("USERNAME", "");
  const ScopedEnv user("USER", "");
  ChatHarness chat;
  auto engine = std::make_shared<TChatter40>(chat.H.Workbench);
  chat.OnWorker([&] { RunChatWorker(chat.H.Workbench, engine); });
  ASSERT_GE(chat.H.View.Events.size(), 2u);
  // The error line is posted before the turn ends, so "turn ended" stays the last event.
  EXPECT_THAT(std::vector<std::string>(chat.H.View.Events.end() - 2, chat.H.View.Events.end()),
              ElementsAre("log [Error] Exception: API key not provided.", "turn ended"));
}

// The input box is empty, so no request is made and the only events are the opening line, the
// input taking and the end.
TEST(ChatWorkerTest, ATurnThatEndsWellEndsWithTheTurnEnded) {
  const ScopedEnv userName("USERNAME", "teacher");
  ChatHarness chat;
  auto engine = std::make_shared<TChatter40>(chat.H.Workbench);
  chat.OnWorker([&] { RunChatWorker(chat.H.Workbench, engine); });
  EXPECT_THAT(chat.H.View.Events, ElementsAre("log ", "input taken", "turn ended"));
}

// A reset while a chat turn runs, at three moments. From the reset on, the window sees
// nothing more of the turn but its end; the history keeps what the turn put there.
enum class ResetMoment { BeforeTheWorkerStarts, WhileTheRequestIsOut, AfterTheTurnPostedItsLines };

struct ResetCase : TNamedCase {
  ResetMoment Moment;
  std::vector<std::string> Events;  // what the window was told, in order
  std::string Conversation;
  // The history the engine keeps, which survives the reset.
  std::vector<std::string> History;
};

class ChatResetTest : public ::testing::TestWithParam<ResetCase> {
 protected:
  FakeResponsesApi Api;
  ScopedEnv UserName{"USERNAME", "teacher"};
  WorkbenchHarness H;
};

TEST_P(ChatResetTest, TheRestOfTheTurnShowsNothingButItsEnd) {
  const ResetMoment moment = GetParam().Moment;
  Api.Answer(ResponsesReply("ok"));
  H.State().SetRequest_Model2("gpt-5");
  // The first reading of the tick counter is taken just before the request goes out.
  H.Workbench->TickCount = [&, calls = 0]() mutable {
    if (++calls == 1 && moment == ResetMoment::WhileTheRequestIsOut) H.State().EndChatTurn();
    return 7u;
  };
  // The engine runs on the workbench returned by ChatWorkbench.
  const auto engine = std::make_shared<TChatter40>(ChatWorkbench(*H.Workbench));
  H.View.Input = "Hi";
  // BeginChatTurn marks the turn as live, and EndChatTurn ends it the way a reset does.
  H.State().BeginChatTurn();
  if (moment == ResetMoment::BeforeTheWorkerStarts) H.State().EndChatTurn();

  std::atomic<bool> done{false};
  std::thread worker([&] {
    RunChatWorker(H.Workbench, engine);
    done = true;
  });
  // This thread stands for the UI thread: it serves the turn's wait for the input box, and
  // then lets what the turn posts wait in the queue.
  const auto inputTaken = [&] {
    return std::find(H.View.Events.begin(), H.View.Events.end(), "input taken") != H.View.Events.end();
  };
  // The UI is served only until the input has been taken, since the worker waits for it. Later
  // posts then stay queued, so in the third case the reset comes before they run.
  while (!done && !inputTaken()) {
    H.Ui->WaitForWork(10);
    H.Ui->Drain();
  }
  worker.join();
  if (moment == ResetMoment::AfterTheTurnPostedItsLines) H.State().EndChatTurn();
  H.Ui->Drain();

  EXPECT_EQ(H.View.Events, GetParam().Events);
  EXPECT_EQ(H.View.Conversation, GetParam().Conversation);
  std::vector<std::string> history;
  for (const auto& message : engine->Messages()) history.push_back(message->Role() + ": " + message->Content());
  EXPECT_EQ(history, GetParam().History);
  // A request reached the server exactly when the turn got as far as recording its history.
  EXPECT_EQ(Api.Requests().size(), GetParam().History.empty() ? 0u : 1u);
}

// The history of one answered turn: the default system message, the user item and the answer.
const std::vector<std::string> AnsweredTurn = {"system: You are a helpful assistant.", "user: User: Hi\r\n",
                                               "assistant: ok"};

INSTANTIATE_TEST_SUITE_P(
    Moments, ChatResetTest,
    ::testing::Values(
        // Not even the gate's line, and the input box is not touched.
        ResetCase{"BeforeTheWorkerStarts", ResetMoment::BeforeTheWorkerStarts, {"turn ended"}, "", {}},
        ResetCase{"WhileTheRequestIsOut", ResetMoment::WhileTheRequestIsOut,
                  {"log ", "input taken", "turn ended"}, "User: Hi\r\n", AnsweredTurn},
        ResetCase{"AfterTheTurnPostedItsLines", ResetMoment::AfterTheTurnPostedItsLines,
                  {"log ", "input taken", "turn ended"}, "User: Hi\r\n", AnsweredTurn}),
    CaseName);

// A turn begun after an end is shown again. The tick counter here is left unset, so the regex
// accepts any elapsed time.
TEST(ChatWorkerTest, ATurnBegunAfterAResetIsShownAgain) {
  FakeResponsesApi api;
  api.Answer(ResponsesReply("ok"));
  ChatHarness chat;
  const ScopedEnv userName("USERNAME", "teacher");
  const auto engine = std::make_shared<TChatter40>(ChatWorkbench(*chat.H.Workbench));
  chat.H.State().SetRequest_Model2("gpt-5");
  chat.H.State().BeginChatTurn();
  chat.H.State().EndChatTurn();
  chat.H.State().BeginChatTurn();
  chat.H.View.Input = "Hi";
  EXPECT_THAT(chat.OnWorker([&] { RunChatWorker(chat.H.Workbench, engine); }),
              ElementsAre("", ::testing::MatchesRegex(R"(\[S\] [0-9]+ ms \[CHAT\] via /responses model=gpt-5)"),
                          "Answer: ok"));
  EXPECT_EQ(chat.H.View.Events.back(), "turn ended");
}

}  // namespace

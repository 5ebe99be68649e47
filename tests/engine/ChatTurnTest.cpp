// The chat turn of the chat engine against the fake API server: what it takes from the
// window, what it sends, what it records in the history and what it writes to the log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

#include "engine/ChatTurn.h"
#include "engine/ChatWorker.h"
#include "tests/engine/ChatEngineSupport.h"
#include "tests/engine/FakeResponsesApi.h"
#include "tests/support/ScopedEnv.h"

namespace {

using ::testing::ElementsAre;

FakeReply Responses(const std::string& text) { return Reply(200, R"({"output_text":")" + text + R"("})"); }

class ChatTurnTest : public ::testing::Test {
 protected:
  ChatTurnTest() {
    Chat.H.State().SetCApiKeyVar2("sk-test");
    Chat.H.State().SetRequest_Model2("gpt-5");
    Chat.H.Workbench->TickCount = [] { return 7u; };
  }
  std::vector<std::string> Turn(const std::string& input) { return Chat.Turn(input); }

  NewDebugDumps Dumps;
  FakeResponsesApi Api;
  ScopedEnv UserName{"USERNAME", "teacher"};
  ChatHarness Chat;
};

TEST_F(ChatTurnTest, FirstTurnOnGpt5SendsTheDefaultSystemMessageAndTheTranscript) {
  Api.Answer(Responses("  Hello.  "));
  EXPECT_THAT(Turn("Hi"), ElementsAre("", "[S] 0 ms [CHAT] via /responses model=gpt-5", "Answer: Hello."));
  EXPECT_EQ(Chat.Error, "");

  const auto requests = Api.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Target, "/v1/responses");
  EXPECT_EQ(requests[0].Header("Authorization"), "Bearer sk-test");
  EXPECT_EQ(requests[0].Body,
            R"({  "model": "gpt-5",  "input": [)"
            R"({"role":"system","content":[{"type":"input_text","text":"You are a helpful assistant."}]},)"
            R"({"role":"user","content":[{"type":"input_text","text":"User: Hi\r\n"}]}],)"
            R"(  "max_output_tokens": 2048,  "stream": false})");
  EXPECT_EQ(Chat.H.View.Conversation, "User: Hi\r\nChatGPT: Hello.\r\n");
  EXPECT_EQ(Chat.H.View.Input, "");
  EXPECT_THAT(Chat.History(), ElementsAre("system: You are a helpful assistant.", "user: User: Hi\r\n",
                                          "assistant: Hello."));
  // The answer line, the transcript entry and the scrolling come in one posted step.
  EXPECT_EQ(Chat.H.View.Events.back(), "scrolled");
}

TEST_F(ChatTurnTest, EveryTurnSendsTheWholeTranscriptAndFromTheFifthOnNoSystemMessage) {
  Api.Answer(Responses("ok"));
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
  EXPECT_EQ(Chat.Engine.Messages().size(), 11u);
}

TEST_F(ChatTurnTest, AResponsesReplyWithoutTextIsRecordedAsCantGetAnswer) {
  Api.Answer(Reply(200, R"({"output":[]})"));
  EXPECT_THAT(Turn("Hi"), ElementsAre("", "[S] 0 ms [CHAT] via /responses model=gpt-5",
                                      "Answer: Can't Get Answer"));
  EXPECT_EQ(Chat.History().back(), "assistant: Can't Get Answer");
  EXPECT_EQ(Chat.H.View.Conversation, "User: Hi\r\nChatGPT: Can't Get Answer\r\n");
  EXPECT_EQ(Dumps.Paths().size(), 1u);
}

TEST_F(ChatTurnTest, OnlyAnEmptyInputBoxEndsTheTurnWithoutARequest) {
  EXPECT_THAT(Turn(""), ElementsAre(""));  // the client set-up still ran
  EXPECT_TRUE(Api.Requests().empty());
  EXPECT_TRUE(Chat.Engine.Messages().empty());
  EXPECT_EQ(Chat.H.View.Conversation, "");
  EXPECT_THAT(Chat.H.View.Events, ElementsAre("log ", "input taken"));

  // Blanks are a question: the emptiness test is on the text as taken.
  Api.Answer(Responses("ok"));
  Turn(" ");
  ASSERT_EQ(Api.Requests().size(), 1u);
  EXPECT_EQ(InputOf(Api.Requests()[0]).back(), "user: User:  \r\n");
}

TEST_F(ChatTurnTest, ElapsedTimeSurvivesAWrapOfTheTickCounter) {
  std::deque<std::uint32_t> ticks = {0xFFFFFF00u, 0x64u};
  Chat.H.Workbench->TickCount = [&ticks] {
    const auto tick = ticks.front();
    ticks.pop_front();
    return tick;
  };
  Api.Answer(Responses("ok"));
  EXPECT_THAT(Turn("Hi"), ElementsAre("", "[S] 356 ms [CHAT] via /responses model=gpt-5", "Answer: ok"));
}

TEST_F(ChatTurnTest, TheModelLineShowsTheModelAsItStandsWhenTheAnswerCame) {
  // The teacher picks another model while the request is out (the second tick reading
  // is taken when the reply is in).
  Api.Answer(Responses("ok"));
  Chat.H.Workbench->TickCount = [state = Chat.H.Workbench->State, calls = 0]() mutable {
    if (++calls == 2) state->SetRequest_Model2("o3");
    return 7u;
  };
  EXPECT_THAT(Turn("Hi"), ElementsAre("", "[S] 0 ms [CHAT] via /responses model=o3", "Answer: ok"));
  EXPECT_EQ(ModelOf(Api.Requests()[0]), "gpt-5");
}

TEST(ChatGateTest, ARefusedFirstTurnLeavesTheInputBoxAndTheLaterTurnsGoOn) {
  const ScopedEnv userName("USERNAME", std::nullopt);
  const ScopedEnv user("USER", std::nullopt);
  FakeResponsesApi api;
  api.Answer(Responses("ok"));
  ChatHarness chat;
  chat.H.State().SetCApiKeyVar2("sk-test");
  chat.H.State().SetRequest_Model2("gpt-5");
  chat.H.Workbench->TickCount = [] { return 7u; };

  EXPECT_EQ(chat.Turn("Hi").size(), 4u);
  EXPECT_EQ(chat.Error, "API key not provided.");
  EXPECT_EQ(chat.H.View.Input, "Hi");
  EXPECT_TRUE(api.Requests().empty());

  // No gate lines again; the Responses API still gets the window's key.
  EXPECT_THAT(chat.Turn("Hi"), ElementsAre("[S] 0 ms [CHAT] via /responses model=gpt-5", "Answer: ok"));
  ASSERT_EQ(api.Requests().size(), 1u);
  EXPECT_EQ(api.Requests()[0].Header("Authorization"), "Bearer sk-test");
}

TEST(ChatWorkerTest, AFailedTurnPostsTheErrorLineBeforeTheTurnEnds) {
  const ScopedEnv userName("USERNAME", "");
  const ScopedEnv user("USER", "");
  ChatHarness chat;
  auto engine = std::make_shared<TChatter40>(chat.H.Workbench);
  chat.OnWorker([&] { RunChatWorker(chat.H.Workbench, engine); });
  ASSERT_GE(chat.H.View.Events.size(), 2u);
  EXPECT_THAT(std::vector<std::string>(chat.H.View.Events.end() - 2, chat.H.View.Events.end()),
              ElementsAre("log [Error] Exception: API key not provided.", "turn ended"));
}

TEST(ChatWorkerTest, ATurnThatEndsWellEndsWithTheTurnEnded) {
  const ScopedEnv userName("USERNAME", "teacher");
  ChatHarness chat;
  auto engine = std::make_shared<TChatter40>(chat.H.Workbench);
  chat.OnWorker([&] { RunChatWorker(chat.H.Workbench, engine); });
  EXPECT_THAT(chat.H.View.Events, ElementsAre("log ", "input taken", "turn ended"));
}

}  // namespace

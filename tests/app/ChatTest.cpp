// The chat button against a fake API server: one turn at a time on a worker, the lines and
// the transcript it leaves, the gate's error line, and closing the window mid-turn.

#include <QComboBox>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <thread>

#include "app/MemoBox.h"
#include "app/SettingsFiles.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ApiMessages.h"
#include "tests/support/FakeOpenAIApi.h"
#include "tests/support/ScopedEnv.h"

namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

const std::string Stamp = R"(\[[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z\] [0-9]+ ms )";

class ChatButton : public TWindowTest, public FakeOpenAIApi {
 protected:
  void SetUp() override {
    WriteBytes(SettingsFilePath(API_KEY_FILE), "sk-test");
    WriteBytes(SettingsFilePath(MODEL_FILE), "gpt-5");
  }
  // Types `text` into the input box and runs one chat turn to its end.
  void Turn(const std::string& text) {
    FForm->Memo1->SetText(text);
    Click(FForm->Button6);
    EXPECT_FALSE(FForm->Button6->isEnabled());
    WaitUntil([&] { return FForm->Button6->isEnabled(); });
  }

  void Answer(FakeReply reply) { Server.SetReply("POST", "/v1/responses", std::move(reply)); }

  ScopedEnv FUser{"USERNAME", "teacher"};
};

TEST_F(ChatButton, ATurnShowsTheAnswerAndAddsBothEntriesToTheTranscript) {
  Answer(ResponsesReply("Hello."));
  TForm1& form = OpenWindow();
  Turn("Hi");
  EXPECT_THAT(LogAfterStart(), ElementsAre("", MatchesRegex(Stamp + "\\[CHAT\\] via /responses model=gpt-5"),
                                       "Answer: Hello."));
  EXPECT_EQ(form.Memo1->Text(), "");

  // The next turn sends the whole transcript: both entries of the first turn and its own.
  Turn("More");
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_THAT(InputOf(requests[0]), ElementsAre("system: You are a helpful assistant.", "user: User: Hi\r\n"));
  EXPECT_THAT(InputOf(requests[1]),
              ElementsAre("system: You are a helpful assistant.", "user: User: Hi\r\n",
                          "assistant: Hello.",
                          "user: User: Hi\r\nChatGPT: Hello.\r\nUser: More\r\n"));
}

TEST_F(ChatButton, AKeyFileEndingInALineBreakStillAuthorisesTheChatCompletionsRequest) {
  WriteBytes(SettingsFilePath(API_KEY_FILE), "sk-test\r\n");
  WriteBytes(SettingsFilePath(MODEL_FILE), "gpt-4");
  Server.SetReply("POST", "/v1/chat/completions",
                   Reply(200, R"({"choices":[{"message":{"role":"assistant","content":"ok"}}]})"));
  OpenWindow();
  Turn("Hi");
  EXPECT_THAT(LogAfterStart(), ElementsAre("", MatchesRegex(Stamp + "\\[CHAT\\] via /chat model=gpt-4"),
                                       "Answer: ok"));
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].Target, "/v1/chat/completions");
  EXPECT_EQ(Requests()[0].Header("Authorization"), "Bearer sk-test");
}

TEST_F(ChatButton, AfterAResetTheTranscriptStartsAgainWhileTheHistoryStays) {
  Answer(ResponsesReply("A"));
  TForm1& form = OpenWindow();
  Turn("Hi");
  Click(form.Button3);
  Turn("Again");
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_THAT(InputOf(requests[1]), ElementsAre("system: You are a helpful assistant.", "user: User: Hi\r\n",
                                                "assistant: A", "user: User: Again\r\n"));
}

TEST_F(ChatButton, AResetDuringATurnEndsItForTheWindowWhileTheHistoryKeepsIt) {
  Server.AddReply("POST", "/v1/responses", ResponsesReply("late", std::chrono::milliseconds(1000)));
  Server.AddReply("POST", "/v1/responses", ResponsesReply("B"));
  TForm1& form = OpenWindow();
  form.Memo1->SetText("Hi");
  Click(form.Button6);
  WaitUntil([&] { return !Requests().empty(); });
  Click(form.Button3);
  // The button waits for the request, as after any turn.
  EXPECT_FALSE(form.Button6->isEnabled());
  WaitUntil([&] { return form.Button6->isEnabled(); });
  // Neither the timing line nor the answer of the old turn.
  EXPECT_THAT(Lines(form.Memo2), ElementsAre("Please make a new inquiry."));

  // The transcript holds no "ChatGPT: " entry of the old turn; the history does.
  Turn("Again");
  EXPECT_THAT(Lines(form.Memo2), ElementsAre("Please make a new inquiry.",
                                             MatchesRegex(Stamp + "\\[CHAT\\] via /responses model=gpt-5"),
                                             "Answer: B"));
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_THAT(InputOf(requests[1]), ElementsAre("system: You are a helpful assistant.", "user: User: Hi\r\n",
                                                "assistant: late", "user: User: Again\r\n"));
}

TEST_F(ChatButton, AnEmptyInputBoxRunsTheSetUpAndAsksNothing) {
  OpenWindow();
  Turn("");
  EXPECT_THAT(LogAfterStart(), ElementsAre(""));
  EXPECT_TRUE(Requests().empty());
}

TEST_F(ChatButton, ARefusedGateEndsTheFirstTurnWithTheErrorLineAndTheButtonUsable) {
  const ScopedEnv userName("USERNAME", std::nullopt);
  const ScopedEnv user("USER", std::nullopt);
  Answer(ResponsesReply("A"));
  TForm1& form = OpenWindow();
  Turn("Hi");
  EXPECT_THAT(LogAfterStart(), ElementsAre("API key not found in system.",
                                       "It is strongly recommended that you set the API key using "
                                       "environvment variable OPENAI_API_KEY.",
                                       "Please enter your API key manually: ", "",
                                       "[Error] Exception: API key not provided."));
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(form.Memo1->Text(), "Hi");  // nothing was taken from the input box

  // The next click runs a turn at once, without the gate.
  Click(form.Button6);
  WaitUntil([&] { return form.Button6->isEnabled(); });
  EXPECT_EQ(LogAfterStart().back(), "Answer: A");
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(ChatButton, TwoQuickClicksStartOneTurn) {
  Answer(ResponsesReply("A", std::chrono::milliseconds(200)));
  TForm1& form = OpenWindow();
  form.Memo1->SetText("Hi");
  Click(form.Button6);
  Click(form.Button6);  // the button is disabled: the click goes nowhere
  form.Button6Click();  // and a call from elsewhere is refused with a line
  EXPECT_EQ(Lines(form.Memo2).back(), "[Button6] 実行中です。完了をお待ちください。");
  WaitUntil([&] { return form.Button6->isEnabled(); });
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_EQ(LogAfterStart().back(), "Answer: A");
}

TEST_F(ChatButton, AChatTurnAndABatchRunSideBySide) {
  Answer(ResponsesReply("ok", std::chrono::milliseconds(50)));
  TForm1& form = OpenWindow();
  form.Memo1->SetText("Score it");
  Click(form.Button7);
  for (const char* text : {"A1", "A2", "A3"}) {
    form.Memo1->SetText(text);
    Click(form.Button1);
  }
  Click(form.Button2);
  form.Memo1->SetText("Hi");
  Click(form.Button6);
  // The teacher picks a model and saves the key again while both run.
  Click(form.Button10);
  form.ComboBox1->setCurrentIndex(1);
  Click(form.Button9);
  Click(form.Button9);
  EXPECT_EQ(form.Workbench()->State->Request_Model2(), "gpt-5");
  WaitUntil([&] {
    const auto lines = Lines(form.Memo2);
    return form.Button6->isEnabled() && std::count(lines.begin(), lines.end(), "Goodbye.") == 1;
  });
  const auto lines = Lines(form.Memo2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Answer: ok"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[3] Answer: ok"), 1);
  EXPECT_EQ(Requests().size(), 4u);
}

TEST_F(ChatButton, ClosingTheWindowDuringARequestLetsTheTurnEndAlone) {
  Answer(ResponsesReply("late", std::chrono::milliseconds(300)));
  TForm1& form = OpenWindow();
  const std::weak_ptr<TWorkbench> workbench = form.Workbench();
  form.Memo1->SetText("Hi");
  Click(form.Button6);
  WaitUntil([&] { return !Requests().empty(); });
  CloseWindow();
  // The worker ends with its request; what it posts is dropped, and it lets go of the
  // engine and the window's shared state.
  WaitUntil([&] { return workbench.expired(); });
}

TEST_F(ChatButton, ClosingTheWindowWhileTheTurnWaitsForTheInputBoxReleasesIt) {
  Answer(ResponsesReply("A"));
  TForm1& form = OpenWindow();
  const std::weak_ptr<TWorkbench> workbench = form.Workbench();
  form.Memo1->SetText("Hi");
  Click(form.Button6);
  // No events run now, so the worker's step on the UI thread stays queued; the window
  // goes either while the worker waits for it (most likely) or before it asks.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  CloseWindow();
  WaitUntil([&] { return workbench.expired(); });
  EXPECT_TRUE(Requests().empty());
}

}  // namespace

// The batch button against a fake API server: the worker's lines in order, progress,
// "Completed!", the button disabled until the reset, and closing the window mid-batch.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/MemoBox.h"
#include "app/SettingsFiles.h"
#include "platform/Clock.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ApiMessages.h"
#include "tests/support/FakeOpenAIApi.h"
#include "tests/support/ScopedEnv.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class BatchButton : public TWindowTest, public FakeOpenAIApi {
 protected:
  void SetUp() override {
    WriteBytes(SettingsFilePath(API_KEY_FILE), "sk-test");
  }
  // Prompt and answers, typed in as the teacher would.
  void Fill(const std::vector<std::string>& texts) {
    FForm->Memo1->SetText(texts[0]);
    Click(FForm->Button7);
    for (std::size_t i = 1; i < texts.size(); ++i) {
      FForm->Memo1->SetText(texts[i]);
      Click(FForm->Button1);
    }
  }
};

TEST_F(BatchButton, ScoresEveryAnswerAndKeepsTheButtonDisabledUntilTheReset) {
  ScopedEnv user("USERNAME", "teacher");
  Server.AddReply("POST", "/v1/responses", ResponsesReply("R1"));
  Server.AddReply("POST", "/v1/responses", ResponsesReply("R3"));
  TForm1& form = OpenWindow();
  Fill({"Score it", "A1", "No Answer", "A3"});

  Click(form.Button2);
  EXPECT_FALSE(form.Button2->isEnabled());
  WaitUntil([&] { return Contains(Lines(form.Memo2), "Goodbye."); });

  const std::string stamp = R"(\[[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\.[0-9]{3}Z\] )";
  EXPECT_THAT(LogAfterStart(),
              ElementsAre("",
                          MatchesRegex(stamp + "[0-9]+ ms via /chat model=gpt-4 \\[#1\\]"),
                          "[1] Answer: R1",
                          MatchesRegex(stamp + "skipped \\(empty or No Answer\\) \\[#2\\]"),
                          "[2] Answer: No Answer",
                          MatchesRegex(stamp + "[0-9]+ ms via /chat model=gpt-4 \\[#3\\]"),
                          "[3] Answer: R3", "Goodbye."));
  EXPECT_TRUE(form.Label3->isVisible());
  EXPECT_EQ(form.ProgressBar1->maximum(), 3);
  EXPECT_EQ(form.ProgressBar1->value(), 3);
  EXPECT_THAT(form.Workbench()->State->AnsSnapshot(), ElementsAre("", "R1", "No Answer", "R3"));
  ASSERT_EQ(Server.Requests().size(), 2u);
  EXPECT_EQ(Server.Requests()[0].Header("Authorization"), "Bearer sk-test");

  // Ended, the button stays disabled; only the reset enables it.
  EXPECT_FALSE(form.Button2->isEnabled());
  Click(form.Button3);
  EXPECT_TRUE(form.Button2->isEnabled());
}

TEST_F(BatchButton, WithNothingToScoreCompletesWithAnEmptyBar) {
  ScopedEnv user("USERNAME", "teacher");
  TForm1& form = OpenWindow();
  Fill({"Score it", "No Answer"});

  Click(form.Button2);
  WaitUntil([&] { return Contains(Lines(form.Memo2), "Goodbye."); });
  EXPECT_TRUE(form.Label3->isVisible());
  EXPECT_TRUE(Server.Requests().empty());
  // An empty bar, not a busy indicator that would go on after "Completed!".
  EXPECT_LT(form.ProgressBar1->minimum(), form.ProgressBar1->maximum());
  EXPECT_EQ(form.ProgressBar1->value(), 0);
}

TEST_F(BatchButton, WithoutAUserNameTheGateRefusesAndTheErrorLineEndsTheBatch) {
  ScopedEnv user("USERNAME", std::nullopt);
  ScopedEnv unixUser("USER", std::nullopt);
  TForm1& form = OpenWindow();
  Fill({"Score it", "A1"});

  Click(form.Button2);
  WaitUntil([&] { return Contains(Lines(form.Memo2), "Exception: API key not provided."); });
  const std::vector<std::string> lines = LogAfterStart();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "API key not found in system.");
  EXPECT_EQ(lines[2], "Please enter your API key manually: ");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "Exception: API key not provided.");
  EXPECT_TRUE(Server.Requests().empty());
  EXPECT_FALSE(form.Button2->isEnabled());
  EXPECT_FALSE(form.Label3->isVisible());
}

TEST_F(BatchButton, ClosingTheWindowDuringABatchLetsTheWorkerFinishAlone) {
  ScopedEnv user("USERNAME", "teacher");
  Server.SetReply("POST", "/v1/responses", ResponsesReply("late", std::chrono::milliseconds(300)));
  TForm1& form = OpenWindow();
  Fill({"Score it", "A1", "A2", "A3"});
  // The window and the batch each hold the state; it goes when both are gone.
  const std::weak_ptr<TWorkbenchState> state = form.Workbench()->State;

  Click(form.Button2);
  WaitUntil([&] { return !Server.Requests().empty(); });
  CloseWindow();
  EXPECT_EQ(ReadBytes(SettingsFilePath(MODEL_FILE)), "gpt-4");

  // The worker goes on with its requests, and what it posts is dropped.
  WaitUntil([&] { return state.expired(); });
  EXPECT_EQ(Server.Requests().size(), 3u);
}

TEST_F(BatchButton, AResetEndsTheRunningBatchSoTheNextClassKeepsItsOwnAnswers) {
  ScopedEnv user("USERNAME", "teacher");
  // The old class's first request is answered after the new class's batch has finished.
  Server.AddReply("POST", "/v1/responses", ResponsesReply("old", std::chrono::milliseconds(1500)));
  for (const char* answer : {"B1", "B2", "B3"}) {
    Server.AddReply("POST", "/v1/responses", ResponsesReply(answer));
  }
  TForm1& form = OpenWindow();
  Fill({"Old prompt", "a1", "a2"});
  // Only the first batch keeps this token (in its copy of the tick counter), so the token
  // is gone once that batch's worker has ended.
  auto token = std::make_shared<int>();
  const std::weak_ptr<int> firstBatch = token;
  form.Workbench()->TickCount = [token = std::move(token)] { return TickCount32(); };
  Click(form.Button2);
  form.Workbench()->TickCount = TickCount32;
  WaitUntil([&] { return Server.Requests().size() == 1; });

  Click(form.Button3);
  Fill({"New prompt", "b1", "b2", "b3"});
  Click(form.Button2);
  WaitUntil([&] { return Contains(Lines(form.Memo2), "Goodbye."); });
  WaitUntil([&] { return firstBatch.expired(); });
  // What the first batch posted before it ended has reached the window by now.
  bool flushed = false;
  form.Workbench()->Ui->Post([&] { flushed = true; });
  WaitUntil([&] { return flushed; });

  EXPECT_THAT(form.Workbench()->State->AnsSnapshot(), ElementsAre("", "B1", "B2", "B3"));
  const std::string timing = R"(\[[-0-9T:.]+Z\] [0-9]+ ms via /chat model=gpt-4 \[#)";
  EXPECT_THAT(Lines(form.Memo2),
              ElementsAre("Please make a new inquiry.", "", MatchesRegex(timing + "1\\]"),
                          "[1] Answer: B1", MatchesRegex(timing + "2\\]"), "[2] Answer: B2",
                          MatchesRegex(timing + "3\\]"), "[3] Answer: B3", "Goodbye."));
  EXPECT_EQ(form.ProgressBar1->value(), 3);
  EXPECT_TRUE(form.Label3->isVisible());
  // The first batch asked nothing after the reset; the second asked under the new prompt.
  const std::vector<RecordedRequest> requests = Server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_THAT(requests[i].Body, HasSubstr("New prompt"));
    EXPECT_THAT(requests[i].Body, HasSubstr("\"b" + std::to_string(i) + "\""));
    EXPECT_THAT(requests[i].Body, Not(HasSubstr("Old prompt")));
  }
}

}  // namespace

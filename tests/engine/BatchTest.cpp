/*
 * Runs the batch worker from start to finish against a fake API server and checks the result. Each
 * test fills a WorkbenchHarness's question array, where entry 0 is the prompt and the rest are
 * students. It claims a batch with ClaimBatch, runs RunBatchWorker on its own thread and joins it.
 * Only then does it drain what the worker posted, so the log lines, progress events, stored
 * answers and recorded requests can be checked together. Parameterised suites cover the ways a
 * batch ends early and which user variables let the key through. A closable dispatcher shows a
 * worker outliving its window.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

#include "engine/BatchWorker.h"
#include "engine/Chatter.h"
#include "platform/Clock.h"
#include "tests/engine/FakeResponsesApi.h"
#include "tests/support/NamedCase.h"
#include "tests/support/ScopedEnv.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The default reply body; its output_text "ok" is what each successful request stores and logs as
// the answer.
const char* const Ok = R"({"output_text":"ok"})";

class BatchTest : public ::testing::Test {
 protected:
  // Every test starts with an "ok" reply, the stored key "sk-1" and a tick reading frozen at 7.
  // The two readings around a request then differ by 0, so each timed line reads "0 ms".
  BatchTest() {
    Api.Answer(Reply(200, Ok));
    H.State().SetCApiKeyVar2("sk-1");
    H.Workbench->TickCount = [] { return 7u; };
  }

  // Runs the batch worker to its end, then lets the "UI thread" run what it posted.
  std::vector<std::string> RunBatch() {
    // The worker is joined before anything is drained, so the UI side runs nothing while the batch
    // is active. Drain then returns the lines in the order they were posted.
    std::thread worker(RunBatchWorker, ClaimBatch(*H.Workbench));
    worker.join();
    return H.Drain();
  }

  // Members are built in order, so the dump set-up, the fake API and USERNAME are in place before
  // the harness exists, and they are torn down after it.
  NewDebugDumps Dumps;
  FakeResponsesApi Api;
  // A non-empty USERNAME lets the key gate pass; BatchGateTest overrides it case by case.
  ScopedEnv UserName{"USERNAME", "teacher"};
  WorkbenchHarness H;
};

// With five students only the last four prompt-and-student pairs go out. Requests 1 to 4 carry 2,
// 4, 6 and 8 items, and the fifth drops s1's pair.
TEST_F(BatchTest, FiveStudentsAreAskedWithTheLastFourStudentsInTheWindow) {
  // Blanks around the prompt are trimmed, while those around s3 are kept, as the fifth request
  // shows.
  H.SetQuestions({"  Score this.  ", "s1", "s2", "  s3  ", "s4", "s5"});
  EXPECT_THAT(RunBatch(), ElementsAre("",
                                      "[T] 0 ms via /chat model=gpt-4 [#1]", "[1] Answer: ok",
                                      "[T] 0 ms via /chat model=gpt-4 [#2]", "[2] Answer: ok",
                                      "[T] 0 ms via /chat model=gpt-4 [#3]", "[3] Answer: ok",
                                      "[T] 0 ms via /chat model=gpt-4 [#4]", "[4] Answer: ok",
                                      "[T] 0 ms via /chat model=gpt-4 [#5]", "[5] Answer: ok",
                                      "Goodbye."));
  // IsSupersetOf checks only that these progress events occurred, not their order; the maximum is
  // the student count, 5.
  EXPECT_THAT(H.View.Events, ::testing::IsSupersetOf({"max 5", "value 0", "completed hidden",
                                                      "value 5", "completed shown"}));
  EXPECT_EQ(H.View.Events.back(), "log Goodbye.");
  // The answer array runs parallel to the questions, and slot 0, the prompt's, stays empty.
  EXPECT_THAT(H.State().AnsSnapshot(), ElementsAre("", "ok", "ok", "ok", "ok", "ok"));

  const auto requests = Api.Requests();
  ASSERT_EQ(requests.size(), 5u);
  // Request i carries i+1 pairs, for example the third (i=2) carries 6 items.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(InputOf(requests[i]).size(), 2 * (i + 1));
  // The prompt is trimmed, the student's text is not; the first pair has left the window.
  EXPECT_THAT(InputOf(requests[4]),
              ElementsAre("system: Score this.", "user: s2", "system: Score this.", "user:   s3  ",
                          "system: Score this.", "user: s4", "system: Score this.", "user: s5"));
  EXPECT_EQ(requests[4].Header("Authorization"), "Bearer sk-1");
  EXPECT_EQ(ModelOf(requests[4]), "gpt-4");
}

// Entries are numbered among the students. The blank #1 and " no answer " #3 are skipped and store
// "No Answer". The trailing "  " and "NO ANSWER" are dropped entirely, which gives max 4 and five
// answer slots for seven questions.
TEST_F(BatchTest, BlankAndNoAnswerEntriesAreSkippedAndTrailingOnesDropped) {
  H.SetQuestions({"", "", "A", " no answer ", "B", "  ", "NO ANSWER"});
  // The worker runs without draining, so its posts wait in the queue until the pause below has
  // passed.
  std::thread(RunBatchWorker, ClaimBatch(*H.Workbench)).join();
  // Every stamp is read when its line reaches the log box, not when the worker posted it.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The reference time is taken after the worker has ended and the 5 ms pause. A stamped line can
  // only compare at or above it if its stamp was formatted at drain time.
  const std::string drained = FormatUtcMillis(std::chrono::system_clock::now());
  H.Ui->Drain();
  for (const auto& line : H.View.Lines) {
    if (line.starts_with("[2")) {
      EXPECT_GE(line.substr(1, drained.size()), drained) << line;
    }
  }
  // Each entry yields its timed line, its answer line and a progress value, whether it was sent or
  // skipped; the first "log " is the empty opening line.
  EXPECT_THAT(H.View.Events,
              ElementsAre("log ", "max 4", "value 0", "completed hidden",
                          "log [T] skipped (empty or No Answer) [#1]", "log [1] Answer: No Answer", "value 1",
                          "log [T] 0 ms via /chat model=gpt-4 [#2]", "log [2] Answer: ok", "value 2",
                          "log [T] skipped (empty or No Answer) [#3]", "log [3] Answer: No Answer", "value 3",
                          "log [T] 0 ms via /chat model=gpt-4 [#4]", "log [4] Answer: ok", "value 4",
                          "completed shown", "log Goodbye."));
  EXPECT_THAT(H.State().AnsSnapshot(), ElementsAre("", "No Answer", "ok", "No Answer", "ok"));
  const auto requests = Api.Requests();
  // Only A and B reach the server.
  ASSERT_EQ(requests.size(), 2u);
  // A blank prompt gives the default system message; a skipped entry adds nothing.
  EXPECT_THAT(InputOf(requests[1]),
              ElementsAre("system: You are a helpful assistant.", "user: A",
                          "system: You are a helpful assistant.", "user: B"));
}

TEST_F(BatchTest, PromptAloneWritesOnlyTheShortageLine) {
  // An earlier batch leaves "old" in slot 1, so the test can show that a prompt-only batch neither
  // clears nor resizes that array.
  const TBatchId earlier = H.State().BeginBatch();
  H.State().ResizeAns(earlier, 2);
  H.State().SetAnsAt(earlier, 1, "old");
  H.SetQuestions({"prompt"});
  EXPECT_THAT(RunBatch(), ElementsAre("", "データが不足しています（プロンプト＋生徒の回答が必要）。", "Goodbye."));
  EXPECT_THAT(H.State().AnsSnapshot(), ElementsAre("", "old"));
  // There are three events, the empty line, the shortage line and Goodbye, with no progress bar
  // set-up and no completion label.
  EXPECT_EQ(H.View.Events.size(), 3u);  // log lines only: no progress, no label
  EXPECT_TRUE(Api.Requests().empty());
}

// All students here are blank or "No Answer" and all are trailing, so none remain: max is 0,
// nothing is sent, and the four-slot array from the earlier batch is cut to the prompt slot alone.
TEST_F(BatchTest, OnlyBlankEntriesShowAnEmptyRunAndAskNothing) {
  H.State().ResizeAns(H.State().BeginBatch(), 4);
  H.SetQuestions({"prompt", "", " No Answer "});
  EXPECT_THAT(RunBatch(), ElementsAre("", "Goodbye."));
  EXPECT_THAT(H.View.Events, ElementsAre("log ", "max 0", "value 0", "completed hidden",
                                         "completed shown", "log Goodbye."));
  EXPECT_THAT(H.State().AnsSnapshot(), ElementsAre(""));
  EXPECT_TRUE(Api.Requests().empty());
}

TEST_F(BatchTest, EveryFailedRequestIsStoredAsAPlaceholderAndTheBatchGoesOn) {
  // Each case pairs a served reply with what both students get stored. Text found in the output
  // list is trimmed and stored. Empty output, blank text, an HTTP error or a non-object body all
  // store the placeholder, and the batch still asks the second student.
  const struct {
    FakeReply Served;
    std::string Stored;
  } cases[] = {
      {Reply(200, R"({"output":[{"type":"message","content":[{"type":"output_text","text":" fine "}]}]})"), "fine"},
      {Reply(200, R"({"output":[]})"), "Can't Get Answer"},
      {Reply(200, R"({"output_text":"   "})"), "Can't Get Answer"},
      {Reply(401, R"({"error":{"message":"Incorrect API key"}})"), "Can't Get Answer"},
      {Reply(500, "oops"), "Can't Get Answer"},
      {Reply(200, "[]"), "Can't Get Answer"},
  };
  // Each case gets a fresh harness, so answers and history don't carry over; the fixture's fake
  // API is shared and its reply is replaced before the run.
  for (const auto& c : cases) {
    WorkbenchHarness h;
    h.Workbench->TickCount = [] { return 0u; };
    h.SetQuestions({"p", "first", "second"});
    Api.Answer(c.Served);
    std::thread(RunBatchWorker, ClaimBatch(*h.Workbench)).join();
    // Streaming the served body into the failure message shows which case broke.
    EXPECT_THAT(h.Drain(), ElementsAre("", "[T] 0 ms via /chat model=gpt-4 [#1]", "[1] Answer: " + c.Stored,
                                       "[T] 0 ms via /chat model=gpt-4 [#2]", "[2] Answer: " + c.Stored,
                                       "Goodbye."))
        << c.Served.Body;
  }
}

// A second run on the same harness claims a new batch. Drain returns everything so far, so the
// expected lines are the one-batch lines twice. The second request carries only its own pair, with
// nothing from the first batch.
TEST_F(BatchTest, EachBatchHasItsOwnEngineGateAndHistory) {
  H.SetQuestions({"p", "a"});
  RunBatch();
  const std::vector<std::string> oneBatch = {"", "[T] 0 ms via /chat model=gpt-4 [#1]", "[1] Answer: ok",
                                             "Goodbye."};
  std::vector<std::string> twoBatches = oneBatch;
  twoBatches.insert(twoBatches.end(), oneBatch.begin(), oneBatch.end());
  EXPECT_EQ(RunBatch(), twoBatches);
  const auto requests = Api.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_THAT(InputOf(requests[1]), ElementsAre("system: p", "user: a"));
}

// A batch ends when the question array is replaced (the reset) or a newer batch is
// claimed, whether its worker has not started yet or its first request is out.
struct EndingCase : TNamedCase {
  int AtTickReading;  // 0: before the worker starts; 2: when the first reply is back
  std::function<void(WorkbenchHarness&)> End;
  // The number of requests the server saw before the batch ended.
  std::size_t Requests;
  // The answer array afterwards is empty when the end came before the worker sized it. It holds
  // three empty slots when the end came with the first request out, because that reply is never
  // stored.
  std::vector<std::string> Answers;
};

class EndedBatchTest : public BatchTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndedBatchTest, SendsStoresAndShowsNothingMore) {
  H.SetQuestions({"p", "a", "b"});
  // The batch is claimed before it is ended, so the end always hits a batch that already exists.
  const std::shared_ptr<TWorkbench> batch = ClaimBatch(*H.Workbench);
  const auto end = [this] { GetParam().End(H); };
  if (GetParam().AtTickReading == 0) end();
  int readings = 0;
  // The claimed batch's own tick hook counts readings. At the case's reading it ends the batch
  // from inside the worker, while the first request is in flight.
  batch->TickCount = [&] {
    if (++readings == GetParam().AtTickReading) end();
    return 0u;
  };
  std::thread(RunBatchWorker, batch).join();
  // Also what the batch posted before its end reaches the window only after it.
  EXPECT_THAT(H.Drain(), IsEmpty());
  EXPECT_THAT(H.View.Events, IsEmpty());
  EXPECT_EQ(Api.Requests().size(), GetParam().Requests);
  EXPECT_EQ(H.State().AnsSnapshot(), GetParam().Answers);
}

// Replacing the question array counts as the reset.
const auto ResetToANewClass = [](WorkbenchHarness& h) { h.SetQuestions({"q", "x", "y", "z"}); };
// BeginBatch alone claims a newer batch, which ends the one under test.
const auto ClaimANewerBatch = [](WorkbenchHarness& h) { h.State().BeginBatch(); };

INSTANTIATE_TEST_SUITE_P(
    Endings, EndedBatchTest,
    ::testing::Values(
        EndingCase{"ResetBeforeTheWorkerStarts", 0, ResetToANewClass, 0, {}},
        EndingCase{"ResetWhileTheFirstRequestIsOut", 2, ResetToANewClass, 1, {"", "", ""}},
        EndingCase{"NewerBatchBeforeTheWorkerStarts", 0, ClaimANewerBatch, 0, {}},
        EndingCase{"NewerBatchWhileTheFirstRequestIsOut", 2, ClaimANewerBatch, 1, {"", "", ""}}),
    CaseName);

TEST_F(BatchTest, UnreachableServerGivesThePlaceholder) {
  // The base URL points at a local port that refuses connections. The connection failure is
  // handled like any failed request and stores the placeholder.
  const ScopedEnv refused("OPENAI_BASE_URL", "http://127.0.0.1:" + std::to_string(RefusedLocalPort()) + "/v1/");
  H.SetQuestions({"p", "a"});
  EXPECT_THAT(RunBatch(), ElementsAre("", "[T] 0 ms via /chat model=gpt-4 [#1]",
                                      "[1] Answer: Can't Get Answer", "Goodbye."));
}

// The model is read for each request. The second tick reading, taken while the first request is
// out, changes it, so request 1 carries "  gpt-5  " as stored and request 2 carries "gpt-4o". Both
// timed lines still show "/responses model=gpt-5".
TEST_F(BatchTest, ModelChangedDuringTheBatchAppliesToTheNextRequest) {
  H.State().SetRequest_Model2("  gpt-5  ");
  // The window changes the model while the first request is out (between its readings).
  std::atomic<int> readings = 0;
  H.Workbench->TickCount = [this, &readings] {
    if (++readings == 2) H.State().SetRequest_Model2("gpt-4o");
    return 0u;
  };
  H.SetQuestions({"p", "a", "b"});
  EXPECT_THAT(RunBatch(), ElementsAre("", "[T] 0 ms via /responses model=gpt-5 [#1]", "[1] Answer: ok",
                                      "[T] 0 ms via /responses model=gpt-5 [#2]", "[2] Answer: ok",
                                      "Goodbye."));
  const auto requests = Api.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(ModelOf(requests[0]), "  gpt-5  ");  // as stored, not trimmed
  EXPECT_EQ(ModelOf(requests[1]), "gpt-4o");
}

TEST_F(BatchTest, ElapsedTimeSurvivesAWrapOfTheTickCounter) {
  // Readings come in pairs around each request and are 32-bit unsigned. From 0xFFFFFFF0 to 0x20
  // the counter wraps, and the difference modulo 2^32 is 16 + 32 = 48 ms; the pair 5, 5 gives 0.
  std::deque<std::uint32_t> ticks = {0xFFFFFFF0u, 0x20u, 5u, 5u};
  H.Workbench->TickCount = [&ticks] {
    const auto tick = ticks.front();
    // Each reading consumes one value, so the deque holds exactly two readings for each of the two
    // requests.
    ticks.pop_front();
    return tick;
  };
  H.SetQuestions({"p", "a", "b"});
  EXPECT_THAT(RunBatch(), ElementsAre("", "[T] 48 ms via /chat model=gpt-4 [#1]", "[1] Answer: ok",
                                      "[T] 0 ms via /chat model=gpt-4 [#2]", "[2] Answer: ok", "Goodbye."));
}

struct GateCase : TNamedCase {
  // std::nullopt unsets the variable, and an empty string sets it to empty.
  std::optional<std::string> UserName;
  std::optional<std::string> User;
  bool Passes;
};

class BatchGateTest : public BatchTest, public ::testing::WithParamInterface<GateCase> {};

// The key goes out only when USERNAME or USER is non-empty. Otherwise the batch writes the key
// prompt lines and ends with the exception line, sending nothing.
TEST_P(BatchGateTest, TheKeyIsUsedOnlyForAKnownUser) {
  const ScopedEnv userName("USERNAME", GetParam().UserName);
  const ScopedEnv user("USER", GetParam().User);
  H.SetQuestions({"p", "a"});
  const auto lines = RunBatch();
  if (GetParam().Passes) {
    EXPECT_THAT(lines, ElementsAre("", "[T] 0 ms via /chat model=gpt-4 [#1]", "[1] Answer: ok", "Goodbye."));
    EXPECT_EQ(Api.Requests().size(), 1u);
  } else {
    EXPECT_THAT(lines, ElementsAre("API key not found in system.",
                                   "It is strongly recommended that you set the API key using "
                                   "environvment variable OPENAI_API_KEY.",
                                   "Please enter your API key manually: ", "",
                                   "Exception: API key not provided."));
    EXPECT_TRUE(Api.Requests().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(UserVariables, BatchGateTest,
                         ::testing::Values(GateCase{"UserNameOnly", "teacher", std::nullopt, true},
                                           GateCase{"EmptyUserNameButUser", "", "teacher", true},
                                           GateCase{"UnsetUserNameButUser", std::nullopt, "teacher", true},
                                           GateCase{"BothEmpty", "", "", false},
                                           GateCase{"BothUnset", std::nullopt, std::nullopt, false}),
                         CaseName);

TEST_F(BatchTest, AnEmptyKeyGoesOutAsItIs) {
  // An empty stored key is not treated as missing: it is still sent, giving "Bearer " with nothing
  // after it.
  H.State().SetCApiKeyVar2("");
  H.SetQuestions({"p", "a"});
  RunBatch();
  const auto requests = Api.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("Authorization"), "Bearer ");
}

// Lets the window go away while a batch runs: afterwards nothing posted reaches it.
class ClosableDispatcher : public IUiDispatcher {
 public:
  // Posts arriving after Close are dropped under the same mutex, so none can be queued once Close
  // has returned. Nothing here ever runs the queue.
  void Post(std::function<void()> procedure) override {
    std::lock_guard lock(FMutex);
    if (!FClosed) FQueue.push_back(std::move(procedure));
  }
  // Any call to RunAndWait fails the test.
  void RunAndWait(std::function<void()>) override { ADD_FAILURE() << "the batch never waits"; }
  // Clearing the queue discards work already posted, so it is destroyed without running.
  void Close() {
    std::lock_guard lock(FMutex);
    FClosed = true;
    FQueue.clear();
  }

 private:
  std::mutex FMutex;
  bool FClosed = false;
  std::deque<std::function<void()>> FQueue;
};

TEST_F(BatchTest, ABatchOutlivesItsWindow) {
  FakeReply slow = Reply(200, Ok);
  // Each reply takes 50 ms, so the window's dispatcher, view and workbench are all released while
  // the worker is still in its first request.
  slow.Delay = std::chrono::milliseconds(50);
  Api.Answer(slow);
  auto dispatcher = std::make_shared<ClosableDispatcher>();
  auto view = std::make_unique<RecordingView>();
  auto workbench = std::make_shared<TWorkbench>();
  workbench->State = std::make_shared<TWorkbenchState>();
  // Slot 0, the prompt, is left unset; only the two students are filled in.
  workbench->State->SetAskAt(1, "a");
  workbench->State->SetAskAt(2, "b");
  workbench->Ui = dispatcher;
  workbench->View = view.get();

  std::thread worker(RunBatchWorker, ClaimBatch(*workbench));
  // The window closes: its dispatcher stops running posts, the view and the window's
  // hold on the workbench go.
  dispatcher->Close();
  view.reset();
  workbench.reset();
  dispatcher.reset();
  worker.join();
  // Both requests are still sent after everything the window held has gone.
  EXPECT_EQ(Api.Requests().size(), 2u);
}

TEST_F(BatchTest, TheWholeBatchTalksToTheApiOverOneConnection) {
  H.SetQuestions({"Score this.", "s1", "s2", "s3", "s4", "s5", "s6"});
  RunBatch();
  EXPECT_EQ(Api.Requests().size(), 6u);
  // Six requests over one accepted connection means every request of the batch reuses it.
  EXPECT_EQ(Api.Server.AcceptedConnections(), 1);
}

}  // namespace

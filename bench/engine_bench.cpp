// How long the engine takes per request of a batch when the API answers at once: a batch
// of 200 answers against the local fake server, timed by the batch's own timing lines
// (the tick counter is swapped for a microsecond counter), reporting the median.
// --quick: a batch of 20.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchArgs.h"
#include "bench/BenchTiming.h"
#include "engine/BatchWorker.h"
#include "engine/Workbench.h"
#include "platform/UiDispatch.h"
#include "tests/support/FakeApiServer.h"

namespace {

constexpr int kStudents = 200;
constexpr int kQuickStudents = 20;

class TimingView : public IWorkbenchView {
 public:
  void AddLogLine(const std::string& line) override {
    // "[<stamp>] <elapsed> ms via ..." : with the microsecond counter, elapsed is in µs.
    const auto close = line.find("] ");
    const auto unit = line.find(" ms via ");
    if (close != std::string::npos && unit != std::string::npos) {
      Micros.push_back(std::stod(line.substr(close + 2, unit - close - 2)));
    }
  }
  void SetProgressMax(int) override {}
  void SetProgressValue(int) override {}
  void SetCompletedVisible(bool) override {}
  // The batch never chats.
  std::string TakeInputText() override { return {}; }
  std::string AppendToConversation(const std::string&) override { return {}; }
  void ScrollLogToEnd() override {}
  void ChatTurnEnded() override {}

  std::vector<double> Micros;
};

}  // namespace

int main(int argc, char** argv) {
  const int students = QuickMode(argc, argv) ? kQuickStudents : kStudents;
  FakeApiServer server;
  FakeReply reply;
  reply.Body = R"({"id":"r","output":[{"type":"message","role":"assistant","content":[)"
               R"({"type":"output_text","text":"Score: 4/5. The answer names the cause but not the effect."}]}]})";
  server.SetReply("POST", "/v1/responses", reply);
  setenv("OPENAI_BASE_URL", (server.BaseUrl() + "v1/").c_str(), 1);
  // The API-key gate lets the key through only for a known user.
  const auto unset = [](const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0';
  };
  if (unset("USERNAME") && unset("USER")) setenv("USER", "bench", 1);

  auto ui = std::make_shared<QueuedUiDispatcher>();
  TimingView view;
  auto workbench = std::make_shared<TWorkbench>();
  workbench->State = std::make_shared<TWorkbenchState>();
  workbench->Ui = ui;
  workbench->View = &view;
  const auto start = std::chrono::steady_clock::now();
  workbench->TickCount = [start] {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
  };
  workbench->State->SetAskAt(0, "Score the student's answer from 0 to 5 and give one reason.");
  for (int i = 1; i <= students; ++i) {
    workbench->State->SetAskAt(i, "Student " + std::to_string(i) +
                                      ": 光合成では、植物が光を使って二酸化炭素と水から糖を作る。");
  }

  RunBatchWorker(ClaimBatch(*workbench));
  ui->Drain();

  const auto& micros = view.Micros;
  if (micros.size() != static_cast<std::size_t>(students)) {
    std::fprintf(stderr, "expected %d timed requests, got %zu\n", students, micros.size());
    return 1;
  }
  const auto [least, most] = std::minmax_element(micros.begin(), micros.end());
  std::printf("engine_bench: %d requests, median %.3f ms per request (min %.3f, max %.3f)\n",
              students, Median(micros) / 1000.0, *least / 1000.0, *most / 1000.0);
  return 0;
}

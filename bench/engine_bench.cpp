// What a batch costs the engine per request when the API answers at once, against local
// fake servers:
// - a batch of 200 answers over plain HTTP, timed by the batch's own timing lines (the
//   tick counter is swapped for a microsecond counter), reporting the median;
// - a batch of 40 answers over HTTPS (a throwaway certificate that the client is told to
//   trust beside the system's CA bundle, which it loads as it does for the real API),
//   reporting the CPU time per request of the thread that runs the batch and the TLS
//   handshakes the batch needed.
// --quick: batches of 20 and 5.

#include <time.h>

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
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TlsRelay.h"

namespace {

constexpr int kStudents = 200;
constexpr int kQuickStudents = 20;
constexpr int kHttpsStudents = 40;
constexpr int kQuickHttpsStudents = 5;
constexpr const char* kSystemCaBundle = "/etc/ssl/certs/ca-certificates.crt";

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

void ScriptAnswer(FakeApiServer& server) {
  FakeReply reply;
  reply.Body = R"({"id":"r","output":[{"type":"message","role":"assistant","content":[)"
               R"({"type":"output_text","text":"Score: 4/5. The answer names the cause but not the effect."}]}]})";
  server.SetReply("POST", "/v1/responses", reply);
}

double ThreadCpuMillis() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct BatchRun {
  std::vector<double> Micros;  // each request's time by the batch's own timing lines
  double CpuMillis = 0;        // of the thread that ran the batch
  double WallMillis = 0;
};

// One batch of `students` answers on this thread, against the API root `apiRoot`.
BatchRun RunBatch(int students, const std::string& apiRoot) {
  setenv("OPENAI_BASE_URL", apiRoot.c_str(), 1);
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

  BatchRun run;
  const double cpuBefore = ThreadCpuMillis();
  run.WallMillis = MillisOf([&] { RunBatchWorker(ClaimBatch(*workbench)); });
  run.CpuMillis = ThreadCpuMillis() - cpuBefore;
  ui->Drain();
  run.Micros = view.Micros;
  if (run.Micros.size() != static_cast<std::size_t>(students)) {
    std::fprintf(stderr, "expected %d timed requests, got %zu\n", students, run.Micros.size());
    std::exit(1);
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = QuickMode(argc, argv);
  // The API-key gate lets the key through only for a known user.
  const auto unset = [](const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0';
  };
  if (unset("USERNAME") && unset("USER")) setenv("USER", "bench", 1);

  {
    FakeApiServer server;
    ScriptAnswer(server);
    const int students = quick ? kQuickStudents : kStudents;
    const BatchRun run = RunBatch(students, server.BaseUrl() + "v1/");
    const auto [least, most] = std::minmax_element(run.Micros.begin(), run.Micros.end());
    std::printf("engine_bench: %d requests, median %.3f ms per request (min %.3f, max %.3f)\n",
                students, Median(run.Micros) / 1000.0, *least / 1000.0, *most / 1000.0);
  }
  {
    FakeHttpsServer https;
    ScriptAnswer(https.Server);
    const std::filesystem::path bundle = https.Dir / "system-and-test-ca.pem";
    WriteBytes(bundle, ReadBytes(kSystemCaBundle) + ReadBytes(https.Dir / "test-ca.pem"));
    const ScopedEnv trust("SSL_CERT_FILE", bundle.string());
    const int students = quick ? kQuickHttpsStudents : kHttpsStudents;
    const BatchRun run = RunBatch(students, https.Tls.BaseUrl() + "v1/");
    std::printf(
        "engine_bench: HTTPS batch of %d requests: %.3f ms CPU per request (%.3f ms wall), "
        "%d TLS handshakes (%d resumed) per batch\n",
        students, run.CpuMillis / students, run.WallMillis / students, https.Tls.Handshakes(),
        https.Tls.ResumedHandshakes());
  }
  return 0;
}

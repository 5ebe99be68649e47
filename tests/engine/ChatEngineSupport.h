#pragma once
// Shared pieces of the chat turn's engine tests: a chat engine on a workbench whose "UI
// thread" is the test's own, turns run on a worker as the chat button runs them, and the
// chat's timestamps masked.

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Chatter.h"
#include "tests/engine/EngineTestSupport.h"

// Replaces the bracketed UTC time to the second that starts a chat line by "[S]", after
// checking its form; any other line is returned unchanged.
inline std::string MaskChatStamp(const std::string& line) {
  return MaskLeading(line, "[####-##-##T##:##:##Z]", "[S]");
}

struct ChatHarness {
  // Runs `work` on a worker while this thread serves as the UI thread (the worker may wait
  // for it), then runs what is still queued. Returns the log lines added meanwhile, chat
  // stamps masked.
  std::vector<std::string> OnWorker(const std::function<void()>& work) {
    const std::size_t before = H.View.Lines.size();
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    while (!done) {
      H.Ui->WaitForWork(10);
      H.Ui->Drain();
    }
    worker.join();
    H.Ui->Drain();
    std::vector<std::string> lines;
    for (std::size_t i = before; i < H.View.Lines.size(); ++i) lines.push_back(MaskChatStamp(H.View.Lines[i]));
    return lines;
  }

  // One turn of the chat engine with `input` in the input box; an error ends up in Error.
  std::vector<std::string> Turn(const std::string& input) {
    H.View.Input = input;
    Error.clear();
    return OnWorker([&] {
      try {
        Engine.Run3();
      } catch (const std::exception& error) {
        Error = error.what();
      }
    });
  }

  // The history as "role: content" lines.
  std::vector<std::string> History() const {
    std::vector<std::string> lines;
    for (const auto& message : Engine.Messages()) lines.push_back(message->Role() + ": " + message->Content());
    return lines;
  }

  WorkbenchHarness H;
  TChatter40 Engine{H.Workbench};
  std::string Error;
};

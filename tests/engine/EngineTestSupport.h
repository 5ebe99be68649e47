#pragma once
// Shared pieces of the engine tests: a view that records what the window was told, and a
// workbench driven by a queued dispatcher.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Workbench.h"
#include "platform/UiDispatch.h"
#include "tests/support/TextShape.h"

// Replaces a text of the shape `stamp` (see HasShape) at the start of a line by `mask`; a
// line that does not start with one is returned unchanged.
inline std::string MaskLeading(const std::string& line, std::string_view stamp, std::string_view mask) {
  if (line.size() < stamp.size() || !HasShape(std::string_view(line).substr(0, stamp.size()), stamp))
    return line;
  return std::string(mask) + line.substr(stamp.size());
}

// Replaces the bracketed UTC timestamp at the start of a line by "[T]", after checking
// its form; a line without one is returned unchanged.
inline std::string MaskStamp(const std::string& line) {
  return MaskLeading(line, "[####-##-##T##:##:##.###Z]", "[T]");
}

inline std::vector<std::string> MaskStamps(const std::vector<std::string>& lines) {
  std::vector<std::string> masked;
  for (const auto& line : lines) masked.push_back(MaskStamp(line));
  return masked;
}

// Log lines go to Lines; everything the window was told, in order, to Events (log lines
// there with their timestamp masked).
class RecordingView : public IWorkbenchView {
 public:
  void AddLogLine(const std::string& line) override {
    Lines.push_back(line);
    Events.push_back("log " + MaskStamp(line));
  }
  void SetProgressMax(int value) override { Events.push_back("max " + std::to_string(value)); }
  void SetProgressValue(int value) override { Events.push_back("value " + std::to_string(value)); }
  void SetCompletedVisible(bool visible) override {
    Events.push_back(visible ? "completed shown" : "completed hidden");
  }
  std::string TakeInputText() override {
    Events.push_back("input taken");
    return std::exchange(Input, std::string());
  }
  std::string AppendToConversation(const std::string& entry) override {
    Conversation += entry;
    return Conversation;
  }
  void ScrollLogToEnd() override { Events.push_back("scrolled"); }
  void ChatTurnEnded() override { Events.push_back("turn ended"); }

  std::vector<std::string> Lines;
  std::vector<std::string> Events;
  std::string Input;         // the input box
  std::string Conversation;  // the chat transcript
};

struct WorkbenchHarness {
  WorkbenchHarness() {
    Workbench->State = std::make_shared<TWorkbenchState>();
    Workbench->Ui = Ui;
    Workbench->View = &View;
  }
  TWorkbenchState& State() { return *Workbench->State; }
  // Prompt in slot 0, then one slot per answer.
  void SetQuestions(const std::vector<std::string>& slots) {
    State().ResetAsk();
    for (std::size_t i = 0; i < slots.size(); ++i) State().SetAskAt(i, slots[i]);
  }
  std::vector<std::string> Drain() {
    Ui->Drain();
    return MaskStamps(View.Lines);
  }

  std::shared_ptr<QueuedUiDispatcher> Ui = std::make_shared<QueuedUiDispatcher>();
  RecordingView View;
  std::shared_ptr<TWorkbench> Workbench = std::make_shared<TWorkbench>();
};

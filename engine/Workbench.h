#pragma once
// What the engine reaches of the main window. The window owns one TWorkbench; engine
// objects and worker threads hold it by shared ownership, so it outlives a closed window.
//
// - TWorkbenchState: the data that workers share with the UI thread, guarded by one mutex
//   and read and written slot by slot (a batch reads slot i when it reaches it; a model
//   changed in the window applies to the next request). One batch at a time owns the
//   arrays: starting a batch or resetting the question array ends the batch before it,
//   which then writes no answer and shows nothing more. Likewise a reset ends the chat
//   turn that runs: the rest of that turn shows nothing.
// - IWorkbenchView: the window's controls, called on the UI thread only, from procedures
//   posted through the dispatcher.
// - IUiDispatcher: how a worker reaches the UI thread. The window's dispatcher drops what
//   is posted after the window is gone, so a posted procedure may use the view freely.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/UiDispatch.h"

// Names one batch's hold on the arrays.
using TBatchId = std::uint64_t;
// Names one chat turn's hold on the transcript.
using TChatTurnId = std::uint64_t;

// A worker's hold on what the window shows: while it holds, what the worker posts is shown.
struct TClaim {
  enum class TKind { Batch, ChatTurn };
  TKind Kind;
  std::uint64_t Id;
};

class TWorkbenchState {
 public:
  // Ask_Questions: slot 0 the prompt, slots 1 and up one student answer each.
  std::size_t AskCount() const;
  std::string AskAt(std::size_t i) const;  // "" for a slot that no longer exists
  void SetAskAt(std::size_t i, std::string text);  // grows the array when needed
  std::vector<std::string> AskSnapshot() const;
  // One empty slot. The students of the batch that runs are gone, so that batch ends.
  void ResetAsk();

  // The batch that starts now owns the arrays; the one before it, if any, has ended.
  TBatchId BeginBatch();
  // Whether `batch` still owns the arrays. Read after a slot of Ask_Questions, true means
  // that slot was read before the batch ended.
  bool IsCurrentBatch(TBatchId batch) const;

  // The chat turn that the chat button starts holds the transcript until a reset empties
  // it; one turn runs at a time.
  void BeginChatTurn();
  void EndChatTurn();
  // The claim of the chat turn begun last; it no longer holds once that turn was ended.
  TClaim LatestChatTurn() const;

  // Whether `claim` still holds: its batch still owns the arrays, or its chat turn was
  // begun last and not ended.
  bool Holds(const TClaim& claim) const;

  // Ans_Questions: slot i answers slot i of Ask_Questions; only a batch sizes and fills it,
  // and only while it owns the arrays. Both return whether `batch` still did.
  std::size_t AnsCount() const;
  std::string AnsAt(std::size_t i) const;  // "" for a slot that does not exist
  bool ResizeAns(TBatchId batch, std::size_t count);  // kept slots keep their values
  // A slot that does not exist is left alone.
  bool SetAnsAt(TBatchId batch, std::size_t i, std::string text);
  std::vector<std::string> AnsSnapshot() const;

  std::string Request_Model2() const;
  void SetRequest_Model2(std::string model);
  std::string CApiKeyVar2() const;
  void SetCApiKeyVar2(std::string key);

 private:
  mutable std::mutex FMutex;
  std::vector<std::string> FAsk{std::string()};
  std::vector<std::string> FAns;
  std::string FModel = "gpt-4";
  std::string FApiKey;
  TBatchId FCurrentBatch = 0;
  TChatTurnId FLatestChatTurn = 0;
  bool FChatTurnEnded = true;
};

class IWorkbenchView {
 public:
  virtual ~IWorkbenchView() = default;
  virtual void AddLogLine(const std::string& line) = 0;  // Memo2
  virtual void SetProgressMax(int value) = 0;            // ProgressBar1
  virtual void SetProgressValue(int value) = 0;
  virtual void SetCompletedVisible(bool visible) = 0;    // Label3

  // The chat: the input box's text (its lines joined by CR LF), leaving the box empty.
  virtual std::string TakeInputText() = 0;                // Memo1
  // Adds `entry` to the transcript; returns the whole transcript after it.
  virtual std::string AppendToConversation(const std::string& entry) = 0;
  virtual void ScrollLogToEnd() = 0;                     // Memo2
  // A chat turn has ended: the chat button may start the next one.
  virtual void ChatTurnEnded() = 0;
};

struct TWorkbench {
  std::shared_ptr<TWorkbenchState> State;
  std::shared_ptr<IUiDispatcher> Ui;
  // Only dereferenced inside procedures posted through Ui, on the UI thread.
  IWorkbenchView* View = nullptr;
  // The 32-bit millisecond tick counter that times requests; a test may replace it.
  std::function<std::uint32_t()> TickCount = TickCount32;
  // Milliseconds since `Start`, a reading of TickCount. Unsigned subtraction: a wrap of
  // the counter between the readings still gives the true duration.
  std::uint32_t TicksSince(std::uint32_t Start) const { return TickCount() - Start; }
  // Set in the workbench that one batch runs on: what it posts is shown only while that
  // batch owns the arrays. The window's own workbench has none.
  std::optional<TBatchId> Batch;
  // Set in the chat engine's workbench: what a turn posts is shown only while that turn
  // holds the transcript. The chat button starts the next turn only once the end of the
  // last one has reached the window, so a post always belongs to the turn begun last.
  bool ChatTurns = false;

  // The claim on which what this workbench posts now depends; none for the window's own.
  std::optional<TClaim> PostingClaim() const;
};

/*
 * Implements TWorkbenchState's accessors and its claim rules. Every method that locks takes FMutex
 * for its whole body and returns copies, so a worker never keeps a reference into the arrays.
 * FCurrentBatch rises on both BeginBatch and ResetAsk, and a batch's writes to the answers take
 * effect only while its id still equals that counter. Chat turns use a separate counter together
 * with an ended flag.
 */
#include "engine/Workbench.h"

std::size_t TWorkbenchState::AskCount() const {
  std::lock_guard lock(FMutex);
  return FAsk.size();
}

std::string TWorkbenchState::AskAt(std::size_t i) const {
  std::lock_guard lock(FMutex);
  // An index past the end gives "" rather than failing, since a reset can shrink the array while a
  // batch is still reading it.
  return i < FAsk.size() ? FAsk[i] : std::string();
}

void TWorkbenchState::SetAskAt(std::size_t i, std::string text) {
  std::lock_guard lock(FMutex);
  // For example, with one slot, SetAskAt(3, t) leaves four slots, with slots 1 and 2 empty.
  if (i >= FAsk.size()) FAsk.resize(i + 1);
  FAsk[i] = std::move(text);
}

std::vector<std::string> TWorkbenchState::AskSnapshot() const {
  std::lock_guard lock(FMutex);
  return FAsk;
}

void TWorkbenchState::ResetAsk() {
  std::lock_guard lock(FMutex);
  // Raising FCurrentBatch ends the running batch, whose later ResizeAns and SetAnsAt then return
  // false; FAns itself is left as it was.
  FAsk.assign(1, std::string());
  ++FCurrentBatch;
}

TBatchId TWorkbenchState::BeginBatch() {
  std::lock_guard lock(FMutex);
  return ++FCurrentBatch;
}

bool TWorkbenchState::IsCurrentBatch(TBatchId batch) const {
  // Holds takes FMutex itself, so this must not be called while the lock is held, because
  // std::mutex is not recursive.
  return Holds({TClaim::TKind::Batch, batch});
}

void TWorkbenchState::BeginChatTurn() {
  std::lock_guard lock(FMutex);
  ++FLatestChatTurn;
  FChatTurnEnded = false;
}

void TWorkbenchState::EndChatTurn() {
  std::lock_guard lock(FMutex);
  FChatTurnEnded = true;
}

TClaim TWorkbenchState::LatestChatTurn() const {
  std::lock_guard lock(FMutex);
  return {TClaim::TKind::ChatTurn, FLatestChatTurn};
}

bool TWorkbenchState::Holds(const TClaim& claim) const {
  std::lock_guard lock(FMutex);
  switch (claim.Kind) {
    case TClaim::TKind::Batch:
      return claim.Id == FCurrentBatch;
    case TClaim::TKind::ChatTurn:
      // After EndChatTurn the same claim stops holding, and only BeginChatTurn issues a new one
      // that does.
      return claim.Id == FLatestChatTurn && !FChatTurnEnded;
  }
  return false;
}

std::size_t TWorkbenchState::AnsCount() const {
  std::lock_guard lock(FMutex);
  return FAns.size();
}

std::string TWorkbenchState::AnsAt(std::size_t i) const {
  std::lock_guard lock(FMutex);
  return i < FAns.size() ? FAns[i] : std::string();
}

bool TWorkbenchState::ResizeAns(TBatchId batch, std::size_t count) {
  std::lock_guard lock(FMutex);
  // A stale batch id changes nothing and gets false back, which tells the caller its batch has
  // ended.
  if (batch != FCurrentBatch) return false;
  FAns.resize(count);
  return true;
}

bool TWorkbenchState::SetAnsAt(TBatchId batch, std::size_t i, std::string text) {
  std::lock_guard lock(FMutex);
  if (batch != FCurrentBatch) return false;
  // An index past the end still returns true: the batch owns the arrays even though that slot is
  // absent.
  if (i < FAns.size()) FAns[i] = std::move(text);
  return true;
}

std::vector<std::string> TWorkbenchState::AnsSnapshot() const {
  std::lock_guard lock(FMutex);
  return FAns;
}

std::string TWorkbenchState::Request_Model2() const {
  std::lock_guard lock(FMutex);
  return FModel;
}

void TWorkbenchState::SetRequest_Model2(std::string model) {
  std::lock_guard lock(FMutex);
  FModel = std::move(model);
}

std::string TWorkbenchState::CApiKeyVar2() const {
  std::lock_guard lock(FMutex);
  return FApiKey;
}

void TWorkbenchState::SetCApiKeyVar2(std::string key) {
  std::lock_guard lock(FMutex);
  FApiKey = std::move(key);
}

std::optional<TClaim> TWorkbench::PostingClaim() const {
  // Batch is checked first, so a workbench with both set posts under its batch. ChatTurns gives
  // the claim of the turn that is latest at the moment of this call.
  if (Batch) return TClaim{TClaim::TKind::Batch, *Batch};
  if (ChatTurns) return State->LatestChatTurn();
  return std::nullopt;
}

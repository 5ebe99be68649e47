// The main window's chat button: one chat turn at a time, on a worker thread.

#include <QPushButton>
#include <thread>

#include "app/del_chatf.h"
#include "engine/ChatWorker.h"
#include "engine/Chatter.h"

void TForm1::Button6Click() {
  if (FInFlight6) {
    AddLogLine("[Button6] 実行中です。完了をお待ちください。");
    return;
  }
  Button6->setEnabled(false);
  FInFlight6 = true;
  try {
    EnsureChatEngine();
    // From here until a reset, what the turn posts is shown.
    FWorkbench->State->BeginChatTurn();
    // The worker shares the engine and the workbench, so both outlive this window while
    // it runs; what it posts after the window is gone is dropped.
    std::thread([workbench = FWorkbench, chatter = FChatter6Obj] {
      RunChatWorker(workbench, chatter);
    }).detach();
  } catch (...) {
    // No turn started: the button must not stay disabled for good.
    ChatTurnEnded();
    throw;
  }
}

void TForm1::EnsureChatEngine() {
  if (!FChatter6Obj) FChatter6Obj = std::make_shared<TChatter40>(ChatWorkbench(*FWorkbench));
}

#include "engine/ChatWorker.h"

#include "engine/Chatter.h"
#include "engine/ErrorText.h"
#include "engine/LogSink.h"

std::shared_ptr<TWorkbench> ChatWorkbench(const TWorkbench& Window) {
  auto chat = std::make_shared<TWorkbench>(Window);
  chat->ChatTurns = true;
  return chat;
}

void RunChatWorker(std::shared_ptr<TWorkbench> Window, std::shared_ptr<TChatter> Chatter) {
  if (!Window) return;
  try {
    try {
      if (Chatter) Chatter->Run3();
    } catch (...) {
      // Posted before the end of the turn, so the line stands before the button is usable.
      LogMemo2(Chatter->Workbench(), "[Error] " + DescribeCurrentException().Line());
    }
    PostToView(*Window, [](IWorkbenchView& view) { view.ChatTurnEnded(); });
  } catch (...) {
    // Nothing is left to report to; a worker thread must not end by an exception.
  }
}

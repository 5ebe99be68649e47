#include "engine/ChatWorker.h"

#include "engine/Chatter.h"
#include "engine/ErrorText.h"
#include "engine/LogSink.h"

void RunChatWorker(std::shared_ptr<TWorkbench> Workbench, std::shared_ptr<TChatter> Chatter) {
  if (!Workbench) return;
  try {
    try {
      if (Chatter) Chatter->Run3();
    } catch (...) {
      // Posted before the end of the turn, so the line stands before the button is usable.
      LogMemo2(*Workbench, "[Error] " + DescribeCurrentException().Line());
    }
    PostToView(*Workbench, [](IWorkbenchView& view) { view.ChatTurnEnded(); });
  } catch (...) {
    // Nothing is left to report to; a worker thread must not end by an exception.
  }
}

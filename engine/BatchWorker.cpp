#include "engine/BatchWorker.h"

#include "engine/Chatter.h"
#include "engine/ErrorText.h"
#include "engine/LogSink.h"

std::shared_ptr<TWorkbench> ClaimBatch(const TWorkbench& Window) {
  auto batch = std::make_shared<TWorkbench>(Window);
  batch->Batch = Window.State->BeginBatch();
  return batch;
}

void RunBatchWorker(std::shared_ptr<TWorkbench> Batch) {
  if (!Batch) return;
  try {
    TChatter40 engine(Batch);
    try {
      engine.Run();
    } catch (...) {
      // "<class name>: <message>"
      LogMemo2(*Batch, DescribeCurrentException().Line());
    }
    // The engine object is freed here, after the error line was posted.
  } catch (...) {
    // Nothing is left to report to; a worker thread must not end by an exception.
  }
}

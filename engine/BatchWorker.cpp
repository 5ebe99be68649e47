#include "engine/BatchWorker.h"

#include <exception>
#include <string>

#include "engine/Chatter.h"
#include "engine/LogSink.h"
#include "platform/Exception.h"

namespace {

// The error line of a batch that ended by an error: "<class name>: <message>".
std::string ErrorLine(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) {
    return own->ClassName() + ": " + own->Message();
  }
  return std::string("Exception: ") + error.what();
}

}  // namespace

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
    } catch (const std::exception& error) {
      LogMemo2(*Batch, ErrorLine(error));
    }
    // The engine object is freed here, after the error line was posted.
  } catch (...) {
    // Nothing is left to report to; a worker thread must not end by an exception.
  }
}

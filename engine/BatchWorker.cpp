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

void RunBatchWorker(std::shared_ptr<TWorkbench> Workbench) {
  if (!Workbench) return;
  try {
    TChatter40 engine(Workbench);
    try {
      engine.Run();
    } catch (const std::exception& error) {
      LogMemo2(*Workbench, ErrorLine(error));
    }
    // The engine object is freed here, after the error line was posted.
  } catch (...) {
    // Nothing is left to report to; a worker thread must not end by an exception.
  }
}

#include "engine/BatchWorker.h"

#include <exception>
#include <string>

#include "engine/Chatter.h"
#include "engine/LogSink.h"
#include "platform/Exception.h"

void RunBatchWorker(std::shared_ptr<TWorkbench> Workbench) {
  if (!Workbench) return;
  // The engine object is freed before the error line is posted, whether Run succeeded or not.
  std::string errorLine;
  try {
    TChatter40 engine(Workbench);
    engine.Run();
    return;
  } catch (const Exception& error) {
    errorLine = error.ClassName() + ": " + error.Message();
  } catch (const std::exception& error) {
    errorLine = std::string("Exception: ") + error.what();
  }
  try {
    LogMemo2(*Workbench, std::move(errorLine));
  } catch (...) {
    // Nothing is left to report to; a worker thread must not end by an exception.
  }
}

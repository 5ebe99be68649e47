#pragma once
// The body of the batch worker thread: a fresh TChatter40 runs the batch; an error that
// ends it is posted to the log box as "<class name>: <message>". Never throws.

#include <memory>

#include "engine/Workbench.h"

void RunBatchWorker(std::shared_ptr<TWorkbench> Workbench);

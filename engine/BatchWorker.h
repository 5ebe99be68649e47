#pragma once
// A batch: claimed on the UI thread by the click that starts it, then run on a worker
// thread of its own.

#include <memory>

#include "engine/Workbench.h"

// Claims the arrays for a new batch now, so that a reset from here on ends it, and returns
// the workbench that the batch runs on (the window's, bound to this batch).
std::shared_ptr<TWorkbench> ClaimBatch(const TWorkbench& Window);

// The body of the batch worker thread: a fresh TChatter40 runs the batch claimed for
// `Batch`; an error that ends it is posted to the log box as "<class name>: <message>".
// Never throws.
void RunBatchWorker(std::shared_ptr<TWorkbench> Batch);

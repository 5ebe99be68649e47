#pragma once
// How the engine changes the window from a worker: every change is a procedure posted to
// the UI thread, carrying copies of the values it shows. The view is only touched inside
// the posted procedure, on the UI thread.

#include <functional>
#include <string>

#include "engine/Workbench.h"

// Posts `step` to run on the UI thread against the window's view; for the workbench of a
// batch or of the chat engine, only while that batch or chat turn holds (see PostingClaim).
void PostToView(const TWorkbench& Workbench, std::function<void(IWorkbenchView&)> Step);

// LogMemo2: posts one line for the log box.
void LogMemo2(const TWorkbench& Workbench, std::string Line);

// Posts a line that starts with the bracketed UTC time, to the millisecond, of the moment
// it is added to the log box: "[2025-03-01T14:25:09.087Z] " followed by `Rest`.
void LogStampedLine(const TWorkbench& Workbench, std::string Rest);

// Runs `Step` on the UI thread against the window's view and waits until it has run.
// Returns false, without running it, when there is no view, the window is gone before it
// could run, or the workbench's claim no longer holds then. An error of `Step` is raised
// to the caller.
bool RunOnViewAndWait(const TWorkbench& Workbench, const std::function<void(IWorkbenchView&)>& Step);

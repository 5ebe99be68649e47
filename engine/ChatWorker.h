#pragma once
// The body of the chat worker thread: one turn of the chat engine. An error that ends it
// is posted to the log box as "[Error] <class name>: <message>"; then, in every case, the
// window is told that the turn has ended. Never throws.

#include <memory>

#include "engine/Workbench.h"

class TChatter;

void RunChatWorker(std::shared_ptr<TWorkbench> Workbench, std::shared_ptr<TChatter> Chatter);

#pragma once
// The chat engine's turns. The window's chat button begins a turn in the workbench state
// and runs it on a worker thread of its own; a reset ends it for the window.

#include <memory>

#include "engine/Workbench.h"

class TChatter;

// The workbench that the chat engine runs on: the window's, with what a turn posts shown
// only while that turn holds the transcript.
std::shared_ptr<TWorkbench> ChatWorkbench(const TWorkbench& Window);

// The body of the chat worker thread: one turn of the chat engine. An error that ends it
// is posted, like the rest of the turn, to the log box as "[Error] <class name>:
// <message>"; then, in every case, the window (`Window`, its own workbench) is told that
// the turn has ended, also when a reset ended the turn before. Never throws.
void RunChatWorker(std::shared_ptr<TWorkbench> Window, std::shared_ptr<TChatter> Chatter);

#pragma once
// The window's way in for worker threads. Procedures wait in a queue of our own; a worker
// only adds to it and rings an eventfd, and a socket notifier on the UI thread runs them
// there, in posting order. Workers thus never call into the toolkit, and the queue's mutex
// is what orders their data before the UI thread reads it.
//
// Once the window detaches the dispatcher, posts are dropped and what is still queued is
// discarded, so nothing runs against a window that is gone. Workers keep the dispatcher
// itself alive by shared ownership.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/UiDispatch.h"

class QSocketNotifier;

class TQtUiDispatcher : public IUiDispatcher {
 public:
  // Made on the UI thread. `onError` is told the message of an error that a posted
  // procedure raised (it runs on the UI thread and must not throw).
  explicit TQtUiDispatcher(std::function<void(const std::string&)> onError);
  ~TQtUiDispatcher() override;
  TQtUiDispatcher(const TQtUiDispatcher&) = delete;
  TQtUiDispatcher& operator=(const TQtUiDispatcher&) = delete;

  // Runs later on the UI thread, in posting order; never waits.
  void Post(std::function<void()> procedure) override;
  // Runs on the UI thread and waits until it has run (directly when called there).
  // Returns at once when the window is gone or goes before running it. An error of the
  // procedure is raised to the caller as an Exception of the same class name and message.
  void RunAndWait(std::function<void()> procedure) override;

  // Called on the UI thread when the window goes.
  void Detach();

 private:
  void RunQueued();

  const std::function<void(const std::string&)> FOnError;
  const std::thread::id FUiThread;
  const int FWakeFd;
  std::unique_ptr<QSocketNotifier> FNotifier;  // UI thread only
  int FRunning = 0;                            // UI thread only: nesting of RunQueued

  std::mutex FMutex;
  bool FDetached = false;
  std::deque<std::function<void()>> FQueue;
};

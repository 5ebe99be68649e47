#pragma once
// How a worker reaches the UI thread: Post runs a procedure later on the UI thread, in
// posting order, and never waits; RunAndWait runs one there and blocks until it is done.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

class IUiDispatcher {
 public:
  virtual ~IUiDispatcher() = default;
  virtual void Post(std::function<void()> procedure) = 0;
  virtual void RunAndWait(std::function<void()> procedure) = 0;
};

// For tests without a toolkit: procedures wait in a queue until the test drains them on
// its own thread, which stands for the UI thread.
class QueuedUiDispatcher : public IUiDispatcher {
 public:
  void Post(std::function<void()> procedure) override;
  // Queues the procedure and blocks until a Drain has run it.
  void RunAndWait(std::function<void()> procedure) override;
  // Runs every queued procedure (also those queued while draining); returns how many ran.
  std::size_t Drain();
  // Waits until something is queued or `timeoutMs` passed; returns whether it was.
  bool WaitForWork(int timeoutMs);

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::function<void()>> FQueue;
};

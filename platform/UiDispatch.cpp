#include "platform/UiDispatch.h"

#include <future>
#include <memory>
#include <utility>

void QueuedUiDispatcher::Post(std::function<void()> procedure) {
  {
    std::lock_guard lock(FMutex);
    FQueue.push_back(std::move(procedure));
  }
  FChanged.notify_all();
}

void QueuedUiDispatcher::RunAndWait(std::function<void()> procedure) {
  // The promise is shared because std::function needs a copyable procedure. An error of
  // the procedure reaches the waiting caller, not the thread that drains.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  Post([done, procedure = std::move(procedure)] {
    try {
      procedure();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  finished.get();
}

std::size_t QueuedUiDispatcher::Drain() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(FMutex);
      if (FQueue.empty()) return ran;
      next = std::move(FQueue.front());
      FQueue.pop_front();
    }
    // Outside the lock, so that the procedure may post again.
    next();
    ++ran;
  }
}

bool QueuedUiDispatcher::WaitForWork(int timeoutMs) {
  std::unique_lock lock(FMutex);
  return FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return !FQueue.empty(); });
}

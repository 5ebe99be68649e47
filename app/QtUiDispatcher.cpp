#include "app/QtUiDispatcher.h"

#include <QSocketNotifier>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

#include "engine/ErrorText.h"
#include "platform/Exception.h"

namespace {

// An error raised on the UI thread, raised again on the waiting worker: a copy of its
// class name and message, so that no exception object is shared between the threads.
class TUiThreadError : public Exception {
 public:
  explicit TUiThreadError(TErrorText error)
      : Exception(std::move(error.Message)), FClassName(std::move(error.ClassName)) {}
  std::string ClassName() const override { return FClassName; }

 private:
  std::string FClassName;
};

// What a waiting worker waits for: the procedure ran (maybe with an error), or it was
// dropped unrun.
class TCompletion {
 public:
  void Finish(std::optional<TErrorText> error) {
    {
      std::lock_guard lock(FMutex);
      if (FDone) return;
      FDone = true;
      FError = std::move(error);
    }
    FChanged.notify_all();
  }
  void Wait() {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FDone; });
    if (FError) throw TUiThreadError(*FError);
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FDone = false;
  std::optional<TErrorText> FError;
};

// Held only by the queued procedure: when that is destroyed unrun, the waiter goes free.
class TCompletionSignal {
 public:
  explicit TCompletionSignal(std::shared_ptr<TCompletion> completion)
      : FCompletion(std::move(completion)) {}
  ~TCompletionSignal() { FCompletion->Finish(std::nullopt); }
  TCompletionSignal(const TCompletionSignal&) = delete;
  TCompletionSignal& operator=(const TCompletionSignal&) = delete;
  TCompletion& Completion() { return *FCompletion; }

 private:
  std::shared_ptr<TCompletion> FCompletion;
};

int MakeWakeFd() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) throw Exception("Cannot create the UI thread's wake-up event");
  return fd;
}

}  // namespace

TQtUiDispatcher::TQtUiDispatcher(std::function<void(const std::string&)> onError)
    : FOnError(std::move(onError)), FUiThread(std::this_thread::get_id()), FWakeFd(MakeWakeFd()) {
  FNotifier = std::make_unique<QSocketNotifier>(FWakeFd, QSocketNotifier::Read);
  QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { RunQueued(); });
}

TQtUiDispatcher::~TQtUiDispatcher() { ::close(FWakeFd); }

void TQtUiDispatcher::Post(std::function<void()> procedure) {
  std::lock_guard lock(FMutex);
  if (FDetached) return;
  FQueue.push_back(std::move(procedure));
  const std::uint64_t one = 1;
  // Only a full counter (after 2^64 - 2 unread rings) refuses; the UI thread is awake then.
  [[maybe_unused]] const ssize_t written = ::write(FWakeFd, &one, sizeof one);
}

void TQtUiDispatcher::RunAndWait(std::function<void()> procedure) {
  if (std::this_thread::get_id() == FUiThread) {
    // Queueing and waiting here would wait for ourselves.
    {
      std::lock_guard lock(FMutex);
      if (FDetached) return;
    }
    procedure();
    return;
  }
  auto completion = std::make_shared<TCompletion>();
  auto signal = std::make_shared<TCompletionSignal>(completion);
  Post([signal = std::move(signal), procedure = std::move(procedure)] {
    try {
      procedure();
      signal->Completion().Finish(std::nullopt);
    } catch (...) {
      signal->Completion().Finish(DescribeCurrentException());
    }
  });
  completion->Wait();
}

void TQtUiDispatcher::Detach() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(FMutex);
    FDetached = true;
    dropped.swap(FQueue);
  }
  if (FRunning > 0) {
    // Detached by a procedure that this notifier's signal is running: it must outlive
    // that signal, so it goes when the event loop gets back to it.
    FNotifier->setEnabled(false);
    FNotifier.release()->deleteLater();
  } else {
    FNotifier.reset();
  }
  // `dropped` dies here, outside the lock, releasing any worker that waits for one.
}

void TQtUiDispatcher::RunQueued() {
  ++FRunning;
  struct TLeave {
    int& Running;
    ~TLeave() { --Running; }
  } leave{FRunning};
  std::uint64_t rings = 0;
  while (::read(FWakeFd, &rings, sizeof rings) < 0 && errno == EINTR) {
  }
  for (;;) {
    std::function<void()> procedure;
    {
      std::lock_guard lock(FMutex);
      if (FDetached || FQueue.empty()) return;
      procedure = std::move(FQueue.front());
      FQueue.pop_front();
    }
    try {
      procedure();
    } catch (...) {
      if (FOnError) FOnError(DescribeCurrentException().Message);
    }
  }
}

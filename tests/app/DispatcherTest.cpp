// How workers reach the UI thread: in order, on that thread, and never into a window that
// is gone.

#include <QCoreApplication>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "app/QtUiDispatcher.h"
#include "tests/app/AppTestSupport.h"

namespace {

using ::testing::ElementsAre;

struct DispatcherHarness {
  std::vector<std::string> Errors;
  std::shared_ptr<TQtUiDispatcher> Ui = std::make_shared<TQtUiDispatcher>(
      [this](const std::string& message) { Errors.push_back(message); });
  const std::thread::id UiThread = std::this_thread::get_id();
};

TEST(QtUiDispatcher, PostsRunLaterOnTheUiThreadInPostingOrder) {
  DispatcherHarness harness;
  std::vector<int> order;
  bool offThread = false;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) {
      harness.Ui->Post([&, i] {
        if (std::this_thread::get_id() != harness.UiThread) offThread = true;
        order.push_back(i);
      });
    }
  });
  worker.join();
  EXPECT_TRUE(order.empty());  // nothing runs before the event loop does
  WaitUntil([&] { return order.size() == 100; });
  for (int i = 0; i < 100; ++i) ASSERT_EQ(order[i], i);
  EXPECT_FALSE(offThread);
}

TEST(QtUiDispatcher, NothingRunsOnceTheWindowIsGone) {
  DispatcherHarness harness;
  auto ran = std::make_shared<int>(0);
  harness.Ui->Post([ran] { ++*ran; });  // queued before the window goes
  harness.Ui->Detach();
  harness.Ui->Post([ran] { ++*ran; });  // posted after
  harness.Ui->RunAndWait([ran] { ++*ran; });
  QCoreApplication::processEvents();
  EXPECT_EQ(*ran, 0);
  EXPECT_EQ(ran.use_count(), 1);  // and the dropped procedures were freed
}

TEST(QtUiDispatcher, RunAndWaitRunsOnTheUiThreadAndHandsBackItsError) {
  DispatcherHarness harness;
  std::atomic<bool> done{false};
  std::string outcome;
  std::thread worker([&] {
    bool onUiThread = false;
    harness.Ui->RunAndWait([&] { onUiThread = std::this_thread::get_id() == harness.UiThread; });
    try {
      harness.Ui->RunAndWait([] { throw std::runtime_error("input box gone"); });
      outcome = "no error";
    } catch (const std::exception& error) {
      outcome = error.what();
    }
    if (!onUiThread) outcome += " (ran off the UI thread)";
    done = true;
  });
  WaitUntil([&] { return done.load(); });
  worker.join();
  EXPECT_EQ(outcome, "input box gone");

  // On the UI thread itself it runs at once.
  bool ranHere = false;
  harness.Ui->RunAndWait([&] { ranHere = true; });
  EXPECT_TRUE(ranHere);
}

TEST(QtUiDispatcher, AWaitingWorkerIsReleasedWhenTheWindowGoesFirst) {
  DispatcherHarness harness;
  std::atomic<bool> aboutToWait{false};
  std::atomic<bool> ran{false};
  std::thread worker([&] {
    aboutToWait = true;
    harness.Ui->RunAndWait([&] { ran = true; });
  });
  // The event loop never runs here: whether the worker's call is queued already (most
  // likely) or not yet, the window's going must release it without running it.
  while (!aboutToWait) std::this_thread::yield();
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  harness.Ui->Detach();
  worker.join();
  EXPECT_FALSE(ran);
}

TEST(QtUiDispatcher, AnErrorOfAPostedProcedureIsReportedAndLaterPostsStillRun) {
  DispatcherHarness harness;
  bool later = false;
  harness.Ui->Post([] { throw std::runtime_error("bad line"); });
  harness.Ui->Post([&] { later = true; });
  WaitUntil([&] { return later; });
  EXPECT_THAT(harness.Errors, ElementsAre("bad line"));
}

}  // namespace

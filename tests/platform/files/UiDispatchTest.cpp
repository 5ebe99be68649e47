/*
 * Tests QueuedUiDispatcher. Post queues a procedure from any thread, and Drain runs the queued
 * procedures on the calling thread and returns how many ran. RunAndWait blocks its caller until
 * some Drain has run the procedure, and WaitForWork reports whether anything is queued.
 */
#include "platform/UiDispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(QueuedUiDispatcher, KeepsEachThreadsPostingOrder) {
  constexpr int kThreads = 4;
  constexpr int kPosts = 200;
  QueuedUiDispatcher dispatcher;
  // No lock is needed, because only the thread calling Drain runs the posted procedures.
  std::vector<std::pair<int, int>> ran;  // touched by the draining thread only
  {
    // The jthreads join when this block ends, so every Post has finished before Drain is called.
    std::vector<std::jthread> workers;
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([&dispatcher, &ran, t] {
        for (int i = 0; i < kPosts; ++i) dispatcher.Post([&ran, t, i] { ran.emplace_back(t, i); });
      });
    }
  }
  EXPECT_EQ(dispatcher.Drain(), std::size_t{kThreads * kPosts});
  std::vector<int> next(kThreads, 0);
  // Threads may interleave, but each thread's indices must arrive as 0, 1, 2 and so on without
  // gaps.
  for (const auto& [thread, index] : ran) EXPECT_EQ(index, next[thread]++);
  EXPECT_EQ(next, std::vector<int>(kThreads, kPosts));
  EXPECT_EQ(dispatcher.Drain(), 0u);
}

TEST(QueuedUiDispatcher, DrainRunsWhatIsPostedWhileDraining) {
  QueuedUiDispatcher dispatcher;
  std::vector<int> ran;
  dispatcher.Post([&] {
    ran.push_back(1);
    // Queued behind 2 while Drain is running, it still runs in the same Drain call, which
    // therefore returns 3.
    dispatcher.Post([&] { ran.push_back(3); });
  });
  dispatcher.Post([&] { ran.push_back(2); });
  EXPECT_EQ(dispatcher.Drain(), 3u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(QueuedUiDispatcher, RunAndWaitReturnsOnlyAfterADrainRanIt) {
  QueuedUiDispatcher dispatcher;
  std::thread::id ranOn;
  std::atomic<bool> returned = false;
  std::jthread worker([&] {
    dispatcher.RunAndWait([&] { ranOn = std::this_thread::get_id(); });
    returned = true;
  });
  // Spins until the worker's procedure is queued.
  while (!dispatcher.WaitForWork(1000)) {
  }
  // RunAndWait must still be blocking, because nothing has been drained yet.
  EXPECT_FALSE(returned);
  EXPECT_EQ(dispatcher.Drain(), 1u);
  worker.join();
  EXPECT_TRUE(returned);
  // The procedure ran on the draining thread, not on the worker that called RunAndWait.
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(QueuedUiDispatcher, RunAndWaitRaisesTheProceduresError) {
  QueuedUiDispatcher dispatcher;
  std::jthread worker([&] {
    // The exception travels from the draining thread back to the RunAndWait caller; Drain itself
    // still counts the procedure and returns normally.
    EXPECT_THROW(dispatcher.RunAndWait([] { throw std::runtime_error("failed"); }),
                 std::runtime_error);
  });
  while (!dispatcher.WaitForWork(1000)) {
  }
  EXPECT_EQ(dispatcher.Drain(), 1u);
}

TEST(QueuedUiDispatcher, WaitForWorkTellsWhetherAnythingIsQueued) {
  QueuedUiDispatcher dispatcher;
  // With a timeout of 0, WaitForWork answers at once.
  EXPECT_FALSE(dispatcher.WaitForWork(0));
  dispatcher.Post([] {});
  EXPECT_TRUE(dispatcher.WaitForWork(0));
}

}  // namespace

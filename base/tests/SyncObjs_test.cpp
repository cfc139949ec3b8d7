/*
 * Probes the lock mostly from a second thread, because the owner's own TryEnter succeeds even
 * while the lock is held. Helper threads are joined before their plain bool or long results are
 * read, and that join makes the reads race-free.
 */
#include "base/SyncObjs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(CriticalSection, HeldByOneThreadBlocksAnother) {
  TCriticalSection cs;
  cs.Enter();
  bool otherGotIt = true;
  std::thread([&] {
    otherGotIt = cs.TryEnter();
    if (otherGotIt) cs.Leave();
  }).join();
  EXPECT_FALSE(otherGotIt);
  cs.Leave();

  // Released: the other thread's blocking Enter goes through.
  std::atomic<bool> entered{false};
  std::thread([&] {
    TLockGuard g(cs);
    entered = true;
  }).join();
  EXPECT_TRUE(entered);
}

TEST(CriticalSection, IsRecursiveForTheOwner) {
  TCriticalSection cs;
  cs.Enter();
  {
    TLockGuard again(cs);
    EXPECT_TRUE(cs.TryEnter());
    // Undoes only the TryEnter; the guard leaves at the end of the block, so one entry remains.
    cs.Leave();
  }
  bool blocked = false;
  std::thread([&] { blocked = !cs.TryEnter(); }).join();
  EXPECT_TRUE(blocked) << "one Leave per Enter: still held once";
  cs.Leave();
  bool free = false;
  std::thread([&] {
    free = cs.TryEnter();
    if (free) cs.Leave();
  }).join();
  EXPECT_TRUE(free);
}

TEST(CriticalSection, SerialisesWriters) {
  TCriticalSection cs;
  long counter = 0;  // deliberately not atomic: only the lock protects it
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        TLockGuard g(cs);
        // Separate read and write steps let an unlocked run lose updates and end below 4 * 20000.
        long v = counter;
        counter = v + 1;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(counter, 80000);
}

}  // namespace

#include "base/TickCount64.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

TEST(TickCount64, ExtendsReadingsAcrossTheWrap) {
  struct Case {
    const char* what;
    uint64_t stored;
    uint32_t now;
    uint64_t expected;
  } cases[] = {
      {"counts on", 1000, 1500, 1500},
      {"same reading", 1500, 1500, 1500},
      {"wrap of the 32-bit count", 0xFFFFFF00u, 0x100, 0x100000100ull},
      {"second wrap", 0x1FFFFFFF0ull, 0x10, 0x200000010ull},
      {"half the range on", 0x100000000ull, 0x7FFFFFFF, 0x17FFFFFFFull},
      // A reading taken before the stored one (a thread was preempted) leaves the count.
      {"stale reading", 0x100000100ull, 0xFFFFFF00u, 0x100000100ull},
      {"stale by half the range", 0x180000000ull, 0x00000000, 0x180000000ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<uint64_t> state{c.stored};
    EXPECT_EQ(ExtendTickCount(state, c.now), c.expected);
    EXPECT_EQ(state.load(), c.expected);
  }
}

TEST(TickCount64, FollowsTheTrueCountThroughTwoWraps) {
  std::atomic<uint64_t> state{0xFFFF0000u};
  // Readings every 0x3000_0000 ms (about 9 days), over two wraps of the 32-bit count.
  for (uint64_t t = 0xFFFF0000u; t < 0x2C0000000ull; t += 0x30000000u)
    ASSERT_EQ(ExtendTickCount(state, static_cast<uint32_t>(t)), t);
}

TEST(TickCount64, NeverRunsBackwardsUnderConcurrentReaders) {
  // Readers take readings from one rising clock across the wrap; each one's results must rise,
  // and the shared count ends at the last reading.
  std::atomic<uint64_t> state{0xFFFFF000u};
  std::atomic<uint32_t> clock{0xFFFFF000u};
  std::atomic<bool> backwards{false};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      uint64_t last = 0;
      for (int i = 0; i < 20000; ++i) {
        uint32_t now = clock.fetch_add(1) + 1;
        uint64_t v = ExtendTickCount(state, now);
        if (v < last) backwards = true;
        last = v;
      }
    });
  }
  for (auto& t : readers) t.join();
  EXPECT_FALSE(backwards.load());
  EXPECT_EQ(state.load(), 0xFFFFF000u + 80000ull);
}

}  // namespace

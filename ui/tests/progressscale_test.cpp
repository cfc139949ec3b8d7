// Fitting 64-bit progress values to bars, gauges and the taskbar button.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "ui/ProgressScale.h"

namespace {

constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();

TEST(ProgressScale, BarValues) {
  struct Case {
    int64_t position, maximum, minimum;
    TBarValues want;
  } cases[] = {
      {50, 100, 0, {100, 0, 50}},
      {2147483647, 2147483647, 0, {2147483647, 0, 2147483647}},  // fits: as it is
      {1500000000, 3000000000, 0, {2929687, 0, 1464843}},        // 3 GB: divided by 1024
      {-1, 3000000000, 2048, {2929687, 2, 0}},
      {kMax64, kMax64, 0, {8388607, 0, 8388607}},                    // divided until it fits
      {kMax64, 100, kMin64, {100, std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max()}},  // held at the limits
  };
  for (const Case& c : cases) {
    TBarValues got = ScaleForBar(c.position, c.maximum, c.minimum);
    EXPECT_EQ(got.maximum, c.want.maximum) << c.maximum;
    EXPECT_EQ(got.minimum, c.want.minimum) << c.maximum;
    EXPECT_EQ(got.position, c.want.position) << c.maximum;
  }
}

TEST(ProgressScale, PercentAndTaskbarValue) {
  struct Case {
    int64_t position, minimum, maximum;
    int percent;
  } cases[] = {
      {0, 0, 0, 100},  // nothing to do: done, not a division by zero
      {5, 7, 7, 100},
      {9, 10, 3, 100},  // a maximum below the minimum counts as empty too
      {50, 0, 200, 25},
      {-10, 0, 100, 0},
      {500, 0, 100, 100},
      {kMax64 / 2, 0, kMax64, 49},
      {kMax64, kMin64, kMax64, 100},
      {0, kMin64, kMax64, 50},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PercentDone(c.position, c.minimum, c.maximum), c.percent)
        << c.position << " in " << c.minimum << ".." << c.maximum;

  struct Value {
    int64_t position, maximum;
    uint64_t completed, total;
  } values[] = {{0, 0, 1, 1}, {3, -5, 1, 1}, {40, 100, 40, 100}, {-4, 100, 0, 100},
                {300, 100, 100, 100}, {1500000000, 3000000000, 1500000000, 3000000000}};
  for (const Value& v : values) {
    TTaskbarValue got = TaskbarValue(v.position, v.maximum);
    EXPECT_EQ(got.completed, v.completed) << v.position << "/" << v.maximum;
    EXPECT_EQ(got.total, v.total) << v.position << "/" << v.maximum;
  }
}

}  // namespace

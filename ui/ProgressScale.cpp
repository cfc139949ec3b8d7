#include "ui/ProgressScale.h"

#include <algorithm>
#include <limits>

namespace {

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

TBarValues ScaleForBar(int64_t position, int64_t maximum, int64_t minimum) {
  while (maximum > std::numeric_limits<int32_t>::max()) {
    maximum /= 1024;
    minimum /= 1024;
    position /= 1024;
  }
  return {Clamp32(maximum), Clamp32(minimum), Clamp32(position)};
}

int PercentDone(int64_t position, int64_t minimum, int64_t maximum) {
  if (maximum <= minimum) return 100;
  position = std::clamp(position, minimum, maximum);
  // Differences of any two int64 values fit in uint64; the quotient is at most 100.
  uint64_t done = static_cast<uint64_t>(position) - static_cast<uint64_t>(minimum);
  uint64_t total = static_cast<uint64_t>(maximum) - static_cast<uint64_t>(minimum);
  // Both halved alike until done * 100 fits: the share stays the same to far below 1 %.
  while (total > std::numeric_limits<uint64_t>::max() / 100) {
    total >>= 1;
    done >>= 1;
  }
  return static_cast<int>(done * 100 / total);
}

TTaskbarValue TaskbarValue(int64_t position, int64_t maximum) {
  if (maximum <= 0) return {1, 1};
  return {static_cast<uint64_t>(std::clamp<int64_t>(position, 0, maximum)),
          static_cast<uint64_t>(maximum)};
}

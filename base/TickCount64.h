// A 64-bit millisecond count built from a wrapping 32-bit tick count (GetTickCount), for
// systems whose kernel32 has no GetTickCount64 (Windows XP).
#pragma once

#include <atomic>
#include <cstdint>

// `state` holds the last extended count; `now` is a fresh 32-bit reading. The count moves on by
// the ticks elapsed since that reading, modulo 2^32, so the 49.7-day wrap carries into the high
// half. A reading that lies behind the stored one (another thread stored a newer reading in the
// meantime) leaves the count where it is: the count never runs backwards. Callers must read at
// least once every 24.8 days for a wrap to be told from a stale reading.
inline uint64_t ExtendTickCount(std::atomic<uint64_t>& state, uint32_t now) {
  uint64_t seen = state.load(std::memory_order_relaxed);
  for (;;) {
    uint32_t elapsed = now - static_cast<uint32_t>(seen);
    if (elapsed >= 0x80000000u) return seen;
    uint64_t next = seen + elapsed;
    if (elapsed == 0 || state.compare_exchange_weak(seen, next, std::memory_order_relaxed)) return next;
  }
}

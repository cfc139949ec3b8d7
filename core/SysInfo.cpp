/*
 * Stateless helpers that derive a version record, strip quotes from paths and round byte counts.
 */
#include "core/SysInfo.h"

uint32_t ServicePackFromText(const std::string& csdVersion) {
  // Counts down so that 10 is tried before 1: "Service Pack 10" gives 10, not 1.
  for (uint32_t n = 10; n >= 1; --n)
    if (csdVersion.find(std::to_string(n)) != std::string::npos) return n;
  return 0;
}

TWindowsVersion ComputeWindowsVersion(uint32_t platformId, uint32_t major, uint32_t minor,
                                      uint32_t buildNumber, const std::string& csdVersion) {
  TWindowsVersion v;
  v.IsNT = platformId == 2;
  v.Major = major;
  v.Minor = minor;
  if (major == 4 && minor == 10 && !v.IsNT && buildNumber > 0x40A08AD) v.Minor = 11;
  v.ServicePack = ServicePackFromText(csdVersion);
  return v;
}

std::string RemoveQuotes(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '"') out += c;
  return out;
}

std::string StripPathQuotes(const std::string& text) {
  std::string out = RemoveQuotes(text);
  // Drops one backslash at most, so "C:\" becomes "C:".
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

std::string Int64ToText(int64_t value) { return std::to_string(value); }

int64_t BytesToRoundedMiB(uint64_t bytes) {
  // q is the whole MiB and r the remainder: 2621440 bytes (2.5 MiB) stay at the even 2, while 3.5
  // MiB go up to 4.
  uint64_t q = bytes >> 20, r = bytes & 0xFFFFF;
  const uint64_t half = 0x80000;
  if (r > half || (r == half && (q & 1))) ++q;
  return static_cast<int64_t>(q);
}

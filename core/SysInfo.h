// Platform-neutral pieces of the system information: the version record and its rules, the
// quote helpers of the path functions, and the MiB rounding of the memory figures.
#pragma once
#include <cstdint>
#include <string>

struct TWindowsVersion {
  bool IsNT = false;
  uint32_t Major = 0;
  uint32_t Minor = 0;
  uint32_t ServicePack = 0;  // 0 to 10
};

// The version record from what GetVersionExA reported (platform 2 is Windows NT). The second
// edition of Windows 98 reports 4.10 with a larger build field; it is told apart as 4.11.
TWindowsVersion ComputeWindowsVersion(uint32_t platformId, uint32_t major, uint32_t minor,
                                      uint32_t buildNumber, const std::string& csdVersion);
// 10 down to 1: the first number whose decimal text occurs in the text; 0 when none does.
uint32_t ServicePackFromText(const std::string& csdVersion);

std::string RemoveQuotes(const std::string& text);
std::string StripPathQuotes(const std::string& text);
std::string Int64ToText(int64_t value);
// Bytes to MiB, rounded to the nearest whole number with halves to even.
int64_t BytesToRoundedMiB(uint64_t bytes);

#include "core/EngineMessages.h"

#include <windows.h>

#include <cpuid.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(EngineMessagesW32Test, RegionalVariantsMapThroughTheEnglishLanguageName) {
  EXPECT_EQ(LcidToLanguageName(2058), "Spanish");  // Spanish (Mexico)
  EXPECT_EQ(LcidToLanguageName(1034), "Spanish");  // Spanish, traditional sort
  EXPECT_EQ(LcidToLanguageName(2057), "English");  // English (United Kingdom)
  EXPECT_EQ(LcidToLanguageName(3084), "French");   // French (Canada)
  EXPECT_EQ(LcidToLanguageName(1081), "English");  // Hindi: not in the table
  EXPECT_EQ(LcidToLanguageName(0), "English");
}

TEST(EngineMessagesW32Test, UserLocaleMatchesTheSystem) {
  EXPECT_EQ(GetDefaultLangId(true, false), static_cast<uint32_t>(LANGIDFROMLCID(GetUserDefaultLCID())));
  EXPECT_NE(GetDefaultLangId(false, false), 0u);
}

namespace {
// The hypervisor's vendor text as the processor reports it; empty without a hypervisor.
std::string HypervisorVendor() {
  unsigned a, b, c, d;
  __cpuid(1, a, b, c, d);
  if (!(c & (1u << 31))) return "";
  __cpuid(0x40000000, a, b, c, d);
  char v[13] = {0};
  std::memcpy(v, &b, 4);
  std::memcpy(v + 4, &c, 4);
  std::memcpy(v + 8, &d, 4);
  return v;
}
}  // namespace

// The answers depend on the host the bench runs on: only a VMware host answers the VMware
// probe; on any other host (this one's hypervisor is checked) both probes fault, and the
// handler turns that into "no" every time.
TEST(EngineMessagesW32Test, VirtualMachineProbesFollowTheHostsHypervisor) {
  const std::string vendor = HypervisorVendor();
  SCOPED_TRACE("hypervisor \"" + vendor + "\"");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(IsRunningInVMware(), vendor == "VMwareVMware");
    EXPECT_FALSE(IsRunningInVirtualPC()) << "Virtual PC is no host of a Wine bench";
  }
}

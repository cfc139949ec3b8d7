#include "core/EngineMessages.h"

#include <windows.h>

#include <gtest/gtest.h>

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

// Outside a virtual machine both probes fault; the handler must turn that into "no".
TEST(EngineMessagesW32Test, VirtualMachineProbesAnswerNoWithoutCrashing) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(IsRunningInVMware());
    EXPECT_FALSE(IsRunningInVirtualPC());
  }
}

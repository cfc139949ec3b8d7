// "Delete Registry" on the bench: a key goes with everything below it in the package's view and
// only there; a value goes only when its key opens.
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include "core/uRegEx_w32.h"
#include "script/commands/Changes.h"

namespace {

// Lies under HKEY_LOCAL_MACHINE, so the tests need rights to write there. Wipe spells the last
// part out again; the two must agree.
const char kKey[] = "Software\\BrambleDeleteTest";

bool There(const std::string& key, REGSAM view) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS)
    return false;
  RegCloseKey(k);
  return true;
}

bool ValueThere(const std::string& key, const char* name, REGSAM view) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS)
    return false;
  // With no buffers given, the query only tells whether the value exists.
  bool there = RegQueryValueExA(k, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(k);
  return there;
}

void Make(const std::string& key, REGSAM view) {
  HKEY k;
  // Missing parent keys are created as well, but the value goes only to the last key of the path.
  // A failed ASSERT leaves this helper, not the test that called it.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view,
                            nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // Two bytes: the letter and its closing zero.
  RegSetValueExA(k, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
  RegCloseKey(k);
}

void Wipe() {
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS | view, &k) ==
        ERROR_SUCCESS) {
      SHDeleteKeyA(k, "BrambleDeleteTest");
      RegCloseKey(k);
    }
  }
}

TEST(DeleteRegistryBench, KeysGoWholeInThePackageViewOnly) {
  for (const char* platform : {"Win32", "x64"}) {
    SCOPED_TRACE(platform);
    // Clears what an aborted run or the previous round left in either view.
    Wipe();
    const REGSAM mine = std::string(platform) == "x64" ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    const REGSAM other = mine == KEY_WOW64_64KEY ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    const std::string key = std::string(kKey) + "\\App";
    for (REGSAM view : {mine, other}) {
      Make(key + "\\Deep\\Er", view);
      Make(key + "\\Side", view);
      Make(kKey, view);
    }
    PackagePlatform = platform;
    ChangesSeam().DeleteRegistryValue(2, kKey, "v");
    // A key that does not exist must be passed over without an error.
    ChangesSeam().DeleteRegistryValue(2, std::string(kKey) + "\\Missing", "v");
    // The closing backslash must not keep the key from being found.
    ChangesSeam().DeleteRegistryKey(2, key + "\\");
    PackagePlatform = "Win32";
    // The deletions must leave the view flag at 32 bits, after the x64 round too.
    EXPECT_EQ(RegistryViewFlag, static_cast<uint32_t>(KEY_WOW64_32KEY));
    EXPECT_FALSE(ValueThere(kKey, "v", mine));
    EXPECT_TRUE(ValueThere(kKey, "v", other));
    EXPECT_FALSE(There(key, mine)) << "subkeys and all";
    EXPECT_TRUE(There(kKey, mine));
    EXPECT_TRUE(There(key + "\\Deep\\Er", other)) << "the other view is untouched";
  }
  Wipe();
}

}  // namespace

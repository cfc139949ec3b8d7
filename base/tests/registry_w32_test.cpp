// The registry object: opens, typed reads that raise, recursive delete, listings and views.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "base/Registry_w32.h"

namespace {
// Without a leading backslash the path starts at the root key only while no key is open. Once one
// is open, the tests put "\\" in front to get back to the root.
const char kKey[] = "Software\\BrambleTRegistryTest";

// Wipes the test key before each test as well as after it, so remains of an aborted run cannot
// make the missing-key checks fail.
class RegistryObject : public ::testing::Test {
 protected:
  void SetUp() override { Wipe(); }
  void TearDown() override { Wipe(); }
  static void Wipe() {
    // HKLM\Software exists separately in the 64-bit and 32-bit views, so deleting the key in one
    // leaves the other's copy.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      TRegistry r(KEY_ALL_ACCESS | view);
      r.SetRootKey(HKEY_LOCAL_MACHINE);
      r.DeleteKey(kKey);
    }
  }
};
}  // namespace

TEST_F(RegistryObject, OpenCreateAndReadOnly) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.OpenKey(kKey, false)) << "no create: a missing key stays missing";
  EXPECT_FALSE(reg.OpenKeyReadOnly(kKey));
  ASSERT_TRUE(reg.OpenKey(std::string(kKey) + "\\A", true));
  EXPECT_EQ(reg.CurrentPath(), std::string(kKey) + "\\A");
  ASSERT_TRUE(reg.OpenKey("B", true)) << "relative to the open key";
  EXPECT_EQ(reg.CurrentPath(), std::string(kKey) + "\\A\\B");
  reg.WriteString("s", "text");
  ASSERT_TRUE(reg.OpenKeyReadOnly(std::string("\\") + kKey + "\\A\\B"));
  EXPECT_EQ(reg.ReadString("s"), "text");
  // The same object wrote "s" a moment ago; reopening the key through OpenKeyReadOnly took the
  // write access away.
  EXPECT_THROW(reg.WriteString("t", "x"), ERegistryException) << "read-only";
  EXPECT_TRUE(reg.KeyExists(std::string("\\") + kKey + "\\A"));
  EXPECT_FALSE(reg.KeyExists("Nope"));
}

TEST_F(RegistryObject, TypedReadsRaiseOnAnotherType) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  reg.WriteString("s", "text");
  reg.WriteExpandString("e", "%x%");
  reg.WriteInteger("i", -5);
  reg.WriteBool("b", true);
  const unsigned char bin[3] = {1, 2, 3};
  reg.WriteBinaryData("bin", bin, 3);

  EXPECT_EQ(reg.ReadString("s"), "text");
  // The text comes back as stored, with %x% not expanded.
  EXPECT_EQ(reg.ReadString("e"), "%x%");
  EXPECT_EQ(reg.ReadString("missing"), "") << "a missing text reads as empty";
  EXPECT_EQ(reg.ReadInteger("i"), -5);
  EXPECT_TRUE(reg.ReadBool("b"));
  unsigned char out[8] = {0};
  EXPECT_EQ(reg.ReadBinaryData("bin", out, sizeof out), 3);
  EXPECT_EQ(out[2], 3);

  EXPECT_THROW(reg.ReadString("i"), ERegistryException);
  EXPECT_THROW(reg.ReadString("bin"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger("s"), ERegistryException);
  // Unlike a missing text, a missing integer raises, so callers must check for the value or handle
  // the exception.
  EXPECT_THROW(reg.ReadInteger("missing"), ERegistryException);
  EXPECT_THROW(reg.ReadBinaryData("s", out, sizeof out), ERegistryException);
  // The value holds 3 bytes; a buffer of 2 raises and does not yield a shortened result.
  EXPECT_THROW(reg.ReadBinaryData("bin", out, 2), ERegistryException) << "too small a buffer";

  EXPECT_EQ(reg.GetDataType("i"), TRegDataType::rdInteger);
  EXPECT_EQ(reg.GetDataType("e"), TRegDataType::rdExpandString);
  // The size counts the terminating null: 4 characters plus 1.
  EXPECT_EQ(reg.GetDataSize("s"), 5);
  EXPECT_EQ(reg.GetDataSize("missing"), -1);
  EXPECT_TRUE(reg.DeleteValue("s"));
  EXPECT_FALSE(reg.ValueExists("s"));
}

TEST_F(RegistryObject, RecursiveDeleteAndListings) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // Each pass leaves its new key open, so without the leading backslash the next path would be
  // created beneath it. Missing parents such as x and x\y are created along the way.
  for (const char* sub : {"\\x\\y\\z", "\\x\\w", "\\v"}) ASSERT_TRUE(reg.OpenKey(std::string("\\") + kKey + sub, true));
  ASSERT_TRUE(reg.OpenKey(std::string("\\") + kKey, false));
  // Value names may be far longer than key names, which end at 255 characters, so a listing with a
  // small fixed buffer would fail on this one.
  const std::string longName(3000, 'q');
  reg.WriteString(longName, "v");
  reg.WriteString("short", "v");
  TStringList list;
  reg.GetValueNames(list);
  std::vector<std::string> values;
  for (int i = 0; i < list.Count(); ++i) values.push_back(list[i]);
  // The registry promises no order of enumeration, so both listings are sorted before comparing.
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{longName, "short"}));
  // The list still holds the value names; the check below passes only if GetKeyNames replaces
  // them.
  reg.GetKeyNames(list);
  std::vector<std::string> keys;
  for (int i = 0; i < list.Count(); ++i) keys.push_back(list[i]);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"v", "x"}));
  EXPECT_TRUE(reg.HasSubKeys());
  EXPECT_FALSE(reg.DeleteKey("")) << "never the open key itself";
  // Windows refuses to delete a key that has subkeys, so y\z and w must go before x itself can.
  EXPECT_TRUE(reg.DeleteKey("x")) << "with all its subkeys";
  EXPECT_FALSE(reg.KeyExists("x"));
  EXPECT_TRUE(reg.KeyExists("v"));
  // With the key closed, the kKey paths below start from the root again.
  reg.CloseKey();
  EXPECT_TRUE(reg.DeleteKey(kKey));
  EXPECT_FALSE(reg.KeyExists(kKey));
}

TEST_F(RegistryObject, ViewBitsApplyToEveryOpen) {
  TRegistry r64(KEY_ALL_ACCESS | KEY_WOW64_64KEY), r32(KEY_ALL_ACCESS | KEY_WOW64_32KEY);
  r64.SetRootKey(HKEY_LOCAL_MACHINE);
  r32.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(r64.OpenKey(kKey, true));
  r64.WriteString("which", "64");
  ASSERT_TRUE(r32.OpenKey(kKey, true));
  r32.WriteString("which", "32");
  // The tests run as a 32-bit process, where an open that dropped the view bit would land in the
  // 32-bit view, and ro64 would then read "32".
  TRegistry ro64(KEY_READ | KEY_WOW64_64KEY), ro32(KEY_READ | KEY_WOW64_32KEY);
  ro64.SetRootKey(HKEY_LOCAL_MACHINE);
  ro32.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(ro64.OpenKeyReadOnly(kKey));
  ASSERT_TRUE(ro32.OpenKeyReadOnly(kKey));
  EXPECT_EQ(ro64.ReadString("which"), "64");
  EXPECT_EQ(ro32.ReadString("which"), "32");
  r64.CloseKey();
  // The subkey makes the delete recurse, so the view has to hold for the nested opens too.
  ASSERT_TRUE(r64.OpenKey(std::string(kKey) + "\\Sub", true));
  r64.CloseKey();
  EXPECT_TRUE(r64.DeleteKey(kKey));
  EXPECT_FALSE(r64.KeyExists(kKey));
  EXPECT_TRUE(r32.KeyExists(std::string("\\") + kKey)) << "the other view keeps its key";
}

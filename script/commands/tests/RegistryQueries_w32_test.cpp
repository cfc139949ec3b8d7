// "Read Registry" and "Check Registry" on the real registry: every value type, the default
// value, missing keys and values, both registry views, and the view given back afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/uRegEx_w32.h"
#include "CommandLineRunner.h"

namespace {

using namespace std::string_literals;

// Writes values of many types under one test key, then asks the two registry commands for them and
// compares the answers. Put and Drop choose the registry view by flag, while the commands choose
// it from PackagePlatform, so a value written in one view must be found by the matching platform.
// The fixture removes the key before and after each test and restores the platform and the 32-bit
// view.
const char kKey[] = "Software\\EngineTests\\RegistryQueries";

// Returns void because the ASSERT macros require it; a failure leaves this function only and the
// test itself goes on. The data goes in with its exact size, so strings must bring their own
// terminating zero.
void Put(HKEY root, REGSAM view, const char* name, DWORD type, const std::string& data) {
  HKEY h;
  ASSERT_EQ(RegCreateKeyExA(root, kKey, 0, nullptr, 0, KEY_WRITE | view, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(h, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
  RegCloseKey(h);
}

void Drop(HKEY root, REGSAM view) {
  HKEY parent;
  // A missing parent key means there is nothing to delete, as on a first run.
  if (RegOpenKeyExA(root, "Software\\EngineTests", 0, KEY_WRITE | view, &parent) != ERROR_SUCCESS)
    return;
  RegDeleteKeyA(parent, "RegistryQueries");
  RegCloseKey(parent);
}

class RegistryQueries : public ::testing::Test {
 public:
  CommandLineRunner runner;
  // Copied while the fixture is built, before a test changes the global.
  std::string savedPlatform = PackagePlatform;
  RegistryQueries() {
    Drop(HKEY_CURRENT_USER, 0);
    Drop(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    Drop(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
  }
  ~RegistryQueries() override {
    PackagePlatform = savedPlatform;
    SetRegistryView32();
    Drop(HKEY_CURRENT_USER, 0);
    Drop(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    Drop(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
  }
  std::string Query(const std::string& command, const std::string& root, const std::string& key,
                    const std::string& name) {
    // The old value makes sure that an empty answer was really written by the command.
    SetVariable("R", "stale", "test");
    return runner.Answer(command, {"R", root, key, name});
  }
};

TEST_F(RegistryQueries, EveryValueTypeAndTheMarkersInEachView) {
  struct Place {
    HKEY root;
    REGSAM view;
    const char* rootNumber;
    const char* platform;
  } places[] = {{HKEY_CURRENT_USER, 0, "1", "Win32"},
                {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "2", "x64"},
                {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, "2", "Win32"}};
  for (const Place& p : places) {
    // Both machine views are emptied so that a key left by the previous place cannot answer for
    // the wrong view.
    Drop(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    Drop(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
    PackagePlatform = p.platform;
    // The s suffix keeps embedded zeros: without it, the literal for "List" would end after "a".
    Put(p.root, p.view, "", REG_SZ, "default\0"s);
    Put(p.root, p.view, "Text", REG_SZ, "plain text\0"s);
    Put(p.root, p.view, "Expand", REG_EXPAND_SZ, "%TEMP%\\x\0"s);
    // Four FF bytes read as a signed number give -1; the next value is stored low byte first and
    // gives 7.
    Put(p.root, p.view, "Minus", REG_DWORD, "\xFF\xFF\xFF\xFF"s);
    Put(p.root, p.view, "Seven", REG_DWORD, "\x07\x00\x00\x00"s);
    Put(p.root, p.view, "Bytes", REG_BINARY, "\x0A\xFF\x00"s);
    Put(p.root, p.view, "NoBytes", REG_BINARY, "");
    Put(p.root, p.view, "List", REG_MULTI_SZ, "a\0b\0\0"s);
    Put(p.root, p.view, "NoList", REG_MULTI_SZ, "\0"s);
    Put(p.root, p.view, "Quad", REG_QWORD, "\x01\x00\x00\x00\x00\x00\x00\x00"s);
    Put(p.root, p.view, "None", REG_NONE, "x");
    // The commands agree wherever a value can be read. Otherwise "Read Registry" answers with
    // empty text, and "Check Registry" with a marker that tells a missing key, a missing value and
    // an unsupported type apart. An empty binary value or list counts as readable and is empty in
    // both.
    struct Case {
      std::string key;
      const char* name;
      const char* read;   // "Read Registry"
      const char* check;  // "Check Registry"
    } cases[] = {
        {kKey, "", "default", "default"},
        {kKey, "Text", "plain text", "plain text"},
        {kKey, "Expand", "%TEMP%\\x", "%TEMP%\\x"},  // not expanded
        {kKey, "Minus", "-1", "-1"},
        {kKey, "Seven", "7", "7"},
        {kKey, "Bytes", "0AFF00", "0AFF00"},
        {kKey, "NoBytes", "", ""},
        {kKey, "List", "a$NEWLINE$b", "a$NEWLINE$b"},
        {kKey, "NoList", "", ""},
        {kKey, "Quad", "", "UNKNOWN$TYPE"},
        {kKey, "None", "", "UNKNOWN$TYPE"},
        {kKey, "Missing", "", "NO$VALUE"},
        {std::string(kKey) + "\\Missing", "Text", "", "NO$KEY"},
        // Doubled backslashes of the key are collapsed; a trailing one is harmless.
        {"Software\\\\EngineTests\\\\RegistryQueries\\", "Text", "plain text", "plain text"},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(Query("Read Registry", p.rootNumber, c.key, c.name), c.read)
          << p.rootNumber << " " << p.platform << " " << c.key << " " << c.name;
      EXPECT_EQ(Query("Check Registry", p.rootNumber, c.key, c.name), c.check)
          << p.rootNumber << " " << p.platform << " " << c.key << " " << c.name;
    }
  }
}

TEST_F(RegistryQueries, OtherRootsAndRootNumbers) {
  Put(HKEY_CURRENT_USER, 0, "Seven", REG_DWORD, "\x07\x00\x00\x00"s);
  // Roots 0 and 3 are asked for keys that exist there, so only the value is missing. The numbers 5
  // and -1 stand for no root and answer like a missing key, without raising.
  struct Case {
    const char* root;
    std::string key;
    const char* name;
    const char* check;
  } cases[] = {
      {"2", kKey, "Seven", "NO$KEY"},  // the same key under another root
      {"0", "CLSID", "NoSuchValue", "NO$VALUE"},
      {"3", ".DEFAULT", "NoSuchValue", "NO$VALUE"},
      {"5", kKey, "Seven", "NO$KEY"},
      {"-1", kKey, "Seven", "NO$KEY"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Query("Check Registry", c.root, c.key, c.name), c.check) << c.root << " " << c.key;
    EXPECT_EQ(Query("Read Registry", c.root, c.key, c.name), "") << c.root << " " << c.key;
  }
  // The key may come from a variable, which is replaced before the lookup.
  SetVariable("KEYVAR", kKey, "test");
  EXPECT_EQ(Query("Check Registry", "1", "$KEYVAR$", "Seven"), "7");
}

TEST_F(RegistryQueries, PackagePlatformChoosesTheView) {
  // The same key and name hold different text in each view, so the answer shows which view was
  // read.
  Put(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "View", REG_SZ, "64-bit\0"s);
  Put(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, "View", REG_SZ, "32-bit\0"s);
  struct Case {
    const char* platform;
    const char* expected;
  } cases[] = {{"x64", "64-bit"}, {"Win32", "32-bit"}, {"ia64", "64-bit"}};
  for (const Case& c : cases) {
    PackagePlatform = c.platform;
    EXPECT_EQ(Query("Read Registry", "2", kKey, "View"), c.expected) << c.platform;
    EXPECT_EQ(RegistryViewFlag, static_cast<uint32_t>(KEY_WOW64_32KEY)) << "view given back";
  }
  // A root that is no number raises; the 32-bit view is back all the same.
  PackagePlatform = "x64";
  // Text that is not a number raises, unlike the out-of-range numbers 5 and -1.
  EXPECT_THROW(runner.Run("Check Registry", {"R", "HKLM", kKey, "View"}), EConvertError);
  EXPECT_EQ(RegistryViewFlag, static_cast<uint32_t>(KEY_WOW64_32KEY));
}

}  // namespace

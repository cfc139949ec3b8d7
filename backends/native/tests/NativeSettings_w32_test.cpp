// The settings actions on the bench, run on the native worker as the interpreter hands lines
// over: registry values read back with their types and bytes in the package's view, shortcuts
// through IShellLink, file types through HKEY_CLASSES_ROOT, environment values, INI files byte
// for byte; each undone by ROLLBACK and by UNINSTALL.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include "backends/native/NativeEngine_w32.h"
#include "backends/native/UndoLog.h"
#include "base/Forms_w32.h"
#include "core/FileUtils_w32.h"
#include "core/VariableManager.h"
#include "core/uRegEx_w32.h"
#include "core/tests/w32_temp_dir.h"
#include "dialogs/uDlgAPI.h"
#include "tests/support/HangGuard_w32.h"

namespace {

const char kKey[] = "Software\\BrambleSettingsTest";
const char kEnv[] = "BRAMBLESET_PATH";
const char kType[] = "Bramble.SettingsDoc";
const char kExt[] = ".bsetdoc";

class TBenchUndoContext : public TUndoContext {
 public:
  AnsiString Root;
  AnsiString PackagePlatform() override { return ::PackagePlatform; }
  void SetPackagePlatform(const AnsiString& p) override { ::PackagePlatform = p; }
  AnsiString ProductCode() override { return "{B4A1F0C2-0000-4000-8000-00000000SETT}"; }
  AnsiString RevisionCode() override { return "{REV-SETTINGS}"; }
  AnsiString LogCacheRoot() override { return Root; }
};

class TLine : public TNativeLineParams {
 public:
  explicit TLine(std::vector<AnsiString> p) : p_(std::move(p)) {}
  AnsiString Raw(int n) override {
    return n >= 1 && n <= static_cast<int>(p_.size()) ? p_[n - 1] : AnsiString();
  }

 private:
  std::vector<AnsiString> p_;
};

struct TRead {
  DWORD type = 0;
  std::string data = "<none>";
  bool operator==(const TRead&) const = default;
};
std::ostream& operator<<(std::ostream& o, const TRead& r) {
  o << r.type << ":";
  for (unsigned char c : r.data) o << (c >= 32 && c < 127 ? std::string(1, c) : "\\" + std::to_string(c));
  return o;
}

TRead ReadValue(HKEY root, const std::string& key, const std::string& name, REGSAM view) {
  TRead r;
  HKEY k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) return r;
  char buf[4096];
  DWORD size = sizeof buf;
  if (RegQueryValueExA(k, name.c_str(), nullptr, &r.type, reinterpret_cast<BYTE*>(buf), &size) ==
      ERROR_SUCCESS)
    r.data.assign(buf, size);
  else
    r.type = 0;
  RegCloseKey(k);
  return r;
}

bool KeyThere(HKEY root, const std::string& key, REGSAM view) {
  HKEY k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

void Wipe(HKEY root, const std::string& parent, const std::string& name) {
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    HKEY k;
    if (RegOpenKeyExA(root, parent.c_str(), 0, KEY_ALL_ACCESS | view, &k) == ERROR_SUCCESS) {
      SHDeleteKeyA(k, name.c_str());
      RegCloseKey(k);
    }
  }
}

void PutValue(HKEY root, const std::string& key, const std::string& name, DWORD type,
              const std::string& data, REGSAM view) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(k, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                 static_cast<DWORD>(data.size()));
  RegCloseKey(k);
}

template <size_t N>
std::string Z(const char (&text)[N]) {
  return std::string(text, N - 1);
}

class NativeSettingsBench : public ::testing::Test {
 protected:
  TempTree tree{"native_settings"};
  TBenchUndoContext ctx;
  void SetUp() override {
    WipeAll();
    ClearVariables();
    ClearPendingUndoEntries();
    ResetNativeQueue();
    SetVariable("NATIVE_ENGINE", "TRUE", "test");
    SetVariable("ABORTONERROR", "FALSE", "test");
    SetVariable("ABORTEDONERROR", "TRUE", "test");
    SetVariable("NATIVE_ERROR", "IGNORE", "test");
    SilentMode = true;
    ParentWindow = 0;
    Application.Handle();
    ctx.Root = tree.Path() + "cache\\";
    SetUndoContext(&ctx);
    ::PackagePlatform = "Win32";
    BeginUndoRun();
  }
  void TearDown() override {
    ::PackagePlatform = "Win32";
    SilentMode = false;
    ClearPendingUndoEntries();
    SetUndoContext(nullptr);
    ClearVariables();
    WipeAll();
  }
  void WipeAll() {
    Wipe(HKEY_LOCAL_MACHINE, "Software", "BrambleSettingsTest");
    Wipe(HKEY_CURRENT_USER, "Software", "BrambleSettingsTest");
    Wipe(HKEY_CLASSES_ROOT, "", kType);
    Wipe(HKEY_CLASSES_ROOT, "", kExt);
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      HKEY k;
      if (RegOpenKeyExA(HKEY_CURRENT_USER, "Environment", 0, KEY_ALL_ACCESS | view, &k) ==
          ERROR_SUCCESS) {
        RegDeleteValueA(k, kEnv);
        RegCloseKey(k);
      }
    }
  }
  bool Run(const AnsiString& action, std::vector<AnsiString> params) {
    TLine line(std::move(params));
    return RunNativeCommand(action, &line, 4, false);
  }
  // The script line of "Write Registry": permanent, root, key, name, data, string flag, type.
  bool WriteReg(const char* root, const std::string& key, const std::string& name,
                const std::string& data, const char* type) {
    return Run("Write Registry", {"0", root, key, name, data, "FALSE", type});
  }
};

struct TTypeCase {
  const char* type;
  const char* data;
  DWORD expectedType;
  std::string expected;
};

TEST_F(NativeSettingsBench, WriteRegistryInThePackageView) {
  HangGuard guard(60000);
  const TTypeCase kCases[] = {
      {"STRING", "C:\\App", REG_SZ, Z("C:\\App\0")},
      {"EXPANDSTRING", "%SystemRoot%\\x", REG_EXPAND_SZ, Z("%SystemRoot%\\x\0")},
      {"INTEGER", "305419896", REG_DWORD, Z("\x78\x56\x34\x12")},
      {"BINARY", "00ff10", REG_BINARY, Z("\x00\xff\x10")},
      {"APPEND", "b", REG_MULTI_SZ, Z("a\0b\0\0")},
      {"PREPEND", "b", REG_MULTI_SZ, Z("b\0a\0\0")},
  };
  for (const char* platform : {"Win32", "x64"}) {
    SCOPED_TRACE(platform);
    const REGSAM mine = std::string(platform) == "x64" ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    const REGSAM other = mine == KEY_WOW64_64KEY ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    const std::string key = std::string(kKey) + "\\Deep\\Er";
    // The lists start as "a" in the key that was there before; it stays after the rollback,
    // the levels below it that the writes made do not.
    PutValue(HKEY_LOCAL_MACHINE, kKey, "keep", REG_SZ, Z("k\0"), mine);
    for (const char* t : {"APPEND", "PREPEND"})
      PutValue(HKEY_LOCAL_MACHINE, kKey, t, REG_MULTI_SZ, Z("a\0\0"), mine);
    BeginUndoRun();
    ::PackagePlatform = platform;
    auto keyOf = [&](const TTypeCase& c) {
      return c.expectedType == REG_MULTI_SZ ? std::string(kKey) : key;
    };
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.type);
      EXPECT_TRUE(WriteReg("2", keyOf(c), c.type, c.data, c.type));
      EXPECT_EQ(NativeResult, 1);
      EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, keyOf(c), c.type, mine),
                (TRead{c.expectedType, c.expected}));
      EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, keyOf(c), c.type, other), TRead{});
    }
    EXPECT_EQ(RegistryViewFlag, static_cast<uint32_t>(KEY_WOW64_32KEY)) << "view back to 32-bit";
    ::PackagePlatform = "Win32";
    EXPECT_TRUE(RunNativeCommand("ROLLBACK", nullptr, 0, false));
    for (const auto& c : kCases)
      EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, keyOf(c), c.type, mine), TRead{}) << c.type;
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, std::string(kKey) + "\\Deep", mine))
        << "the levels this run made are gone";
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kKey, "keep", mine), (TRead{REG_SZ, Z("k\0")}));
    WipeAll();
  }
}

TEST_F(NativeSettingsBench, WriteRegistryFailuresAndUninstall) {
  HangGuard guard(60000);
  // Not a number, and a root outside the table: nothing written, no record kept.
  EXPECT_TRUE(WriteReg("1", kKey, "n", "12a", "INTEGER"));
  EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, kKey, KEY_WOW64_32KEY));
  EXPECT_TRUE(WriteReg("7", kKey, "n", "x", "STRING"));
  EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, kKey, KEY_WOW64_32KEY));
  EXPECT_FALSE(KeyThere(HKEY_USERS, kKey, KEY_WOW64_32KEY));
  EXPECT_TRUE(PendingUndoRecords().empty());
  // "4" follows ALLUSERS; "10" makes the value permanent.
  SetVariable("ALLUSERS", "TRUE", "test");
  EXPECT_TRUE(WriteReg("4", kKey, "all", "1", "INTEGER"));
  EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kKey, "all", KEY_WOW64_32KEY).type, REG_DWORD);
  EXPECT_TRUE(Run("Write Registry", {"10", "1", kKey, "stays", "x", "TRUE", ""}));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "stays", 0), (TRead{REG_SZ, Z("x\0")}));
  EXPECT_EQ(PendingUndoRecords().size(), 1u);
  FlushUndoEntries(GetUndoLogBase());
  ClearPendingUndoEntries();
  EXPECT_TRUE(RunNativeCommand("UNINSTALL", nullptr, 0, false));
  EXPECT_EQ(NativeResult, 1);
  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "stays", 0), (TRead{REG_SZ, Z("x\0")}));
}

}  // namespace

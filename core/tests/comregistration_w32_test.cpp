// COM registration of DLL servers and type libraries, against a test server DLL that counts
// its calls (core/tests/helpers/regtestdll_w32.cpp) and a type library made by the test.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "w32_temp_dir.h"

namespace {
const char kRecordKey[] = "Software\\EngineTests\\RegTestDll";

// A missing value leaves n at 0, so after the key has been deleted the counters read as no calls.
DWORD Calls(const char* counter) {
  DWORD n = 0, size = sizeof n;
  RegGetValueA(HKEY_CURRENT_USER, kRecordKey, counter, RRF_RT_REG_DWORD, nullptr, &n, &size);
  return n;
}

// The zeroed buffer makes a missing record come back as empty text.
std::string RecordedFolder() {
  char buf[MAX_PATH + 1] = {0};
  DWORD size = sizeof buf;
  RegGetValueA(HKEY_CURRENT_USER, kRecordKey, "CurrentFolder", RRF_RT_REG_SZ, nullptr, buf, &size);
  return buf;
}

std::string ExeFolder() {
  char buf[MAX_PATH + 1] = {0};
  GetModuleFileNameA(nullptr, buf, MAX_PATH);
  std::string s = buf;
  // The cut keeps the closing backslash, so a file name can be appended directly.
  return s.substr(0, s.find_last_of('\\') + 1);
}

// The test server copied into a folder with a blank, under the given file name.
class ComRegistration : public ::testing::Test {
 protected:
  // A null value removes the environment variable, which makes the entry return S_OK. A result
  // left by an earlier test would otherwise decide the outcome of this one.
  void SetUp() override {
    RegDeleteKeyA(HKEY_CURRENT_USER, kRecordKey);
    SetEnvironmentVariableA("REGTESTDLL_RESULT", nullptr);
  }
  void TearDown() override {
    RegDeleteKeyA(HKEY_CURRENT_USER, kRecordKey);
    SetEnvironmentVariableA("REGTESTDLL_RESULT", nullptr);
  }
  // Gives back the path of the copy, or empty text when copying failed, so callers assert on it
  // before they go on.
  std::string Server(const std::string& name) {
    std::string dir = tree_.Path() + "server dir\\";
    ForceDirectoriesAnsi(dir);
    std::string p = dir + name;
    if (!CopyFileA((ExeFolder() + "regtestdll.dll").c_str(), p.c_str(), FALSE)) return "";
    return p;
  }
  TempTree tree_{"comreg"};
};
}  // namespace

TEST_F(ComRegistration, DllEntryIsCalledOnceAndOnlySuccessCounts) {
  std::string dll = Server("regtest.dll");
  ASSERT_FALSE(dll.empty()) << "regtestdll.dll is built next to the tests";
  struct Case {
    bool doRegister;
    const char* result;  // what the entry returns (hex), nullptr for S_OK
    bool expected;
  };
  const Case cases[] = {
      {true, nullptr, true},      {true, "1", false},          // S_FALSE is no success
      {true, "80004005", false},  {false, nullptr, true},
      {false, "80070005", false}, {false, "1", false},
  };
  // The counters in the registry run on through all cases, so the expected totals are added up
  // here instead of starting again at zero.
  DWORD reg = 0, unreg = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.doRegister ? "register " : "unregister ") + (c.result ? c.result : "0"));
    SetEnvironmentVariableA("REGTESTDLL_RESULT", c.result);
    EXPECT_EQ(RegisterDll(dll, c.doRegister), c.expected);
    (c.doRegister ? reg : unreg) += 1;
    // The call is counted even when the entry reports failure, which shows that a failed result
    // leads to no second attempt.
    EXPECT_EQ(Calls("Register"), reg) << "exactly one call of the entry";
    EXPECT_EQ(Calls("Unregister"), unreg);
    EXPECT_EQ(GetModuleHandleA(dll.c_str()), nullptr) << "the library is freed afterwards";
  }
  // A library that does not load calls nothing.
  EXPECT_FALSE(RegisterDll(tree_.Path() + "none.dll", true));
  EXPECT_EQ(Calls("Register"), reg);
}

TEST_F(ComRegistration, ServerFileRunsInTheFilesFolder) {
  // Any extension other than .TLB and .EXE goes to the DLL path, without regard to case.
  for (const char* name : {"upper.DLL", "control.ocx"}) {
    SCOPED_TRACE(name);
    std::string dll = Server(name);
    ASSERT_FALSE(dll.empty());
    char before[MAX_PATH + 1], after[MAX_PATH + 1];
    GetCurrentDirectoryA(sizeof before, before);
    // Both names run against the same record key, so each round compares with the counts it starts
    // from.
    DWORD reg = Calls("Register"), unreg = Calls("Unregister");
    EXPECT_TRUE(RegisterServerFile(dll, true));
    EXPECT_EQ(Calls("Register"), reg + 1);
    // The recorded folder may differ in case or lack the closing backslash, so both differences
    // are levelled before comparing.
    EXPECT_EQ(lstrcmpiA(EnsureTrailingBackslash(RecordedFolder()).c_str(), (tree_.Path() + "server dir\\").c_str()), 0)
        << RecordedFolder();
    EXPECT_TRUE(RegisterServerFile(dll, false));
    EXPECT_EQ(Calls("Unregister"), unreg + 1);
    SetEnvironmentVariableA("REGTESTDLL_RESULT", "80004005");
    // The failing call comes before the folder is read back, so the check below also covers
    // restoring it after an error.
    EXPECT_FALSE(RegisterServerFile(dll, true));
    SetEnvironmentVariableA("REGTESTDLL_RESULT", nullptr);
    GetCurrentDirectoryA(sizeof after, after);
    EXPECT_STREQ(after, before) << "the current folder comes back";
  }
}

TEST_F(ComRegistration, TypeLibraryRegistersWithItsHelpFolderAndUnregisters) {
  std::string tlb = tree_.Path() + "lib dir\\regtest.tlb";
  ForceDirectoriesAnsi(tree_.Path() + "lib dir");
  GUID guid;
  ASSERT_EQ(CoCreateGuid(&guid), S_OK);
  {
    ICreateTypeLib2* make = nullptr;
    ASSERT_EQ(CreateTypeLib2(SYS_WIN32, AnsiToWide(tlb).c_str(), &make), S_OK);
    // A new GUID keeps the test from touching the registration of a library that is already
    // installed.
    make->SetGuid(guid);
    make->SetVersion(3, 7);
    make->SetLcid(0);
    // The type library interface takes pointers to writable text, hence strings with data() in
    // place of literals.
    std::wstring name = L"RegTestLib";
    make->SetName(name.data());
    std::wstring help = L"C:\\help folder\\regtest.chm";
    make->SetHelpFileName(help.data());
    ASSERT_EQ(make->SaveAllChanges(), S_OK);
    make->Release();
  }
  wchar_t g[40];
  StringFromGUID2(guid, g, 40);
  // Version 3, 7 set above becomes the subkey 3.7 below the library's GUID.
  std::string key = "TypeLib\\" + WideToAnsi(g) + "\\3.7";
  EXPECT_TRUE(RegisterServerFile(tlb, true));
  char helpDir[MAX_PATH + 1] = {0};
  DWORD size = sizeof helpDir;
  EXPECT_EQ(RegGetValueA(HKEY_CLASSES_ROOT, (key + "\\HELPDIR").c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                         helpDir, &size),
            ERROR_SUCCESS);
  // HELPDIR holds only the folder of the help file named in the library, here without regtest.chm.
  EXPECT_EQ(ExcludeTrailingBackslash(helpDir), "C:\\help folder");

  EXPECT_TRUE(RegisterServerFile(tlb, false));
  HKEY h;
  EXPECT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS)
      << "the version key is gone";
  // RegisterTypeLibFile itself raises where RegisterServerFile answers false.
  EXPECT_FALSE(RegisterTypeLibFile(tree_.Path() + "missing.tlb", true));
  // A missing file is answered with false, but a file that exists and holds no type library makes
  // RegisterTypeLibFile throw, while RegisterServerFile turns that into false.
  std::string junk = tree_.File("junk.tlb", "not a type library");
  EXPECT_FALSE(RegisterServerFile(junk, true));
  EXPECT_ANY_THROW(RegisterTypeLibFile(junk, true));
  // Unregistering is checked only for the version key, so the key of the GUID above it is removed
  // here.
  RegDeleteKeyA(HKEY_CLASSES_ROOT, ("TypeLib\\" + WideToAnsi(g)).c_str());
}

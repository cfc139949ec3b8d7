// The resume entry in the real registry (current user) and the restart request through the
// exit-Windows seam; no restart ever reaches Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/OsFunctions_w32.h"
#include "core/VariableManager.h"
#include "script/commands/Reboot.h"
#include "script/ScriptHost.h"
#include "script/mscriptexec.h"

namespace {

// Calls the restart commands with the exit-Windows pointer aimed at a fake that notes the flags,
// counts the calls and reports success. The fake must be in place before the first command runs,
// and the saved pointer is put back at the end. Each round writes a resume value, reads it back
// from the registry and has the script host delete it again.
UINT g_flags = 0;
int g_calls = 0;
BOOL WINAPI FakeExitWindows(UINT flags, DWORD) {
  g_flags = flags;
  ++g_calls;
  return TRUE;
}

std::string ReadValue(const char* key, const std::string& name, bool& found) {
  char data[1024] = {};
  // One byte is held back so that the zeroed buffer stays terminated.
  DWORD size = sizeof data - 1;
  found = RegGetValueA(HKEY_CURRENT_USER, key, name.c_str(), RRF_RT_REG_SZ, nullptr, data, &size) ==
          ERROR_SUCCESS;
  return data;
}

std::string ExePath() {
  char path[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

TEST(RebootCommands, ResumeEntryIsWrittenThenRemovedByTheNextRun) {
  ExitWindowsFunc saved = ExitWindowsCall;
  ExitWindowsCall = FakeExitWindows;
  std::string savedCode = ProductCode;
  // The first group of this code, 5EED0B0E, is the name of the resume value.
  ProductCode = "{5EED0B0E-1111-2222-3333-444444444444}";
  // The entry then lands under the current user, the only root ReadValue looks at.
  SetVariable("ALLUSERS", "FALSE", "test");
  CommandLineArgs = "/s PROP=1";
  struct Case {
    bool runOnce;
    const char* key;
  } cases[] = {{false, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"},
               {true, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"}};
  for (const Case& c : cases) {
    g_calls = 0;
    RebootAndResume(c.runOnce);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_flags, static_cast<UINT>(EWX_REBOOT));
    bool found = false;
    std::string expected = "\"";
    // The program path is quoted and the original arguments follow it unchanged.
    expected.append(ExePath()).append("\" /s PROP=1");
    EXPECT_EQ(ReadValue(c.key, "5EED0B0E", found), expected);
    EXPECT_TRUE(found);
    // The next run of the setup removes its resume values.
    CreatePlatformScriptHost()->DeleteResumeEntries("5EED0B0E");
    ReadValue(c.key, "5EED0B0E", found);
    EXPECT_FALSE(found);
  }
  g_calls = 0;
  RebootComputer();
  EXPECT_EQ(g_calls, 1);
  CommandLineArgs.clear();
  ProductCode = savedCode;
  ExitWindowsCall = saved;
}

}  // namespace

// Locked targets on the bench: a file held open by another process, with and without delete
// sharing, is renamed aside or replaced at the next start; the pending renames are checked in
// the registry and removed again.
#include <windows.h>

#include <gtest/gtest.h>

#include "backends/native/LockedFiles_w32.h"
#include "backends/native/tests/PendingRenames_w32.h"
#include "core/FileUtils_w32.h"
#include "core/VariableManager.h"
#include "core/uRegEx_w32.h"
#include "core/tests/w32_temp_dir.h"

using namespace pending_renames;

namespace {

// A helper process that holds the file open, with or without delete sharing, until it ends.
class THolder {
 public:
  // Opens the file here with an inheritable handle, then passes it on to cmd. If the open or the
  // launch fails, Started stays false, so tests assert it before relying on the lock.
  THolder(const std::string& file, bool shareDelete) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE held = CreateFileA(
        file.c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | (shareDelete ? FILE_SHARE_DELETE : 0), &sa,
        OPEN_EXISTING, 0, nullptr);
    // cmd waits on its input (a pipe nobody writes) and keeps the inherited handle open; this
    // process closes its own, so only the helper holds the file.
    HANDLE readEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd_, &sa, 0);
    // The helper must not inherit the write end: with a copy of its own, its input would stay open
    // even after this process closed the pipe.
    SetHandleInformation(writeEnd_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = readEnd;
    si.hStdOutput = si.hStdError = INVALID_HANDLE_VALUE;
    std::string cmd = "cmd.exe /q /k";
    // The TRUE argument turns on handle inheritance; without it the helper would run but not hold
    // the file.
    if (held != INVALID_HANDLE_VALUE &&
        CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &si, &pi_))
      started_ = true;
    CloseHandle(readEnd);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  }
  ~THolder() {
    if (started_) {
      TerminateProcess(pi_.hProcess, 0);
      // Termination is asynchronous, and the file is only released once the process has ended.
      WaitForSingleObject(pi_.hProcess, 10000);
      CloseHandle(pi_.hThread);
      CloseHandle(pi_.hProcess);
    }
    CloseHandle(writeEnd_);
  }
  bool Started() const { return started_; }

 private:
  HANDLE writeEnd_ = nullptr;
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
};

class LockedFiles : public ::testing::Test {
 protected:
  TempTree tree{"locked_files"};
  // Removes the rename entries under this test's folder, so nothing is left for the next start.
  void TearDown() override { DropPendingRenames(tree.Path()); }
};

TEST_F(LockedFiles, FreeAndMissingFiles) {
  // Starts as true so that the check below proves the call resets it.
  bool aside = true;
  EXPECT_FALSE(ClearTargetFile(tree.Path() + "none.dll", true, aside));
  EXPECT_FALSE(aside);
  const std::string file = tree.File("free.dll");
  // A read-only file refuses a plain delete, so this shows the attribute is dealt with. False from
  // ClearTargetFile means the path is free.
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(ClearTargetFile(file, false, aside));
  EXPECT_FALSE(FileExistsAnsi(file));
  EXPECT_FALSE(aside);
}

TEST_F(LockedFiles, HeldWithDeleteSharingIsMovedAside) {
  const std::string file = tree.File("x.dll");
  // Takes the first aside name, so the held file must move to "x.dll.1".
  tree.File("x.dll.0");
  THolder holder(file, true);
  ASSERT_TRUE(holder.Started());
  bool aside = false;
  EXPECT_FALSE(ClearTargetFile(file, true, aside));
  EXPECT_TRUE(aside);
  EXPECT_FALSE(FileExistsAnsi(file));
  EXPECT_TRUE(FileExistsAnsi(file + ".1"));
  const auto pending = PendingRenames();
  // The renamed file is still open in the helper, so its removal is queued for the next start.
  EXPECT_TRUE(Mentions(pending, file + ".1"));
}

TEST_F(LockedFiles, HeldWithoutDeleteSharingGoesThroughAPlaceholder) {
  const std::string file = tree.File("y.dll", "old");
  THolder holder(file, false);
  ASSERT_TRUE(holder.Started());
  bool aside = true;
  // True means the target is still in the way: without delete sharing it can be neither renamed
  // nor deleted.
  EXPECT_TRUE(ClearTargetFile(file, true, aside));
  EXPECT_FALSE(aside);
  EXPECT_TRUE(ClearTargetFile(file, false, aside));
  EXPECT_TRUE(FileExistsAnsi(file));
  // The replacement waits in a placeholder for the next start.
  const std::string cache = tree.Path() + "cache\\";
  // With "move.0" taken, the next placeholder has to be "move.1".
  tree.File("cache\\move.0");
  const AnsiString placeholder = NewMovePlaceholder(cache);
  EXPECT_EQ(placeholder, cache + "move.1");
  EXPECT_TRUE(FileExistsAnsi(placeholder));
  ASSERT_TRUE(MoveFileAtReboot(placeholder, file));
  const auto pending = PendingRenames();
  ASSERT_TRUE(Mentions(pending, placeholder));
  // The list holds pairs, source then destination, hence the step of two; the bound skips an
  // unpaired last entry.
  for (size_t i = 0; i + 1 < pending.size(); i += 2) {
    if (Mentions({pending[i]}, placeholder)) {
      EXPECT_TRUE(Mentions({pending[i + 1]}, file));
    }
  }
}

TEST_F(LockedFiles, RunOnceRegistration) {
  const struct {
    const char* allUsers;
    HKEY root;
    const char* file;
    std::string expected;
  } kCases[] = {
      {"TRUE", HKEY_LOCAL_MACHINE, "C:\\App\\x.dll", "C:\\regsvr32.exe \"C:\\App\\x.dll\" /s"},
      {"FALSE", HKEY_CURRENT_USER, "C:\\App\\srv.EXE", "\"C:\\App\\srv.EXE\" /regserver"},
  };
  // ALLUSERS picks the hive, the extension the command: a .dll goes through regsvr32 with /s,
  // while "srv.EXE" runs itself with /regserver, upper case included.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    SetVariable("ALLUSERS", c.allUsers, "test");
    const AnsiString name = AddRunOnceRegistration("C:\\regsvr32.exe", c.file);
    ASSERT_EQ(name.size(), 8u);
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEFabcdef"), AnsiString::npos);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(c.root, kRunOnceKey, 0, KEY_READ | KEY_SET_VALUE, &key), ERROR_SUCCESS);
    char data[512] = {0};
    // One byte less than the zeroed buffer, so the text stays terminated whatever is stored.
    DWORD size = sizeof data - 1;
    EXPECT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                               &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(data), c.expected);
    // Removes the value again, or the command would run at the next logon.
    RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
  }
  ClearVariables();
}

}  // namespace

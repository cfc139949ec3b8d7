// The process, window, service and access commands on the bench: probe programs found and
// ended, another program's window closed while this one's stays, the states of the prefix's
// services, and access lists of a real folder and key read back through the system. The share
// commands meet Wine's missing share API and must fail quietly.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/AccessControl.h"
#include "core/OsFunctions_w32.h"
#include "core/VariableManager.h"
#include "core/tests/launchprobe_w32.h"
#include "core/tests/w32_temp_dir.h"
#include "core/uRegEx_w32.h"
#include "AccessLine.h"
#include "CommandLineRunner.h"

namespace {

// Put into the names of programs, windows, keys and shares, so that test processes running side by
// side don't touch each other's.
const std::string kId = std::to_string(GetCurrentProcessId());

// Owns a started program and its two handles. The destructor ends the program even when an ASSERT
// leaves the test early, so none stays behind. Hand it on by reference: a copy would close the
// handles a second time.
struct Started {
  PROCESS_INFORMATION pi{};
  bool ok = false;
  ~Started() {
    if (!ok) return;
    TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // With 0 it only looks, without waiting. A timeout or a failed wait both count as not ended.
  bool Ended(DWORD ms = 10000) const { return WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0; }
};

// The path is quoted because a temporary folder may contain spaces. A failed start only leaves ok
// false, so the caller must check it before using the handles.
void Start(Started& s, const std::string& exe, const std::string& args) {
  std::string line = "\"" + exe + "\" " + args;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  s.ok = CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &s.pi) != FALSE;
}

class ServicesOnBench : public ::testing::Test {
 public:
  CommandLineRunner runner;
};

TEST_F(ServicesOnBench, ProbeProgramsAreFoundAndEnded) {
  TempTree t("svc_proc");
  // A name of this test's own, so no other program of the bench is asked about or ended.
  const std::string name = "svcprobe" + kId + ".exe";
  const std::string exe = t.Path() + name;
  ASSERT_TRUE(CopyFileA(ProbePath().c_str(), exe.c_str(), FALSE));
  Started first, second;
  Start(first, exe, "\"" + t.Path() + "1.txt\" 0 60000");
  Start(second, exe, "\"" + t.Path() + "2.txt\" 0 60000");
  ASSERT_TRUE(first.ok && second.ok);
  // CreateProcessA returns before the new program has initialised, so both records must be found
  // before anything is asked about the two.
  ASSERT_TRUE(ReadProbeRecord(t.Path() + "1.txt").found);
  ASSERT_TRUE(ReadProbeRecord(t.Path() + "2.txt").found);
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(toupper(c));
  EXPECT_EQ(runner.Answer("Check Process", {upper, "R"}), "TRUE") << "names compare without case";
  EXPECT_EQ(runner.Answer("Terminate Process", {name, "R"}), "FALSE") << "one of the two still runs";
  // On two bools this is an exclusive or: it fails when both were ended as well as when neither
  // was. Which of the two goes first is left open.
  EXPECT_TRUE(first.Ended(0) != second.Ended(0)) << "exactly one was ended";
  EXPECT_EQ(runner.Answer("Terminate Process", {name, "R"}), "TRUE");
  EXPECT_TRUE(first.Ended() && second.Ended());
  // Starts at 1 so that a failed query can't pass for exit code 0. The destructor of Started ends
  // with 1, so 0 can't come from there either.
  DWORD code = 1;
  GetExitCodeProcess(first.pi.hProcess, &code);
  EXPECT_EQ(code, 0u) << "ended with exit code 0";
  EXPECT_EQ(runner.Answer("Check Process", {name, "R"}), "FALSE");
  EXPECT_EQ(runner.Answer("Terminate Process", {name, "R"}), "TRUE") << "nothing left to end";
}

TEST_F(ServicesOnBench, TerminateProgramClosesAnotherProgramsWindowButNeverOurs) {
  TempTree t("svc_window");
  const std::string file = t.File("closeme" + kId + ".txt");
  // This process's own window matches the same class and title parts.
  const std::string ownClass = "NotepadLike" + kId;
  // DefWindowProcA answers a close message by destroying the window, so the window would really
  // vanish if the command sent it one.
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = ownClass.c_str();
  RegisterClassA(&wc);
  HWND own = CreateWindowExA(0, ownClass.c_str(), ("closeme" + kId + " - Notepad").c_str(),
                             WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(own, nullptr);
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  Started notepad;
  Start(notepad, std::string(windows) + "\\syswow64\\notepad.exe", "\"" + file + "\"");
  ASSERT_TRUE(notepad.ok);
  WaitForInputIdle(notepad.pi.hProcess, 10000);
  bool shown = false;
  // An idle program need not have its window up yet, so the search is repeated for about ten
  // seconds, 200 times 50 ms.
  for (int i = 0; i < 200 && !shown; ++i) {
    shown = FindWindowByText("Notepad", "closeme" + kId, false, true);
    if (!shown) Sleep(50);
  }
  ASSERT_TRUE(shown) << "notepad's window appears";
  // The command takes the title first and the class second, the reverse of FindWindowByText above.
  runner.Run("Terminate Program", {"closeme" + kId, "Notepad"});
  EXPECT_TRUE(notepad.Ended()) << "the other program's window was closed";
  // Now only our own window matches.
  runner.Run("Terminate Program", {"closeme" + kId, "Notepad"});
  MSG m;
  // A posted close message would take effect only when this thread handles its messages. Without
  // this loop the window would still stand and the check below would prove nothing.
  for (int i = 0; i < 5; ++i)
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_TRUE(IsWindow(own)) << "our own window stays";
  // The window has to go first: a class can't be unregistered while a window of it exists.
  DestroyWindow(own);
  UnregisterClassA(ownClass.c_str(), wc.hInstance);
}

TEST_F(ServicesOnBench, CheckServiceOfThePrefixsServices) {
  // A fresh prefix runs Plug and Play and leaves the spooler stopped.
  const std::pair<const char*, const char*> cases[] = {
      {"PlugPlay", "RUNNING"}, {"spooler", "STOPPED"}, {"NoSuchServiceAtAll", "NOTINSTALLED"}};
  for (const auto& [service, text] : cases) EXPECT_EQ(runner.Answer("Check Service", {service, "", "R"}), text) << service;
}

// One entry of an access list, with the account as SID text, so it doesn't depend on the language
// of the account names. Two entries are equal only when account, mask and flags all agree.
struct Entry {
  std::string sid;
  DWORD mask;
  int flags;
  bool operator==(const Entry&) const = default;
};

// Found by the test library through the namespace of Entry, so it must stay beside it. The hex
// setting lasts, so the flags are printed in hexadecimal too.
void PrintTo(const Entry& e, std::ostream* os) { *os << e.sid << " " << std::hex << e.mask << "/" << e.flags; }

// Keeps apart what Windows treats differently: an absent or null list lets everyone in, an empty
// one nobody. When read is false, the other fields say nothing about the object, and Text would
// print "absent".
struct Dacl {
  bool read = false, present = false, null = false;
  std::vector<Entry> entries;
  std::string Text() const {
    std::string t = present ? (null ? "null" : "") : "absent";
    for (const Entry& e : entries) t += " " + ::testing::PrintToString(e);
    return t;
  }
  int CountOf(const std::string& sid) const {
    int n = 0;
    for (const Entry& x : entries) n += x.sid == sid;
    return n;
  }
};

// The list returned by the system points into sd, so the entries are copied out as text and
// numbers before the buffer goes.
Dacl DaclOf(std::vector<uint8_t>& sd) {
  Dacl d;
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  if (!GetSecurityDescriptorDacl(sd.data(), &present, &acl, &defaulted)) return d;
  d.read = true;
  d.present = present;
  d.null = present && acl == nullptr;
  if (!acl) return d;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!GetAce(acl, i, reinterpret_cast<void**>(&ace))) break;
    char* text = nullptr;
    // SidStart is the first part of the SID that lies inside the entry, so its address serves as
    // the SID pointer. The text belongs to the caller and is freed below, after the copy.
    ConvertSidToStringSidA(&ace->SidStart, &text);
    d.entries.push_back({text ? text : "?", ace->Mask, ace->Header.AceFlags});
    LocalFree(text);
  }
  return d;
}

// A descriptor larger than the 4096 bytes makes the call fail, and the result then has read false.
Dacl FileDacl(const std::string& path) {
  std::vector<uint8_t> sd(4096);
  DWORD need = 0;
  if (!GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, sd.data(), sd.size(), &need)) return {};
  return DaclOf(sd);
}

// The handle needs the right to read the descriptor, which KEY_ALL_ACCESS includes.
Dacl KeyDacl(HKEY key) {
  std::vector<uint8_t> sd(4096);
  DWORD size = static_cast<DWORD>(sd.size());
  if (RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, sd.data(), &size) != ERROR_SUCCESS) return {};
  return DaclOf(sd);
}

std::string CurrentUserSid() {
  HANDLE token;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  std::vector<uint8_t> info(512);
  DWORD got = 0;
  GetTokenInformation(token, TokenUser, info.data(), info.size(), &got);
  CloseHandle(token);
  char* text = nullptr;
  // The SID pointer leads into info itself, so the buffer must live until the conversion. The
  // token may already be closed.
  ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid, &text);
  std::string s = text ? text : "";
  LocalFree(text);
  return s;
}

constexpr DWORD kRead = 0x1200A9, kFull = 0x1F01FF;

// Finds an exact entry but doesn't notice further ones for the same account. The tests add CountOf
// where the entry must be the only one.
bool Has(const Dacl& d, const Entry& e) {
  for (const Entry& x : d.entries)
    if (x == e) return true;
  return false;
}

TEST_F(ServicesOnBench, SetAccessControlOnAFolderReadBack) {
  TempTree t("svc_acl");
  const std::string folder = t.Path() + "data";
  const std::string child = t.File("data\\inside.txt");
  // Read before the first command, to show later that changing the folder leaves the file inside
  // it alone.
  const Dacl childBefore = FileDacl(child);
  const std::string me = CurrentUserSid();

  runner.Run("Set Access Control", AccessLine(folder, "ArgF"));
  Dacl d = FileDacl(folder);
  ASSERT_TRUE(d.read && d.present && !d.null) << d.Text();
  if (d.CountOf("S-1-5-11") == 0) {
    // Wine keeps no access list for files: it turns the list into the owner's and the others'
    // permission bits and shows a list made from them (the system, the owner, Everyone).
    runner.Run("Set Access Control", AccessLine(folder, "nF"));
    d = FileDacl(folder);
    EXPECT_EQ(d.CountOf("S-1-1-0") + d.CountOf(me), 0) << "no access: " << d.Text();
    runner.Run("Set Access Control", AccessLine(folder, "ErgF"));
    EXPECT_TRUE(Has(FileDacl(folder), {"S-1-1-0", kRead, 3})) << FileDacl(folder).Text();
    runner.Run("Set Access Control", AccessLine(folder, "EfgF"));
    d = FileDacl(folder);
    EXPECT_EQ(d.CountOf("S-1-1-0"), 1) << d.Text();
    for (const Entry& e : d.entries) {
      // The system makes this list itself, so only Everyone's entry is looked at, and only its
      // write bit, not the whole mask.
      if (e.sid != "S-1-1-0") continue;
      EXPECT_TRUE(e.mask & FILE_WRITE_DATA) << "full access writes: " << d.Text();
    }
    runner.Run("Set Access Control", AccessLine(folder, "UfgF"));
    EXPECT_TRUE(Has(FileDacl(folder), {me, kFull, 3})) << FileDacl(folder).Text();
    EXPECT_EQ(FileDacl(child).entries, childBefore.entries) << "only the named object changes";
    return;
  }
  EXPECT_TRUE(Has(d, {"S-1-5-11", kRead, 3})) << d.Text();
  // Run twice on purpose: if the older entry stayed, CountOf would give 2 for Everyone. The
  // authenticated users are tested likewise, with read from the first command and full from the
  // last. The named accounts come once as SID text and once as a plain name.
  for (int i = 0; i < 2; ++i) runner.Run("Set Access Control", AccessLine(folder, "EfgF"));
  runner.Run("Set Access Control", AccessLine(folder, "UrgF"));
  runner.Run("Set Access Control", AccessLine(folder, "NfgF", "S-1-5-32-545"));
  runner.Run("Set Access Control", AccessLine(folder, "NrgF", "Administrators"));
  runner.Run("Set Access Control", AccessLine(folder, "AfgF"));
  d = FileDacl(folder);
  const Entry expected[] = {{"S-1-1-0", kFull, 3},
                            {me, kRead, 3},
                            {"S-1-5-32-545", kFull, 3},
                            {"S-1-5-32-544", kRead, 3},
                            {"S-1-5-11", kFull, 3}};
  for (const Entry& e : expected) {
    EXPECT_EQ(d.CountOf(e.sid), 1) << "older entries went before the new one came: " << d.Text();
    EXPECT_TRUE(Has(d, e)) << d.Text();
  }
  EXPECT_EQ(FileDacl(child).entries, childBefore.entries) << "only the named object changes";
  runner.Run("Set Access Control", AccessLine(folder, "nF"));
  d = FileDacl(folder);
  // Empty and null must not be confused: here the list exists and has no entries, while after the
  // next command there is no list at all.
  EXPECT_TRUE(d.present && !d.null && d.entries.empty()) << "no access: an empty list " << d.Text();
  runner.Run("Set Access Control", AccessLine(folder, "oF"));
  d = FileDacl(folder);
  EXPECT_TRUE(!d.present || d.null) << "access for everyone: no list " << d.Text();
}

TEST_F(ServicesOnBench, SetAccessControlOnARegistryKeyReadBack) {
  const std::string sub = "Software\\BrambleAccessTest" + kId;
  HKEY key;
  // The handle stays open for the whole test. Windows checks rights when a key is opened, so
  // KeyDacl can still read after the command has taken all access away.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // File and key both chosen: the key is the object.
  runner.Run("Set Access Control", AccessLine("HKEY_CURRENT_USER\\" + sub, "ArgFK"));
  Dacl d = KeyDacl(key);
  ASSERT_TRUE(d.read && d.present && !d.null);
  EXPECT_EQ(d.CountOf("S-1-5-11"), 1) << d.Text();
  EXPECT_TRUE(Has(d, {"S-1-5-11", kRead, 3})) << d.Text();
  // The root may be written long or short and in either case: this test uses three spellings for
  // the same key.
  runner.Run("Set Access Control", AccessLine("hkcu\\" + sub, "AfgK"));
  d = KeyDacl(key);
  EXPECT_EQ(d.CountOf("S-1-5-11"), 1) << "the read entry went: " << d.Text();
  EXPECT_TRUE(Has(d, {"S-1-5-11", kFull, 3})) << d.Text();
  runner.Run("Set Access Control", AccessLine("HKCU\\" + sub, "nK"));
  d = KeyDacl(key);
  EXPECT_TRUE(d.present && !d.null && d.entries.empty()) << d.Text();
  // Besides being checked, this gives access back, so that the key can be deleted at the end.
  runner.Run("Set Access Control", AccessLine("HKCU\\" + sub, "oK"));
  d = KeyDacl(key);
  EXPECT_TRUE(!d.present || d.null) << d.Text();
  RegCloseKey(key);
  RegDeleteKeyA(HKEY_CURRENT_USER, sub.c_str());
}

TEST_F(ServicesOnBench, ShareCommandsFailQuietlyWithoutTheShareApi) {
  TempTree t("svc_share");
  const std::string share = "BrambleShare" + kId;
  TSecurityLayer& layer = SecurityLayer();
  EXPECT_FALSE(layer.CreateShare(t.Path(), share, "remark", ""));
  EXPECT_NE(layer.LastError(), 0u) << "the layer keeps the system's answer";
  EXPECT_EQ(layer.Open(TSecurityKind::Share, share), nullptr);
  // The platform is a global that other tests share, so it is saved here and put back on the last
  // line.
  const std::string saved = PackagePlatform;
  PackagePlatform = "x64";
  runner.Run("Create Share", {t.Path(), share, "remark"});
  EXPECT_FALSE(FsRedirectionDisabled) << "redirection is back on";
  runner.Run("Set Access Control", AccessLine(share, "EfgS"));
  runner.Run("Delete Share", {share});
  EXPECT_FALSE(FsRedirectionDisabled);
  PackagePlatform = saved;
}

}  // namespace

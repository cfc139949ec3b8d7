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
#include "backends/native/tests/NativeBench_w32.h"
#include "base/Forms_w32.h"
#include "core/FileUtils_w32.h"
#include "core/VariableManager.h"
#include "core/uRegEx_w32.h"
#include "core/tests/w32_temp_dir.h"
#include "dialogs/uDlgAPI.h"
#include "tests/support/HangGuard_w32.h"

namespace {

// Each test hands script lines to RunNativeCommand and then reads the result straight from the
// registry, the link file or the INI file, so a wrong write can't hide behind the engine's own
// reading. The fixture wipes the test keys before and after a test and points the undo code at a
// temporary folder. A run goes from BeginUndoRun through the commands to ROLLBACK, or through
// FlushUndoEntries to UNINSTALL. PackagePlatform, NativeCommandParams and NativeResult are globals
// shared with the engine, so the order of setting, running and checking matters.
const char kKey[] = "Software\\BrambleSettingsTest";
const char kEnv[] = "BRAMBLESET_PATH";
const char kType[] = "Bramble.SettingsDoc";
const char kExt[] = ".bsetdoc";

// Gives the undo code fixed product and revision codes and a log folder the test owns. Root must
// be filled before the context is handed over, which SetUp does.
class TBenchUndoContext : public TUndoContext {
 public:
  AnsiString Root;
  // Getter and setter both go to the global the tests assign, so a platform switch made through
  // this context is seen by everything else that reads the global.
  AnsiString PackagePlatform() override { return ::PackagePlatform; }
  void SetPackagePlatform(const AnsiString& p) override { ::PackagePlatform = p; }
  AnsiString ProductCode() override { return "{B4A1F0C2-0000-4000-8000-00000000SETT}"; }
  AnsiString RevisionCode() override { return "{REV-SETTINGS}"; }
  AnsiString LogCacheRoot() override { return Root; }
};

struct TRead {
  DWORD type = 0;
  std::string data = "<none>";
  bool operator==(const TRead&) const = default;
};
// Lets a failed comparison show the raw bytes: a DWORD of 5 prints as 4:\5\0\0\0, with type 4 in
// front and unprintable bytes in decimal.
std::ostream& operator<<(std::ostream& o, const TRead& r) {
  o << r.type << ":";
  for (unsigned char c : r.data) o << (c >= 32 && c < 127 ? std::string(1, c) : "\\" + std::to_string(c));
  return o;
}

// Reads the exact stored bytes, closing NULs included, in the view asked for. Whatever goes wrong,
// a missing key, a missing value or data over 4096 bytes, the result equals TRead{}.
TRead ReadValue(HKEY root, const std::string& key, const std::string& name, REGSAM view) {
  TRead r;
  HKEY k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) return r;
  char buf[4096];
  // In and out: the buffer's room going in, the bytes stored coming back. That count, not a NUL,
  // sets the length of data, so lists and binary values come through whole.
  DWORD size = sizeof buf;
  if (RegQueryValueExA(k, name.c_str(), nullptr, &r.type, reinterpret_cast<BYTE*>(buf), &size) ==
      ERROR_SUCCESS)
    r.data.assign(buf, size);
  else
    r.type = 0;
  RegCloseKey(k);
  return r;
}

// Any failure to open counts as absent, a refused access as well as a missing key.
bool KeyThere(HKEY root, const std::string& key, REGSAM view) {
  HKEY k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// Takes the length from the array, so NULs inside the literal survive. Only the NUL that the
// compiler adds is dropped: Z("x\0") is two bytes, x and 0, just as a REG_SZ "x" is stored.
template <size_t N>
std::string Z(const char (&text)[N]) {
  return std::string(text, N - 1);
}

class NativeSettingsBench : public ::testing::Test {
 protected:
  TempTree tree{"native_settings"};
  TBenchUndoContext ctx;
  void SetUp() override {
    // Clears what an interrupted earlier run may have left, since TearDown would not have run
    // then.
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
    // The context is a member of the fixture, so TearDown takes it out again before the fixture is
    // destroyed.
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
    DeleteTree(HKEY_LOCAL_MACHINE, "Software", "BrambleSettingsTest");
    DeleteTree(HKEY_CURRENT_USER, "Software", "BrambleSettingsTest");
    DeleteTree(HKEY_CLASSES_ROOT, "", kType);
    DeleteTree(HKEY_CLASSES_ROOT, "", kExt);
    // The variable is deleted through both views. A value that isn't there only makes the delete
    // fail, and that result is ignored.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      HKEY k;
      if (RegOpenKeyExA(HKEY_CURRENT_USER, "Environment", 0, KEY_ALL_ACCESS | view, &k) ==
          ERROR_SUCCESS) {
        RegDeleteValueA(k, kEnv);
        RegCloseKey(k);
      }
    }
  }
  // Runs one line at once: the last argument false means not queued. The TLine lives only for this
  // call.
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

// The type word also serves as the value's name in the test, so the cases don't overwrite each
// other.
struct TTypeCase {
  const char* type;
  const char* data;
  DWORD expectedType;
  std::string expected;
};

// Every type is written once per platform, then rolled back. The value must appear in the
// package's view and be missing in the other one.
TEST_F(NativeSettingsBench, WriteRegistryInThePackageView) {
  HangGuard guard(60000);
  // The expected bytes are the stored form: 305419896 is 0x12345678, so the DWORD lies as 78 56 34
  // 12. A list ends each string with a NUL and the whole with one more, so a and b make five
  // bytes.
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
    SetValue(HKEY_LOCAL_MACHINE, kKey, "keep", REG_SZ, Z("k\0"), mine);
    for (const char* t : {"APPEND", "PREPEND"})
      SetValue(HKEY_LOCAL_MACHINE, kKey, t, REG_MULTI_SZ, Z("a\0\0"), mine);
    // Starts a new run after the seed values are in place, so what was there before and what the
    // run makes can be told apart.
    BeginUndoRun();
    ::PackagePlatform = platform;
    // The two list cases go to the key that already holds "a", as they need something to join. The
    // others go two levels deeper, where the engine has to make the keys.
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
    // The platform is already back to Win32 here, so on the x64 pass the rollback can't rely on
    // the current setting to reach the 64-bit view.
    EXPECT_TRUE(RunNativeCommand("ROLLBACK", nullptr, 0, false));
    for (const auto& c : kCases)
      EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, keyOf(c), c.type, mine), TRead{}) << c.type;
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, std::string(kKey) + "\\Deep", mine))
        << "the levels this run made are gone";
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kKey, "keep", mine), (TRead{REG_SZ, Z("k\0")}));
    // Removes the seeded key too, so the second platform starts from nothing.
    WipeAll();
  }
}

TEST_F(NativeSettingsBench, WriteRegistryFailuresAndUninstall) {
  HangGuard guard(60000);
  // Not a number, and a root outside the table: nothing written, no record kept.
  EXPECT_TRUE(WriteReg("1", kKey, "n", "12a", "INTEGER"));
  EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, kKey, KEY_WOW64_32KEY));
  // Run is expected to return true for a rejected line as well. Its return doesn't tell whether
  // something was written, which is why the registry and the pending records are checked.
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
  // Two writes succeeded but only one record is pending: the permanent value leaves none, and so
  // UNINSTALL passes it by.
  EXPECT_EQ(PendingUndoRecords().size(), 1u);
  FlushUndoEntries(GetUndoLogBase());
  // With the records in memory dropped after the flush, UNINSTALL has only the written log to work
  // from.
  ClearPendingUndoEntries();
  EXPECT_TRUE(RunNativeCommand("UNINSTALL", nullptr, 0, false));
  EXPECT_EQ(NativeResult, 1);
  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "stays", 0), (TRead{REG_SZ, Z("x\0")}));
}

struct TLinkRead {
  std::string target, working, arguments, description, icon;
  int iconIndex = -1;
};

// Loads a .lnk and copies its fields out. COM must be initialised on the calling thread. On false,
// out is left as it was.
bool ReadLink(const std::string& file, TLinkRead& out) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return false;
  IPersistFile* pf = nullptr;
  bool ok = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf))) &&
            SUCCEEDED(pf->Load(AnsiToWide(file).c_str(), STGM_READ));
  if (ok) {
    char buf[MAX_PATH * 2];
    // SLGP_RAWPATH gives the path as stored, without expanding environment variables. One buffer
    // serves all fields because each is copied into its string before the next call.
    link->GetPath(buf, sizeof buf, nullptr, SLGP_RAWPATH);
    out.target = buf;
    link->GetWorkingDirectory(buf, sizeof buf);
    out.working = buf;
    link->GetArguments(buf, sizeof buf);
    out.arguments = buf;
    link->GetDescription(buf, sizeof buf);
    out.description = buf;
    link->GetIconLocation(buf, sizeof buf, &out.iconIndex);
    out.icon = buf;
  }
  // pf is still null if QueryInterface failed. Both interfaces are released whether or not the
  // file loaded.
  if (pf) pf->Release();
  link->Release();
  return ok;
}

TEST_F(NativeSettingsBench, ShortcutsReadBackAndRollBack) {
  HangGuard guard(60000);
  CoInitialize(nullptr);
  const std::string target = tree.File("app\\prog.exe");
  const std::string menu = tree.Path() + "menu\\Bramble";
  const struct {
    const char* show;
    // The value expected in the link header for the script's number: "0" gives 1, "1" gives 3 and
    // "2" gives 7.
    int command;
  } kShows[] = {{"0", SW_SHOWNORMAL}, {"1", SW_SHOWMAXIMIZED}, {"2", SW_SHOWMINNOACTIVE}};
  for (const auto& s : kShows) {
    SCOPED_TRACE(s.show);
    const std::string name = std::string("Prog ") + s.show;
    // Shortcut line handed over: name and description prepared, then folder, target,
    // arguments, working folder as paths.
    NativeCommandParams = {name, "Starts the program", menu, target, "/run \"x y\"",
                           tree.Path() + "app"};
    EXPECT_TRUE(Run("Create Shortcut", {"", "", "", "", "", "", target, "4|Bramble.App",
                                        std::string(s.show) + "|1"}));
    EXPECT_EQ(NativeResult, 1);
    TLinkRead l;
    ASSERT_TRUE(ReadLink(menu + "\\" + name + ".lnk", l));
    EXPECT_TRUE(SameText(l.target, target)) << l.target;
    // The working folder was handed over without a closing backslash and is expected back with
    // one.
    EXPECT_TRUE(SameText(l.working, tree.Path() + "app\\")) << l.working;
    EXPECT_EQ(l.arguments, "/run \"x y\"");
    EXPECT_EQ(l.description, "Starts the program");
    EXPECT_TRUE(SameText(l.icon, target)) << l.icon;
    // The number before the bar in "4|Bramble.App" is the icon index; the icon file is the one
    // named in the field before it.
    EXPECT_EQ(l.iconIndex, 4);
    // Wine's link loader does not hand the show command back: read the header's field.
    const std::string bytes = ReadFileBytes(menu + "\\" + name + ".lnk");
    // Stops the test before the read at 0x3C could run past a short file. The field has four
    // bytes, low byte first, so one byte is enough for these small values.
    ASSERT_GE(bytes.size(), 0x40u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0x3C]), s.command);
  }
  // A single rollback has to undo all three links and both folder levels, while the target, made
  // by the test itself, stays.
  EXPECT_TRUE(RunNativeCommand("ROLLBACK", nullptr, 0, false));
  EXPECT_FALSE(DirectoryExistsAnsi(tree.Path() + "menu")) << "links and the folders made for them";
  EXPECT_TRUE(FileExistsAnsi(target));
  NativeCommandParams.clear();
  CoUninitialize();
}

TEST_F(NativeSettingsBench, FileTypesThroughClassesRoot) {
  HangGuard guard(60000);
  TStringList verbs, open, print;
  // Comma text with doubled quotes: the second item decodes to "%1" with its quotes, and it ends
  // up as the argument in the open command.
  open.SetCommaText("open,\"\"\"%1\"\"\"");
  print.SetCommaText("print,/p,[print(\"%1\")],Bramble,System");
  verbs.Add(open.CommaText());
  // Each verb is a list packed into one item of the outer list, so the quoting is applied twice
  // and must be undone twice.
  verbs.Add(print.CommaText());
  for (const char* platform : {"Win32", "x64"}) {
    SCOPED_TRACE(platform);
    const REGSAM mine = std::string(platform) == "x64" ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    ::PackagePlatform = platform;
    BeginUndoRun();
    // Type name, program, description, icon file and index prepared; extensions and verbs
    // from the line.
    NativeCommandParams = {kType, "C:\\Bramble\\doc.exe", "Bramble settings document",
                           "C:\\Bramble\\doc.ico", "1"};
    EXPECT_TRUE(Run("Create File Type", {"", "", "", "", "", kExt, verbs.CommaText()}));
    const std::string t = kType;
    // The open verb has only a name and arguments and so gets just a Command key. The print verb's
    // three further items become ddeexec and its application and topic keys.
    const struct {
      std::string key;
      std::string value;
    } kExpected[] = {
        {t, "Bramble settings document"},
        {t + "\\DefaultIcon", "C:\\Bramble\\doc.ico,1"},
        {kExt, t},
        {t + "\\Shell\\open\\Command", "\"C:\\Bramble\\doc.exe\" \"%1\""},
        {t + "\\Shell\\print\\Command", "\"C:\\Bramble\\doc.exe\" /p"},
        {t + "\\Shell\\print\\ddeexec", "[print(\"%1\")]"},
        {t + "\\Shell\\print\\ddeexec\\application", "Bramble"},
        {t + "\\Shell\\print\\ddeexec\\topic", "System"},
    };
    // The empty name reads a key's default value. The added NUL is part of the stored string and
    // has to be in the comparison.
    for (const auto& e : kExpected)
      EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, e.key, "", mine), (TRead{REG_SZ, e.value + '\0'}))
          << e.key;
    ::PackagePlatform = "Win32";
    EXPECT_TRUE(RunNativeCommand("ROLLBACK", nullptr, 0, false));
    EXPECT_FALSE(KeyThere(HKEY_CLASSES_ROOT, kType, mine));
    EXPECT_FALSE(KeyThere(HKEY_CLASSES_ROOT, kExt, mine));
  }
  NativeCommandParams.clear();
}

TEST_F(NativeSettingsBench, EnvironmentKeepsItsTypeAndIsTakenBack) {
  HangGuard guard(60000);
  // Seeded as REG_EXPAND_SZ, so the joins below also show that the type is kept.
  SetValue(HKEY_CURRENT_USER, "Environment", kEnv, REG_EXPAND_SZ, Z("%SystemRoot%\\A\0"), 0);
  // Line: name, value, mode, join, undo, system.
  EXPECT_TRUE(Run("Set Environment", {kEnv, ";C:\\B", "0", "1", "TRUE", "FALSE"}));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Environment", kEnv, 0),
            (TRead{REG_EXPAND_SZ, Z("%SystemRoot%\\A;C:\\B\0")}));
  // Join "1" put the text behind the old value, join "0" puts it in front. The separator comes
  // with the text itself: ";C:\B" and "C:\Z;".
  EXPECT_TRUE(Run("Set Environment", {kEnv, "C:\\Z;", "0", "0", "TRUE", "FALSE"}));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Environment", kEnv, 0),
            (TRead{REG_EXPAND_SZ, Z("C:\\Z;%SystemRoot%\\A;C:\\B\0")}));
  // Only when absent: it is there, nothing changes.
  EXPECT_TRUE(Run("Set Environment", {kEnv, "other", "1", "2", "TRUE", "FALSE"}));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Environment", kEnv, 0).data,
            Z("C:\\Z;%SystemRoot%\\A;C:\\B\0"));
  // A user's own change in between is kept by the rollback.
  EXPECT_TRUE(RunNativeCommand("ROLLBACK", nullptr, 0, false));
  // Both joined pieces are cut out again, leaving the seeded text and its type.
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Environment", kEnv, 0),
            (TRead{REG_EXPAND_SZ, Z("%SystemRoot%\\A\0")}));

  // A new variable goes again on removal; a replaced one is deleted.
  const std::string fresh = std::string(kEnv) + "_NEW";
  BeginUndoRun();
  EXPECT_TRUE(Run("Set Environment", {fresh, "C:\\N", "0", "1", "TRUE", "FALSE"}));
  // Join "2" replaces the whole value, and the type becomes REG_SZ although the old value was
  // REG_EXPAND_SZ. After UNINSTALL the variable is gone; the old text is not brought back.
  EXPECT_TRUE(Run("Set Environment", {kEnv, "R", "0", "2", "TRUE", "FALSE"}));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Environment", fresh, 0), (TRead{REG_SZ, Z("C:\\N\0")}));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Environment", kEnv, 0), (TRead{REG_SZ, Z("R\0")}));
  FlushUndoEntries(GetUndoLogBase());
  EXPECT_TRUE(RunNativeCommand("UNINSTALL", nullptr, 0, false));
  EXPECT_EQ(NativeResult, 1);
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Environment", fresh, 0), TRead{});
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Environment", kEnv, 0), TRead{});
  // Delete mode.
  SetValue(HKEY_CURRENT_USER, "Environment", kEnv, REG_SZ, Z("x\0"), 0);
  EXPECT_TRUE(Run("Set Environment", {kEnv, "", "2", "0", "TRUE", "FALSE"}));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Environment", kEnv, 0), TRead{});
}

TEST_F(NativeSettingsBench, IniFilesByteForByte) {
  HangGuard guard(60000);
  const std::string folder = tree.Path() + "ini";
  const std::string file = folder + "\\app.ini";
  const std::string original = "[Main]\r\nKeep=1\r\nList=a, b\r\n";
  tree.File("ini\\app.ini", original);
  // Line: folder, file name, mode, section, key, value.
  const struct {
    // Mode 0 writes, 1 writes only if the key is absent, 2 deletes the key, 3 adds an item at the
    // front of a list and 4 takes one out.
    const char* mode;
    const char* section;
    const char* key;
    const char* value;
  } kSteps[] = {
      {"0", "Main", "Path", "C:\\App"},
      {"1", "Main", "Keep", "2"},   // there already: stays
      {"1", "New", "Made", "yes"},
      {"3", "Main", "List", "c"},
      {"4", "Main", "List", "b"},
      {"2", "Main", "Keep", ""},
  };
  for (const auto& s : kSteps)
    EXPECT_TRUE(Run("Edit INI File", {folder, "app.ini", s.mode, s.section, s.key, s.value})) << s.mode;
  // Modes 3 and 4 turn "a, b" into "c, a". Path joins the end of its section, New is added at the
  // end of the file, and the line ends stay CRLF.
  EXPECT_EQ(ReadFileBytes(file),
            "[Main]\r\nList=c, a\r\nPath=C:\\App\r\n[New]\r\nMade=yes\r\n");
  // The "b" that mode 4 took out does not come back either, so List ends as just "a".
  EXPECT_TRUE(RunNativeCommand("ROLLBACK", nullptr, 0, false));
  // Keep was deleted by mode 2 (no undo of its own), "c" taken out of the list again, the
  // written keys removed, and the section that only the install's key held.
  EXPECT_EQ(ReadFileBytes(file), "[Main]\r\nList=a\r\n");
}

// Queued lines keep the values prepared for them: the queue replay applies them after the
// interpreter has moved on (and cleared its prepared list).
TEST_F(NativeSettingsBench, QueuedLinesKeepTheirPreparedValues) {
  HangGuard guard(60000);
  CoInitialize(nullptr);
  const std::string target = tree.File("q\\prog.exe");
  const std::string menu = tree.Path() + "qmenu";
  NativeCommandParams = {"Queued", "", menu, target, "", ""};
  TLine link({"", "", "", "", "", "", "", "0", "2"});
  EXPECT_TRUE(RunNativeCommand("Create Shortcut", &link, 5, true));
  // Overwrites the shortcut's prepared values while its line is still waiting, so the queue must
  // hold its own copy for each line.
  NativeCommandParams = {kType, "C:\\q.exe", "Queued type", "", ""};
  TLine type({"", "", "", "", "", kExt, ""});
  EXPECT_TRUE(RunNativeCommand("Create File Type", &type, 6, true));
  // With the string flag FALSE, the 5 is expected as a DWORD, bytes 05 00 00 00.
  TLine reg({"0", "1", kKey, "q", "5", "FALSE", "TRUE"});
  EXPECT_TRUE(RunNativeCommand("Write Registry", &reg, 7, true));
  NativeCommandParams.clear();
  EXPECT_FALSE(FileExistsAnsi(menu + "\\Queued.lnk")) << "nothing before the replay";
  // Three lines are queued and three amounts add up to 15872.
  EXPECT_EQ(NativeQueueTotal(), 10240 + 5120 + 512);
  EXPECT_TRUE(RunNativeCommand("DELAYEDINSTALL", nullptr, 0, false));
  EXPECT_EQ(NativeResult, 1);
  // at() throws if the link is too short, so the test fails instead of reading past the end. Here
  // the show number "2" comes without a bar and still gives 7.
  EXPECT_EQ(static_cast<unsigned char>(ReadFileBytes(menu + "\\Queued.lnk").at(0x3C)),
            SW_SHOWMINNOACTIVE);
  EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, kType, "", KEY_WOW64_32KEY), (TRead{REG_SZ, Z("Queued type\0")}));
  EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, kExt, "", KEY_WOW64_32KEY),
            (TRead{REG_SZ, std::string(kType) + '\0'}));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "q", 0), (TRead{REG_DWORD, Z("\x05\0\0\0")}));
  // Work done by the replay must be undone like work done at once.
  EXPECT_TRUE(RunNativeCommand("ROLLBACK", nullptr, 0, false));
  EXPECT_FALSE(DirectoryExistsAnsi(menu));
  EXPECT_FALSE(KeyThere(HKEY_CLASSES_ROOT, kType, KEY_WOW64_32KEY));
  EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, kKey, 0));
  CoUninitialize();
}

}  // namespace

// The pin unit on the system: verb texts from resource-only language files (built beside the
// tests), the system's own shell objects, and the application identity written into a link.
// The shell's verbs are replaced where pinning itself would be asked of the shell.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "backends/pin/Pinning.h"
#include "core/FileUtils_w32.h"

namespace {

// Cuts the path of the running program after its last backslash: "C:\b\tests.exe" and "x.dll" give
// "C:\b\x.dll". The current directory plays no part.
std::string BesideTests(const char* name) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir = path;
  return dir.substr(0, dir.rfind('\\') + 1) + name;
}

// Returns the path with a trailing backslash, which RemoveTree and the callers rely on. A folder
// left from an earlier run is used again, since the result of creating it is not checked.
std::string TempFolder(const char* name) {
  char tmp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, tmp);
  std::string dir = std::string(tmp) + name + "\\";
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

// `dir` must end in a backslash. The contents go first because RemoveDirectoryA refuses a folder
// that is not empty.
void RemoveTree(const std::string& dir) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::string n = fd.cFileName;
      if (n == "." || n == "..") continue;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(dir + n + "\\");
      else
        DeleteFileA((dir + n).c_str());
    } while (FindNextFileA(h, &fd));
    // Closed before the folder is removed: an open search handle would keep it in use.
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
}

// The system's pin unit with the folder of the language files and, when given, the verbs of
// the shell replaced.
class FixtureSystem : public TPinSystem {
 public:
  // The shared platform object, not owned here; the methods that are not replaced pass straight on
  // to it.
  TPinSystem& real = *CreatePlatformPinSystem();
  std::string systemFolder;
  std::vector<std::string> verbs;  // empty: the shell's own
  std::vector<std::string> invoked;

  // Offers the same verbs for whatever item is opened and logs their names when invoked.
  class Verbs : public TShellVerbs {
   public:
    explicit Verbs(FixtureSystem& s) : s_(s) {}
    int Count() override { return static_cast<int>(s_.verbs.size()); }
    AnsiString Name(int i) override { return s_.verbs.at(i); }
    void DoIt(int i) override { s_.invoked.push_back(s_.verbs.at(i)); }

   private:
    FixtureSystem& s_;
  };

  // Fixed, so that both places are allowed whatever system the tests run on.
  TWindowsVersion Version() override { return {true, 6, 1, 1}; }
  bool FileExists(const AnsiString& p) override { return real.FileExists(p); }
  bool InitCom() override { return real.InitCom(); }
  void DoneCom() override { real.DoneCom(); }
  std::unique_ptr<TShellVerbs> OpenVerbs(const AnsiString& folder, const AnsiString& name,
                                         AnsiString& failure) override {
    // Filling `verbs` is the switch: a test that sets them keeps its pin requests away from the
    // real shell.
    if (verbs.empty()) return real.OpenVerbs(folder, name, failure);
    return std::make_unique<Verbs>(*this);
  }
  void MoveFile(const AnsiString& a, const AnsiString& b) override { real.MoveFile(a, b); }
  AnsiString QuickLaunchFolder() override { return real.QuickLaunchFolder(); }
  // Sends the search for language files to the test's own folder, so the texts do not depend on
  // the language of the machine.
  AnsiString SystemFolder() override { return systemFolder; }
  std::vector<AnsiString> FindFiles(const AnsiString& root, const AnsiString& name) override {
    return real.FindFiles(root, name);
  }
  AnsiString LoadModuleString(const AnsiString& m, int id) override {
    return real.LoadModuleString(m, id);
  }
  bool SameLocaleText(const AnsiString& a, const AnsiString& b) override {
    return real.SameLocaleText(a, b);
  }
  void SetShortcutAppUserModelID(const AnsiString& f, const AnsiString& id) override {
    real.SetShortcutAppUserModelID(f, id);
  }
  void Progress(const AnsiString&, int, int) override {}
};

// A shell link to `target`, written through the shell's own link object.
bool WriteLink(const std::string& link, const std::string& target) {
  IShellLinkA* sl = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&sl))))
    return false;
  sl->SetPath(target.c_str());
  IPersistFile* pf = nullptr;
  // If the query fails, Save is skipped and `pf` stays null, hence the test before its release.
  bool ok = SUCCEEDED(sl->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf))) &&
            SUCCEEDED(pf->Save(AnsiToWide(link).c_str(), TRUE));
  if (pf) pf->Release();
  sl->Release();
  return ok;
}

// Any failure gives an empty string, so a damaged or missing link shows up as a link without a
// target. COM must be running, which the fixture sees to.
std::string LinkTarget(const std::string& link) {
  IShellLinkA* sl = nullptr;
  std::string target;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&sl))))
    return target;
  IPersistFile* pf = nullptr;
  if (SUCCEEDED(sl->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf))) &&
      SUCCEEDED(pf->Load(AnsiToWide(link).c_str(), STGM_READ))) {
    char path[MAX_PATH] = {};
    if (SUCCEEDED(sl->GetPath(path, MAX_PATH, nullptr, 0))) target = path;
  }
  if (pf) pf->Release();
  sl->Release();
  return target;
}

class PinSystem_w32 : public ::testing::Test {
 protected:
  FixtureSystem sys;
  std::string root, work;
  void SetUp() override {
    // The link helpers create COM objects directly and need this. Calls to InitCom on the same
    // thread nest inside it, each paired with its own DoneCom.
    CoInitialize(nullptr);
    root = TempFolder("pinsys");
    work = TempFolder("pinwork");
    // The language folders must exist before the copies, because CopyFileA does not create them.
    for (const char* lang : {"en-US", "de-DE"}) CreateDirectoryA((root + lang).c_str(), nullptr);
    // The library gets the name of a shell language file so that the search finds it. If a copy
    // fails, gtest skips the test body but still runs TearDown.
    ASSERT_TRUE(CopyFileA(BesideTests("pinverbs_en.dll").c_str(),
                          (root + "en-US\\shell32.dll.mui").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(BesideTests("pinverbs_de.dll").c_str(),
                          (root + "de-DE\\shell32.dll.mui").c_str(), FALSE));
    sys.systemFolder = root;
  }
  void TearDown() override {
    RemoveTree(root);
    RemoveTree(work);
    CoUninitialize();
  }
};

// An id that is not in the file and a file that is not there both give an empty text. The merged
// lists are sorted, so "Unpin" stands before "Vom", and a German name matches with its accelerator
// in any position.
TEST_F(PinSystem_w32, VerbTextsComeFromEveryLanguageFileBelowTheSystemFolder) {
  EXPECT_EQ(sys.LoadModuleString(root + "en-US\\shell32.dll.mui", kUnpinFromTaskbarText),
            "Unpin from Tas&kbar");
  EXPECT_EQ(sys.LoadModuleString(root + "en-US\\shell32.dll.mui", 1), "");
  EXPECT_EQ(sys.LoadModuleString(root + "missing.mui", kPinToTaskbarText), "");
  EXPECT_EQ(GetPinVerbTexts(sys, true, true), (std::vector<AnsiString>{"Pin to Tas&kbar"}));
  EXPECT_EQ(GetPinVerbTexts(sys, false, false),
            (std::vector<AnsiString>{"Unpin from Start Men&u", "Vom Startmenue loesen"}));
  EXPECT_TRUE(IsPinVerb(sys, "pin to taskbar", true, true));
  EXPECT_TRUE(IsPinVerb(sys, "An Startmenue &anheften", true, false));
  EXPECT_FALSE(IsPinVerb(sys, "Pin to Taskbar", false, true));
}

TEST_F(PinSystem_w32, ShortcutPinnedThroughTheVerbsOfItsLanguage) {
  const std::string link = work + "App.lnk";
  ASSERT_TRUE(WriteLink(link, "C:\\windows\\notepad.exe"));
  // A German and an English verb in one menu: both match, because the texts of all language files
  // are accepted together. They are invoked in menu order.
  sys.verbs = {"&Open", "Von Taskleiste loesen", "Unpin from Start Men&u", "Properties"};
  EXPECT_EQ(PinShortcut(sys, link, "", true, true, false), "");
  EXPECT_EQ(sys.invoked,
            (std::vector<std::string>{"Von Taskleiste loesen", "Unpin from Start Men&u"}));
}

// The system's own shell lists the verbs of a link, none of which pins: nothing happens.
TEST_F(PinSystem_w32, SystemShellWithoutPinVerbsChangesNothing) {
  const std::string link = work + "App.lnk";
  ASSERT_TRUE(WriteLink(link, "C:\\windows\\notepad.exe"));
  // `verbs` is empty here, so this walks the real menu; with no target given there is no fallback
  // either.
  EXPECT_EQ(PinShortcut(sys, link, "", true, true, true), "");
  // The link can still be read and still has a target.
  EXPECT_FALSE(LinkTarget(link).empty());
  AnsiString failure;
  // A missing folder and a missing item in an existing folder are told apart by the status word.
  EXPECT_EQ(sys.real.OpenVerbs(work + "nowhere", "App.lnk", failure), nullptr);
  EXPECT_EQ(failure, "OLEFOLDER");
  EXPECT_EQ(sys.real.OpenVerbs(ExcludeTrailingBackslash(work), "Gone.lnk", failure), nullptr);
  EXPECT_EQ(failure, "OLEFOLDERITEM");
}

// The system shell's verbs of a link, asked for several times in one process as a setup
// pinning several links does: each list is whole, and none of its verbs pins.
TEST_F(PinSystem_w32, SystemShellListsTheVerbsOfALinkEveryTime) {
  const std::string link = work + "App.lnk";
  ASSERT_TRUE(WriteLink(link, "C:\\windows\\notepad.exe"));
  // Each round frees its list before the next one starts, so memory released by one round can be
  // used again in the next, where a stale read would show.
  for (int round = 0; round < 4; ++round) {
    AnsiString failure;
    std::unique_ptr<TShellVerbs> verbs =
        sys.real.OpenVerbs(ExcludeTrailingBackslash(work), "App.lnk", failure);
    ASSERT_NE(verbs, nullptr) << round << " " << failure;
    const int count = verbs->Count();
    ASSERT_GT(count, 0) << round;
    // Separators have empty names and are allowed, so one named verb is enough. Name throws if an
    // entry cannot be read, which fails the test as well.
    int named = 0;
    for (int i = 0; i < count; ++i) {
      const AnsiString name = verbs->Name(i);
      named += !name.empty();
      EXPECT_FALSE(IsPinVerb(sys, name, true, true)) << name;
    }
    EXPECT_GT(named, 0) << round;
  }
}

TEST_F(PinSystem_w32, ApplicationIdentityLeavesTheLinkWhole) {
  const std::string link = work + "App.lnk";
  ASSERT_TRUE(WriteLink(link, "C:\\windows\\notepad.exe"));
  // Compared with what the link itself reported earlier, not with the text passed to WriteLink, so
  // the check does not depend on how the shell stores the path.
  const std::string before = LinkTarget(link);
  sys.SetShortcutAppUserModelID(link, "Bramble.Test.App");
  sys.SetShortcutAppUserModelID(work + "Gone.lnk", "Bramble.Test.App");  // no file: nothing
  EXPECT_EQ(LinkTarget(link), before);
  // The call for a missing shortcut must not create one.
  EXPECT_EQ(GetFileAttributesA((work + "Gone.lnk").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(PinSystem_w32, QuickLaunchFolderBelowTheUsersApplicationData) {
  const AnsiString q = sys.QuickLaunchFolder();
  ASSERT_FALSE(q.empty());
  // Starts with a backslash, so the check also covers the delimiter between the application data
  // folder and the rest.
  const std::string tail = "\\Microsoft\\Internet Explorer\\Quick Launch\\";
  EXPECT_EQ(q.substr(q.size() - tail.size()), tail);
  EXPECT_EQ(sys.real.SystemFolder().back(), '\\');
}

}  // namespace

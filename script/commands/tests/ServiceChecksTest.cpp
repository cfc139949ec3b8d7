// The process, window, service-state, share and access commands over fakes: which calls they
// make with which names, in which order, and what they answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/AccessControl.h"
#include "script/commands/Services.h"
#include "AccessLine.h"
#include "CommandLineRunner.h"

namespace {

using Log = std::vector<std::string>;

// Answers for the running programs and the service manager from plain fields, and writes each call
// into calls before deciding the answer, so refused calls are logged too. The commands reach it
// through SetProcessSeam. Joined arguments are split by a bar, in the order of the seam's
// parameters, not of the script line.
class FakeProcesses : public TProcessSeam {
 public:
  Log calls;
  int running = 0;         // processes of the asked name
  bool endWorks = true;
  // Outside 1 to 7, so Check Service answers NOTINSTALLED until a test sets another state.
  int state = -1;
  // The id shows how many processes were left at the call: with two running it is 42, after one
  // was ended 41, and with none left 0, which means not found.
  uint32_t FindProcess(const std::string& name) override {
    calls.push_back("find " + name);
    return running > 0 ? 40 + running : 0;
  }
  // A success lowers running, so the command's next FindProcess sees the change. A refusal leaves
  // the count alone.
  bool EndProcess(uint32_t id) override {
    calls.push_back("end " + std::to_string(id));
    if (!endWorks) return false;
    --running;
    return true;
  }
  bool CloseWindow(const std::string& cls, const std::string& title) override {
    calls.push_back("close " + cls + "|" + title);
    return true;
  }
  int ServiceState(const std::string& machine, const std::string& service) override {
    calls.push_back("state " + machine + "|" + service);
    return state;
  }
  void EnterShare() override { calls.push_back("enter"); }
  void LeaveShare() override { calls.push_back("leave"); }
};

// Gives each account kind a fixed word for the log. Only Named carries a name, so a wrong account
// shows up in the compared text.
std::string AccountText(const TAccount& a) {
  switch (a.kind) {
    case TAccountKind::Everyone: return "everyone";
    case TAccountKind::AuthenticatedUsers: return "authenticated";
    case TAccountKind::CurrentUser: return "me";
    case TAccountKind::Named: return "named:" + a.name;
  }
  return "?";
}

// Upper-case digits without prefix or leading zeros, so 0x1F01FF becomes "1F01FF". A 32-bit value
// needs at most eight digits and the terminator, which fits the buffer.
std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

// Writes its steps into the log of the layer that opened it, so opening and editing form one
// sequence. It holds only a reference: the layer must outlive it.
class FakeObject : public TSecurityObject {
 public:
  explicit FakeObject(Log& log) : log_(log) {}
  bool RemoveEntries(const TAccount& a) override { return Note("remove " + AccountText(a)); }
  bool AddAllowEntry(const TAccount& a, uint32_t mask, uint8_t flags) override {
    // The mask is written in hexadecimal, the inheritance flags in decimal: "add everyone
    // 1F01FF/3".
    return Note("add " + AccountText(a) + " " + Hex(mask) + "/" + std::to_string(flags));
  }
  bool CreateEmptyDaclIfMissing() override { return Note("empty-if-missing"); }
  bool DropDacl() override { return Note("drop"); }
  bool ReplaceByEmptyDacl() override { return Note("replace-empty"); }
  bool WriteDacl() override { return Note("write"); }

 private:
  // Answers true for every step, so the logs show the road on which nothing fails.
  bool Note(const std::string& s) {
    log_.push_back(s);
    return true;
  }
  Log& log_;
};

class FakeLayer : public TSecurityLayer {
 public:
  Log calls;
  bool opens = true;
  bool CreateShare(const std::string& folder, const std::string& name, const std::string& remark,
                   const std::string& server) override {
    calls.push_back("share " + folder + "|" + name + "|" + remark + "|" + server);
    // Both share calls answer false, yet the share test still expects "leave" after each command:
    // redirection must come back after a failure as well.
    return false;
  }
  bool DeleteShare(const std::string& name, const std::string& server) override {
    calls.push_back("unshare " + name + "|" + server);
    return false;
  }
  std::unique_ptr<TSecurityObject> Open(TSecurityKind kind, const std::string& name) override {
    // Indexed by the number of the kind, so the order here must stay that of TSecurityKind, and a
    // new kind needs a name here.
    static const char* const kKinds[] = {"file", "share", "key", "service", "printer"};
    calls.push_back(std::string("open ") + kKinds[static_cast<int>(kind)] + " " + name);
    // The attempt is already logged, so a failed opening leaves exactly its "open" line.
    if (!opens) return nullptr;
    return std::make_unique<FakeObject>(calls);
  }
  uint32_t LastError() const override { return 0; }
};

// Puts both fakes in place before a test and takes them out afterwards. The members still exist
// while the destructor body runs, so the global pointers are cleared before the fakes go away.
class ServicesCommands : public ::testing::Test {
 public:
  CommandLineRunner runner;
  FakeProcesses processes;
  FakeLayer layer;
  ServicesCommands() {
    SetProcessSeam(&processes);
    SetSecurityLayer(&layer);
  }
  ~ServicesCommands() override {
    SetProcessSeam(nullptr);
    SetSecurityLayer(nullptr);
  }
};

TEST_F(ServicesCommands, CheckProcessAnswersWhetherTheProgramRuns) {
  SetVariable("EXE", "app.exe", "test");
  EXPECT_EQ(runner.Answer("Check Process", {"$EXE$", "r"}), "FALSE");
  EXPECT_TRUE(VariableExists("R")) << "created under the upper-cased name";
  processes.running = 1;
  EXPECT_EQ(runner.Answer("Check Process", {"$EXE$", "R"}), "TRUE");
  EXPECT_EQ(processes.calls, (Log{"find app.exe", "find app.exe"}));
}

TEST_F(ServicesCommands, TerminateProcessAnswers) {
  struct Case {
    const char* what;
    int running;
    bool endWorks;
    const char* answer;
    Log calls;
  };
  // With two running, the first search gives 42, ending it leaves one, and the second search gives
  // 41: not zero, so the answer is FALSE. With one running, the second search gives 0 and the
  // answer is TRUE. A refused end is answered at once, without a second search.
  const Case cases[] = {
      {"no such process: nothing to end", 0, true, "TRUE", {"find app.exe"}},
      {"ended and gone", 1, true, "TRUE", {"find app.exe", "end 41", "find app.exe"}},
      {"cannot be ended", 1, false, "FALSE", {"find app.exe", "end 41"}},
      {"a second one still runs", 2, true, "FALSE", {"find app.exe", "end 42", "find app.exe"}},
  };
  for (const Case& c : cases) {
    processes.calls.clear();
    processes.running = c.running;
    processes.endWorks = c.endWorks;
    // An old value in the result variable shows that each case really writes its answer.
    SetVariable("R", "stale", "test");
    EXPECT_EQ(runner.Answer("Terminate Process", {"app.exe", "R"}), c.answer) << c.what;
    EXPECT_EQ(processes.calls, c.calls) << c.what;
  }
}

TEST_F(ServicesCommands, TerminateProgramAsksTenTimesWithClassAndTitleInPathForm) {
  // The variable holds two backslashes in a row, which path form reduces to one. The fake reports
  // success every time, so the ten calls also show that a closed window does not stop the
  // repetition.
  SetVariable("T", "My\\\\App", "test");
  runner.Run("Terminate Program", {"$T$", "AppClass"});
  EXPECT_EQ(processes.calls, Log(10, "close AppClass|My\\App"));
}

TEST_F(ServicesCommands, CheckServiceGivesTheStateText) {
  // States 1 to 7 have texts of their own. The neighbours 0 and 8, and -1, share NOTINSTALLED.
  const std::pair<int, const char*> cases[] = {
      {1, "STOPPED"},          {2, "STARTING"},      {3, "STOPPING"}, {4, "RUNNING"},
      {5, "CONTINUE_PENDING"}, {6, "PAUSE_PENDING"}, {7, "PAUSED"},   {0, "NOTINSTALLED"},
      {-1, "NOTINSTALLED"},    {8, "NOTINSTALLED"}};
  SetVariable("SVC", "AppService", "test");
  for (const auto& [state, text] : cases) {
    processes.state = state;
    EXPECT_EQ(runner.Answer("Check Service", {"$SVC$", "", "R"}), text) << state;
  }
  // The loop above left one entry per state.
  processes.calls.clear();
  runner.Run("Check Service", {"AppService", "\\\\BOX", "R"});
  EXPECT_EQ(processes.calls, (Log{"state \\\\BOX|AppService"}));
}

TEST_F(ServicesCommands, ShareCommandsSplitAtTheBarInsideTheRedirectionSwitch) {
  SetVariable("DIR", "C:\\\\Data", "test");
  // The folder expands to C:\\Data\Docs and is reduced to single backslashes, while the server
  // behind the bar keeps its leading pair.
  runner.Run("Create Share", {"$DIR$\\Docs|\\\\BOX", "Docs$", "Shared docs"});
  runner.Run("Create Share", {"C:\\Data|", "Data", ""});
  // Only the folder is split at a bar: here "a|b" stays whole as the remark, and the server is
  // empty.
  runner.Run("Create Share", {"C:\\Data\\Docs", "Docs", "a|b"});
  runner.Run("Delete Share", {"Docs|\\\\BOX", "", ""});
  runner.Run("Delete Share", {"Docs", "", ""});
  EXPECT_EQ(layer.calls, (Log{"share C:\\Data\\Docs|Docs$|Shared docs|\\\\BOX",
                              "share C:\\Data|Data||", "share C:\\Data\\Docs|Docs|a|b|",
                              "unshare Docs|\\\\BOX", "unshare Docs|"}));
  EXPECT_EQ(processes.calls, (Log{"enter", "leave", "enter", "leave", "enter", "leave", "enter",
                                  "leave", "enter", "leave"}));
}

TEST_F(ServicesCommands, SetAccessControlSteps) {
  struct Case {
    const char* what;
    std::string object, flags, account;
    Log calls;
  };
  // The expected calls show how the letters act. The grants r and f need g, or the object is not
  // even opened. The current user comes before the named account, though the line says "NU", and
  // each grant is written before the next begins. Read then full therefore removes the account's
  // entries twice, and the full entry remains. A full printer grant adds two entries under one
  // write.
  const Case cases[] = {
      {"no object kind: nothing", "C:\\App", "Efg", "", {}},
      {"full access only: the older entries go first",
       "C:\\App", "EfgF", "",
       {"open file C:\\App", "remove everyone", "add everyone 1F01FF/3", "write"}},
      {"file and key both chosen: the key wins",
       "HKLM\\Software\\App", "ArgFK", "",
       {"open key HKLM\\Software\\App", "remove authenticated", "add authenticated 1200A9/3", "write"}},
      {"read then full for each chosen account in order",
       "C:\\App", "NUrfgF", "BOX\\\\bob",
       {"open file C:\\App", "remove me", "add me 1200A9/3", "write", "remove me",
        "add me 1F01FF/3", "write", "remove named:BOX\\bob", "add named:BOX\\bob 1200A9/3",
        "write", "remove named:BOX\\bob", "add named:BOX\\bob 1F01FF/3", "write"}},
      {"printer masks", "Office", "ErfgP", "",
       {"open printer Office", "remove everyone", "add everyone 20008/0", "write",
        "remove everyone", "add everyone F000C/0", "add everyone F0010/9", "write"}},
      {"grant comes before no access", "Data", "EfgnS", "",
       {"open share Data", "remove everyone", "add everyone 1F01FF/3", "write"}},
      {"no access ends with an empty list", "AppService", "nV", "",
       {"open service AppService", "empty-if-missing", "write", "drop", "write",
        "empty-if-missing", "write", "replace-empty", "write"}},
      {"access for everyone ends without a list", "C:\\App", "oF", "",
       {"open file C:\\App", "empty-if-missing", "write", "drop", "write"}},
      {"nothing asked: the object is not opened", "C:\\App", "ErfF", "", {}},
      {"a drive root is refused", "C:\\", "nF", "", {}},
      {"an empty name is refused", "", "oF", "", {}},
      {"a bare registry root is refused", "HKEY_LOCAL_MACHINE", "oK", "", {}},
  };
  for (const Case& c : cases) {
    // The objects write into this same log, so clearing it here covers the opening and all steps
    // of the case.
    layer.calls.clear();
    runner.Run("Set Access Control", AccessLine(c.object, c.flags, c.account));
    EXPECT_EQ(layer.calls, c.calls) << c.what;
  }
}

TEST_F(ServicesCommands, SetAccessControlObjectThatCannotBeOpenedDoesNothingMore) {
  layer.opens = false;
  SetVariable("APP", "C:\\\\App", "test");
  runner.Run("Set Access Control", AccessLine("$APP$", "EfgF"));
  EXPECT_EQ(layer.calls, (Log{"open file C:\\App"})) << "expanded and in path form";
}

}  // namespace

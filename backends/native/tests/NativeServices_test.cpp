// The service and data-source actions against an in-memory service manager and ODBC installer:
// which calls each operation makes, the waits on pending states, the error policy, undo records.
#include <gtest/gtest.h>

#include <map>

#include "backends/native/NativeEngine.h"
#include "backends/odbc/OdbcAttributes.h"
#include "base/Classes.h"
#include "core/VariableManager.h"

namespace {

using TLines = std::vector<AnsiString>;

class TServiceHost : public TNativeHost {
 public:
  TLines Calls, Trace_;
  std::map<AnsiString, uint32_t> Failures;  // call -> error code while failing
  std::vector<uint32_t> States;             // answers of successive state queries
  int Sleeps = 0;
  bool OdbcAnswer = true;
  std::vector<std::pair<AnsiString, TLines>> Undo;

  void Trace(const AnsiString& line) override { Trace_.push_back(line); }
  uint32_t Call(const AnsiString& what) {
    Calls.push_back(what);
    auto f = Failures.find(what);
    return f == Failures.end() ? 0 : f->second;
  }
  uint32_t ServiceStart(const AnsiString& name, const AnsiString& argument) override {
    return Call("start " + name + " [" + argument + "]");
  }
  uint32_t ServiceStop(const AnsiString& name) override { return Call("stop " + name); }
  uint32_t ServiceDelete(const AnsiString& name) override { return Call("delete " + name); }
  bool ServiceState(const AnsiString& name, uint32_t& state) override {
    Calls.push_back("query " + name);
    if (States.empty()) return false;
    state = States.front();
    States.erase(States.begin());
    return true;
  }
  void Sleep(uint32_t ms) override {
    EXPECT_EQ(ms, 1000u);
    ++Sleeps;
  }
  bool ConfigOdbcDataSource(uint16_t request, const AnsiString& driver,
                            const AnsiString& attributes) override {
    AnsiString shown = attributes;
    for (char& c : shown)
      if (c == '\0') c = '|';
    Calls.push_back("odbc " + IntToStr(request) + " " + driver + " " + shown);
    return OdbcAnswer;
  }
  uint64_t AddUndoEntry(const AnsiString& action, const AnsiString& data) override {
    Undo.push_back({action, {data}});
    return Undo.size();
  }
  uint64_t AddUndoItems(const AnsiString& action, const TLines& items) override {
    Undo.push_back({action, items});
    return Undo.size();
  }
  AnsiString ErrorText(uint32_t code) override { return "Error " + IntToStr(code); }
};

class NativeServices : public ::testing::Test {
 protected:
  TServiceHost host;
  void SetUp() override { ClearVariables(); }
  int Run(const AnsiString& action, const TLines& params) {
    TStringList list;
    for (const AnsiString& s : params) list.Add(s);
    TNativeRun run(host, action, list.CommaText(), 3, 1000, {}, 0);
    run.Execute();
    return run.Result;
  }
};

TEST_F(NativeServices, ControlServiceOperationsAndWaits) {
  const struct {
    TLines params;
    std::vector<uint32_t> states;
    TLines calls;
    int sleeps;
  } kCases[] = {
      // Start without waiting asks nothing after the start.
      {{"Svc", "", "0", "FALSE"}, {2, 2}, {"start Svc []"}, 0},
      // The first query comes at once; each pending answer waits one second.
      {{"Svc", "-x", "3", "TRUE"}, {2, 2, 4}, {"start Svc [-x]", "query Svc", "query Svc", "query Svc"}, 2},
      // Operation is taken modulo 3: 4 stops, 5 stops and deletes.
      {{"Svc", "", "4", "TRUE"}, {3, 1}, {"stop Svc", "query Svc", "query Svc"}, 1},
      {{"Svc", "", "5", "FALSE"}, {}, {"stop Svc", "delete Svc"}, 0},
      {{"Svc", "", "2", "TRUE"}, {3, 3, 1}, {"stop Svc", "query Svc", "query Svc", "query Svc", "delete Svc"}, 2},
      // A failed query ends the wait.
      {{"Svc", "", "0", "TRUE"}, {}, {"start Svc []", "query Svc"}, 0},
      // Not a number: start.
      {{"Svc", "", "x", "FALSE"}, {}, {"start Svc []"}, 0},
  };
  for (const auto& c : kCases) {
    host = TServiceHost();
    host.States = c.states;
    EXPECT_EQ(Run("Control Service", c.params), 1) << c.params[2];
    EXPECT_EQ(host.Calls, c.calls) << c.params[2];
    EXPECT_EQ(host.Sleeps, c.sleeps) << c.params[2];
    EXPECT_TRUE(host.Undo.empty());
    EXPECT_EQ(host.Trace_[2], "        < Svc, " + c.params[1] + " >");
  }
}

TEST_F(NativeServices, ControlServiceFailuresFollowThePolicy) {
  // Ignored: a stop that failed neither waits nor deletes, and the action completes.
  SetVariable("NATIVE_ERROR", "IGNORE", "t");
  host.Failures["stop Svc"] = 1062;
  host.States = {3};
  EXPECT_EQ(Run("Control Service", {"Svc", "", "2", "TRUE"}), 1);
  EXPECT_EQ(host.Calls, (TLines{"stop Svc"}));
  EXPECT_EQ(host.Trace_.back(), "      </NATIVE INSTALL>");

  // Aborted: the action fails without its closing line.
  host = TServiceHost();
  SetVariable("NATIVE_ERROR", "ABORT", "t");
  host.Failures["start Svc [a]"] = 1058;
  EXPECT_EQ(Run("Control Service", {"Svc", "a", "0", "TRUE"}), 0);
  EXPECT_EQ(host.Calls, (TLines{"start Svc [a]"}));
  EXPECT_EQ(host.Trace_.back(), "        </NATIVE ERROR>");
  EXPECT_EQ(host.Trace_[host.Trace_.size() - 2], "          < Error 1058\r\rSvc, a >");

  // A failed delete after a good stop goes to the policy with the same object text.
  host = TServiceHost();
  host.Failures["delete Svc"] = 1072;
  EXPECT_EQ(Run("Control Service", {"Svc", "", "2", "FALSE"}), 0);
  EXPECT_EQ(host.Calls, (TLines{"stop Svc", "delete Svc"}));
}

TEST_F(NativeServices, CreateOdbcDsnPassesTheBlockAndRecordsOnlyWhatWasMade) {
  EXPECT_EQ(Run("Create ODBC DSN", {"Sales", "Fake Driver", "TRUE", "Server=db\r\nPort=1"}), 1);
  EXPECT_EQ(host.Calls, (TLines{"odbc 4 Fake Driver DSN=Sales|Server=db|Port=1||"}));
  ASSERT_EQ(host.Undo.size(), 1u);
  EXPECT_EQ(host.Undo[0].first, "Create ODBC DSN");
  EXPECT_EQ(host.Undo[0].second, (TLines{"Sales", "Fake Driver", "TRUE"}));
  EXPECT_EQ(host.Trace_[2], "        < Sales >");

  // A refusal is silent: no record, no line, no question, and the action completes.
  host = TServiceHost();
  host.OdbcAnswer = false;
  EXPECT_EQ(Run("Create ODBC DSN", {"Sales", "Fake Driver", "no", ""}), 1);
  EXPECT_EQ(host.Calls, (TLines{"odbc 1 Fake Driver DSN=Sales||"}));
  EXPECT_TRUE(host.Undo.empty());
  EXPECT_EQ(host.Trace_, (TLines{"      <NATIVE INSTALL>", "        <Create ODBC DSN>",
                                 "        </Create ODBC DSN>", "      </NATIVE INSTALL>"}));
}

TEST(OdbcAttributes, Blocks) {
  const struct {
    const char* lines;
    AnsiString block;
  } kCases[] = {
      {"", AnsiString("DSN=S\0\0", 7)},
      {"A=1", AnsiString("DSN=S\0A=1\0\0", 11)},
      {"A=1\r\nB=2\r\n", AnsiString("DSN=S\0A=1\0B=2\0\0", 15)},
      // An empty line would end the block early: B must survive it.
      {"A=1\r\n\r\nB=2", AnsiString("DSN=S\0A=1\0B=2\0\0", 15)},
      {"A=1$NEWLINE$$NEWLINE$B=2", AnsiString("DSN=S\0A=1\0B=2\0\0", 15)},
      {"A=1\nB=$x$", AnsiString("DSN=S\0A=1\0B=$x$\0\0", 17)},
  };
  for (const auto& c : kCases) EXPECT_EQ(OdbcAddBlock("S", c.lines), c.block) << c.lines;
  EXPECT_EQ(OdbcRemoveBlock("Sales"), AnsiString("DSN=Sales\0\0", 11));
}

}  // namespace

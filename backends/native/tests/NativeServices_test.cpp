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

// Stands in for the machine: each service or ODBC request is written down as a line of text, and
// the answers come from the fields a test fills in beforehand. Assigning a fresh object resets the
// records and the prepared answers together.
class TServiceHost : public TNativeHost {
 public:
  TLines Calls, Trace_;
  std::map<AnsiString, uint32_t> Failures;  // call -> error code while failing
  // Used up from the front, one per query. Once the list is empty the query itself fails.
  std::vector<uint32_t> States;             // answers of successive state queries
  int Sleeps = 0;
  bool OdbcAnswer = true;
  std::vector<std::pair<AnsiString, TLines>> Undo;

  void Trace(const AnsiString& line) override { Trace_.push_back(line); }
  // Records the request before looking for a failure, so failed calls appear in Calls too. The key
  // in Failures must equal the recorded text exactly, such as "stop Svc"; a request without an
  // entry returns 0 for success.
  uint32_t Call(const AnsiString& what) {
    Calls.push_back(what);
    auto f = Failures.find(what);
    return f == Failures.end() ? 0 : f->second;
  }
  uint32_t ServiceStart(const AnsiString& name, const AnsiString& argument) override {
    // The brackets make an empty argument visible, as in "start Svc []".
    return Call("start " + name + " [" + argument + "]");
  }
  uint32_t ServiceStop(const AnsiString& name) override { return Call("stop " + name); }
  uint32_t ServiceDelete(const AnsiString& name) override { return Call("delete " + name); }
  bool ServiceState(const AnsiString& name, uint32_t& state) override {
    // Recorded even when no state is left, which lets a test see the query that ended a wait.
    Calls.push_back("query " + name);
    if (States.empty()) return false;
    state = States.front();
    States.erase(States.begin());
    return true;
  }
  void Sleep(uint32_t ms) override {
    // Checks the length of each wait in place and returns at once, so the waiting cases take no
    // real time.
    EXPECT_EQ(ms, 1000u);
    ++Sleeps;
  }
  bool ConfigOdbcDataSource(uint16_t request, const AnsiString& driver,
                            const AnsiString& attributes) override {
    // Works on a copy and shows each zero byte as a bar, so that a block can be compared as
    // ordinary text.
    AnsiString shown = attributes;
    for (char& c : shown)
      if (c == '\0') c = '|';
    Calls.push_back("odbc " + IntToStr(request) + " " + driver + " " + shown);
    return OdbcAnswer;
  }
  uint64_t AddUndoEntry(const AnsiString& action, const AnsiString& data) override {
    // The single string is wrapped in a list, which gives both kinds of record the same shape. The
    // returned number is the record's position counted from 1.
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
  // Passes the parameters as one comma text, the way the run takes them, so empty strings and
  // names with spaces have to survive the joining and splitting. Result is read after Execute; the
  // tests expect 1 for a completed action and 0 for a failed one.
  int Run(const AnsiString& action, const TLines& params) {
    TStringList list;
    for (const AnsiString& s : params) list.Add(s);
    TNativeRun run(host, action, list.CommaText(), 3, 1000, {}, 0);
    run.Execute();
    return run.Result;
  }
};

TEST_F(NativeServices, ControlServiceOperationsAndWaits) {
  // The states are the Windows service states: 1 stopped, 2 start pending, 3 stop pending, 4
  // running. In the row with 3, 3, 1 the stop is followed by three queries and two waits, and the
  // delete comes only after the stopped answer.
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
    // Calls, sleeps and trace lines would otherwise pile up from one row to the next.
    host = TServiceHost();
    host.States = c.states;
    EXPECT_EQ(Run("Control Service", c.params), 1) << c.params[2];
    EXPECT_EQ(host.Calls, c.calls) << c.params[2];
    EXPECT_EQ(host.Sleeps, c.sleeps) << c.params[2];
    EXPECT_TRUE(host.Undo.empty());
    // Index 2 is the third trace line, after the opening lines of the run and of the action. It
    // names the service and the argument, and an empty argument still leaves its comma.
    EXPECT_EQ(host.Trace_[2], "        < Svc, " + c.params[1] + " >");
  }
}

TEST_F(NativeServices, ControlServiceFailuresFollowThePolicy) {
  // Ignored: a stop that failed neither waits nor deletes, and the action completes.
  SetVariable("NATIVE_ERROR", "IGNORE", "t");
  // 1062 is the Windows code for a service that is not started.
  host.Failures["stop Svc"] = 1062;
  // A state is ready, so a query would succeed if one were made. Its absence from Calls shows that
  // the wait was skipped.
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
  // The line before the last carries the error text, two carriage returns and the object text,
  // which is the service name and the argument.
  EXPECT_EQ(host.Trace_[host.Trace_.size() - 2], "          < Error 1058\r\rSvc, a >");

  // A failed delete after a good stop goes to the policy with the same object text.
  host = TServiceHost();
  host.Failures["delete Svc"] = 1072;
  // NATIVE_ERROR is still ABORT from the case above, since replacing the host does not touch the
  // variables. That is why the failed delete gives 0.
  EXPECT_EQ(Run("Control Service", {"Svc", "", "2", "FALSE"}), 0);
  EXPECT_EQ(host.Calls, (TLines{"stop Svc", "delete Svc"}));
}

TEST_F(NativeServices, CreateOdbcDsnPassesTheBlockAndRecordsOnlyWhatWasMade) {
  // The parameters are the source's name, the driver, the machine-wide flag and the attribute
  // lines. TRUE leads to request 4, the ODBC code for adding a system data source; the "no"
  // further down leads to request 1, a user data source.
  EXPECT_EQ(Run("Create ODBC DSN", {"Sales", "Fake Driver", "TRUE", "Server=db\r\nPort=1"}), 1);
  // Of the two bars at the end, the first closes the last attribute and the second closes the
  // whole block.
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
  // The four lines are just the opening and closing pairs; the line with the data source's name is
  // missing because nothing was made.
  EXPECT_EQ(host.Trace_, (TLines{"      <NATIVE INSTALL>", "        <Create ODBC DSN>",
                                 "        </Create ODBC DSN>", "      </NATIVE INSTALL>"}));
}

TEST(OdbcAttributes, Blocks) {
  // The lengths are explicit because the blocks contain zero bytes. For A=1 the count is 5 for
  // DSN=S, 1 zero, 3 for A=1 and 2 closing zeros, 11 in all. $NEWLINE$ splits lines like a real
  // break, while other text between dollar signs, such as $x$, stays as it is.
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

// A machine with files and a registry for the actions that copy first.
class TInstallHost : public TServiceHost {
 public:
  TLines Table;
  std::map<AnsiString, AnsiString> Files;  // path -> bytes
  // A copy to one of these paths returns code 5 and leaves Files unchanged.
  TLines CopyFailures;                     // destinations whose copies fail
  std::vector<TServiceConfig> Created;
  uint32_t CreateResult = 0;
  struct TValue {
    uint32_t type;
    AnsiString data;
  };
  // A key exists as soon as it has an entry here, even one without values. The driver test relies
  // on this for its row with a key but no count.
  std::map<AnsiString, std::map<AnsiString, TValue>> Keys;  // "root|key" -> values

  const std::vector<AnsiString>& InstallFileTable() override { return Table; }
  AnsiString DataDir() override { return "C:\\data"; }
  bool FileExists(const AnsiString& path) override { return Files.count(path) > 0; }
  int64_t FileSize(const AnsiString& path) override {
    // The count comes first because operator[] would add a missing path, and FileExists would then
    // report it.
    return Files.count(path) ? static_cast<int64_t>(Files[path].size()) : 0;
  }
  // Reports each folder as present, so the records the tests expect hold files, registry writes
  // and services but no folders.
  bool DirectoryExists(const AnsiString&) override { return true; }
  TFileFacts FileFacts(const AnsiString& path) override {
    TFileFacts f;
    f.exists = Files.count(path) > 0;
    return f;
  }
  // Both copy methods of the host end here, so a destination listed in CopyFailures fails
  // whichever of them the action uses.
  bool Copy(const AnsiString& source, const AnsiString& destination, uint32_t& code) {
    for (const AnsiString& f : CopyFailures)
      if (f == destination) {
        code = 5;
        return false;
      }
    Files[destination] = Files[source];
    return true;
  }
  bool CopyWithProgress(const AnsiString& source, const AnsiString& destination, TCopyProgress&,
                        uint32_t& code) override {
    return Copy(source, destination, code);
  }
  bool PlainCopy(const AnsiString& source, const AnsiString& destination,
                 uint32_t& code) override {
    return Copy(source, destination, code);
  }
  uint32_t ServiceCreate(const TServiceConfig& config) override {
    // Stored before the result is returned, so a refused creation still shows in Created.
    Created.push_back(config);
    return CreateResult;
  }
  static AnsiString Id(int root, const AnsiString& key) { return IntToStr(root) + "|" + key; }
  bool RegKeyExists(int root, const AnsiString& key) override { return Keys.count(Id(root, key)); }
  bool RegReadValue(int root, const AnsiString& key, const AnsiString& name, uint32_t& type,
                    AnsiString& data) override {
    // Uses find, since reading through operator[] would create the key and spoil the test that
    // expects no keys at all.
    auto k = Keys.find(Id(root, key));
    if (k == Keys.end() || !k->second.count(name)) return false;
    type = k->second[name].type;
    data = k->second[name].data;
    return true;
  }
  uint32_t RegWriteValue(int root, const AnsiString& key, const AnsiString& name, uint32_t type,
                         const AnsiString& data) override {
    // Writing creates the key when it is new and replaces a value of the same name.
    Keys[Id(root, key)][name] = {type, data};
    return 0;
  }
  uint32_t RegDeleteValue(int root, const AnsiString& key, const AnsiString& name) override {
    return Keys[Id(root, key)].erase(name) ? 0 : 2;
  }
  AnsiString Text(int root, const AnsiString& key, const AnsiString& name) {
    uint32_t type = 0;
    AnsiString data;
    if (!RegReadValue(root, key, name, type, data)) return "<none>";
    // Type 4 is a DWORD, and its lowest byte comes first. Reading that byte alone is enough for
    // the small counts used here; a count above 255 would be cut.
    if (type == 4) return IntToStr(static_cast<uint8_t>(data[0]));
    return data.substr(0, data.find('\0'));
  }
};

// Lays the number out as four bytes with the lowest first, the way a registry DWORD is stored: 3
// becomes 03 00 00 00.
AnsiString Dword(uint32_t v) {
  AnsiString s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

class NativeInstall : public ::testing::Test {
 protected:
  TInstallHost host;
  // Tests that replace host call this again by hand, because a new host has neither table nor
  // files. It also clears the variables, so NATIVE_ERROR has to be set after it.
  void SetUp() override {
    ClearVariables();
    // A group is its header, the word NEWHEADER and then pairs of strings that begin with a media
    // path. In group 0000000A the helper DLL stands before the program, yet the service must be
    // created with svc.exe.
    host.Table = {"0000000A", "NEWHEADER", "svc\\helper.dll", "", "svc\\svc.exe", "",
                  "0000000B", "NEWHEADER", "odbc\\drv.dll",   "setup.dll", "odbc\\setup.dll", ""};
    for (const char* f : {"C:\\data\\svc\\helper.dll", "C:\\data\\svc\\svc.exe",
                          "C:\\data\\odbc\\drv.dll", "C:\\data\\odbc\\setup.dll"})
      host.Files[f] = "bytes";
  }
  int Run(const AnsiString& action, const TLines& params) {
    TStringList list;
    for (const AnsiString& s : params) list.Add(s);
    TNativeRun run(host, action, list.CommaText(), 3, 1000, {}, 0);
    run.Execute();
    return run.Result;
  }
  // Install Service's positions: header, name, display name, description, (4), dependencies,
  // folder, own process, interactive, start type, error control, account, password, arguments.
  static TLines Service(const AnsiString& p7, const AnsiString& p8, const AnsiString& p9,
                        const AnsiString& p10, const AnsiString& deps = "",
                        const AnsiString& args = "") {
    // Position 4 stays empty, and so do 11 and 12, the account and the password.
    return {"0000000A", "Svc", "My Service", "", "", deps, "C:\\App", p7, p8, p9, p10, "", "", args};
  }
  std::vector<AnsiString> UndoNames() {
    std::vector<AnsiString> names;
    for (const auto& u : host.Undo) names.push_back(u.first);
    return names;
  }
};

TEST_F(NativeInstall, InstallServiceCreatesTheServiceFromTheLine) {
  // Own process "0" gives type 0x10, otherwise 0x20, and interactive adds 0x100, so the second row
  // has 0x20 + 0x100 = 0x120. The start choice is shifted by two: 0, 1 and 2 become 2, 3 and 4. An
  // error control of 9 comes out as 2. The 20 bytes of dependencies are 5 + 1 + 2 + 1 + 9 + 1 + 1,
  // with the group marked by a plus after the plain names.
  const struct {
    TLines params;
    uint32_t type, start, error;
    AnsiString program, dependencies;
  } kCases[] = {
      {Service("0", "FALSE", "0", "0"), 0x10, 2, 0, "\"C:\\App\\svc.exe\"", ""},
      {Service("1", "TRUE", "1", "1", "", "-run x"), 0x120, 3, 1, "\"C:\\App\\svc.exe\" -run x", ""},
      {Service("", "", "2", "9", "Tcpip[~]+NetGroup[~]$NULL$x"), 0x20, 4, 2,
       "\"C:\\App\\svc.exe\"", AnsiString("Tcpip\0~x\0+NetGroup\0\0", 20)},
  };
  for (const auto& c : kCases) {
    host = TInstallHost();
    // The new host is empty, so the table and the media files have to be put back.
    SetUp();
    EXPECT_EQ(Run("Install Service", c.params), 1);
    ASSERT_EQ(host.Created.size(), 1u);
    const auto& s = host.Created[0];
    EXPECT_EQ(s.name, "Svc");
    EXPECT_EQ(s.displayName, "My Service");
    EXPECT_EQ(s.serviceType, c.type) << c.params[7];
    EXPECT_EQ(s.startType, c.start) << c.params[9];
    EXPECT_EQ(s.errorControl, c.error) << c.params[10];
    EXPECT_EQ(s.programPath, c.program);
    EXPECT_EQ(s.dependencies, c.dependencies);
    EXPECT_TRUE(s.account.empty() && s.password.empty());
    EXPECT_TRUE(host.Files.count("C:\\App\\helper.dll") && host.Files.count("C:\\App\\svc.exe"));
    // The order matters: the files are recorded first and the service last, after its program is
    // in place.
    EXPECT_EQ(UndoNames(), (TLines{"Create File", "Create File", "Create Service"}));
    EXPECT_EQ(host.Undo.back().second, TLines{"Svc"});
  }
}

TEST_F(NativeInstall, InstallServiceDescribesOnlyTheServiceItMade) {
  TLines params = Service("0", "FALSE", "1", "1");
  params[3] = "Does things";
  EXPECT_EQ(Run("Install Service", params), 1);
  EXPECT_EQ(host.Text(2, "SYSTEM\\CurrentControlSet\\Services\\Svc", "Description"), "Does things");
  // The description is a registry write with a record of its own, placed between the files and the
  // service.
  EXPECT_EQ(UndoNames(), (TLines{"Create File", "Create File", "Write Registry", "Create Service"}));
  EXPECT_EQ(host.Trace_[host.Trace_.size() - 3], "        < Svc, My Service, Does things >");

  // Another product's service of that name: neither described nor recorded for removal.
  host = TInstallHost();
  SetUp();
  SetVariable("NATIVE_ERROR", "IGNORE", "t");
  // 1073 is the Windows code for a service that already exists.
  host.CreateResult = 1073;
  EXPECT_EQ(Run("Install Service", params), 1);
  // One attempt was made. The missing description and the missing Create Service record show that
  // nothing followed it.
  EXPECT_EQ(host.Created.size(), 1u);
  EXPECT_EQ(host.Text(2, "SYSTEM\\CurrentControlSet\\Services\\Svc", "Description"), "<none>");
  EXPECT_EQ(UndoNames(), (TLines{"Create File", "Create File"}));

  // Aborted: the action fails.
  host = TInstallHost();
  SetUp();
  SetVariable("NATIVE_ERROR", "ABORT", "t");
  host.CreateResult = 5;
  EXPECT_EQ(Run("Install Service", params), 0);
}

TEST_F(NativeInstall, InstallServiceWithoutItsProgramMakesNoService) {
  SetVariable("NATIVE_ERROR", "IGNORE", "t");
  host.CopyFailures = {"C:\\App\\svc.exe"};
  // Under IGNORE the failed copy does not fail the action, so the result is 1 although no service
  // was made.
  EXPECT_EQ(Run("Install Service", Service("0", "FALSE", "1", "1")), 1);
  EXPECT_TRUE(host.Created.empty());
  // A group without files has no program either.
  host = TInstallHost();
  TLines params = Service("0", "FALSE", "1", "1");
  // SetUp is not called for this host, so its table is empty and the header finds no files. The
  // IGNORE setting also stays in force for the same reason.
  params[0] = "0000000C";
  EXPECT_EQ(Run("Install Service", params), 1);
  EXPECT_TRUE(host.Created.empty());
  // Nor is an empty target folder a place to install to.
  host = TInstallHost();
  SetUp();
  params = Service("0", "FALSE", "1", "1");
  params[6] = "";
  // Here the result is 0: an empty folder is refused, not passed over like the failed copy above.
  EXPECT_EQ(Run("Install Service", params), 0);
  EXPECT_TRUE(host.Created.empty());
}

TEST_F(NativeInstall, InstallOdbcDriverCountsUsesAndRegisters) {
  const char key[] = "SOFTWARE\\ODBC\\ODBCINST.INI\\Fake Driver";
  // A key without a count stands for one earlier use, so the install stores 2. A stored 3 becomes
  // 4, and a driver new to the machine starts at 1.
  const struct {
    bool keyExists;
    int stored;  // -1: no UsageCount value
    const char* expected;
  } kCases[] = {{false, -1, "1"}, {true, -1, "2"}, {true, 3, "4"}};
  for (const auto& c : kCases) {
    host = TInstallHost();
    SetUp();
    // Naming the entry is enough to create a key without values.
    if (c.keyExists) host.Keys[TInstallHost::Id(2, key)];
    if (c.stored >= 0) host.Keys[TInstallHost::Id(2, key)]["UsageCount"] = {4, Dword(c.stored)};
    EXPECT_EQ(Run("Install ODBC Driver",
                  {"0000000B", "Fake Driver", "C:\\Odbc", "APILevel=1$NEWLINE$$NEWLINE$FileUsage=0"}),
              1);
    EXPECT_EQ(host.Text(2, key, "UsageCount"), c.expected);
    EXPECT_EQ(host.Text(2, key, "Driver"), "C:\\Odbc\\drv.dll");
    EXPECT_EQ(host.Text(2, key, "Setup"), "C:\\Odbc\\setup.dll");
    EXPECT_EQ(host.Text(2, key, "APILevel"), "1");
    // The attribute text has a blank line before FileUsage; this value shows that the lines after
    // it are still read.
    EXPECT_EQ(host.Text(2, key, "FileUsage"), "0");
    EXPECT_EQ(host.Text(2, key, ""), "");
    EXPECT_EQ(host.Text(2, "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers", "Fake Driver"),
              "Installed");
    // The driver's writes are permanent: one record undoes the whole registration.
    EXPECT_EQ(UndoNames(), TLines{"Install ODBC Driver"});
    // The record carries the driver's name and the installed paths of its driver and setup files.
    EXPECT_EQ(host.Undo[0].second,
              (TLines{"Fake Driver", "C:\\Odbc\\drv.dll", "C:\\Odbc\\setup.dll"}));
    EXPECT_TRUE(host.Files.count("C:\\Odbc\\setup.dll"));
  }
}

TEST_F(NativeInstall, InstallOdbcDriverWhoseDriverFileFailedRegistersNothing) {
  SetVariable("NATIVE_ERROR", "IGNORE", "t");
  host.CopyFailures = {"C:\\Odbc\\drv.dll"};
  EXPECT_EQ(Run("Install ODBC Driver", {"0000000B", "Fake Driver", "C:\\Odbc", ""}), 1);
  // Not even an empty key or a use count is left behind when the driver file itself is missing.
  EXPECT_TRUE(host.Keys.empty());
  EXPECT_TRUE(host.Undo.empty());
  EXPECT_TRUE(host.Files.count("C:\\Odbc\\setup.dll")) << "the other files are still copied";
}

}  // namespace

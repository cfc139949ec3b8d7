// Service and data-source actions on the bench: a real service (testservice.exe) started,
// stopped and deleted through the service control manager, and data sources written through a
// fake driver's setup library (odbcfakesetup.dll) by the ODBC installer, each undone by a
// rollback.
#include <windows.h>

#include <gtest/gtest.h>

#include "backends/native/tests/NativeBenchFixture_w32.h"
#include "base/Classes.h"
#include "base/OSError_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/SetupEntry.h"
#include "core/uRegEx_w32.h"
#include "tests/support/HangGuard_w32.h"

namespace {

// The running test program's folder with its trailing backslash, so a file name can be appended
// directly. For a path without any backslash find_last_of returns npos, npos + 1 wraps to 0 and
// the result is empty.
std::string ExeFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string exe(path, n);
  return exe.substr(0, exe.find_last_of('\\') + 1);
}

// A file that cannot be read counts as empty text, so a log that was never written shows up as a
// failed comparison in the test instead of an exception that ends it.
std::string ReadText(const std::string& file) {
  try {
    return ReadFileBytes(file);
  } catch (const Exception&) {
    return std::string();
  }
}

// Waits up to 10 s for the service to reach a state; its last state.
int AwaitState(const std::string& name, int state) {
  // The tests use -1 as the state of a service that does not exist, so the same loop also waits
  // for a deletion to finish. On a timeout the last state seen is returned, and the caller's own
  // comparison reports it.
  int now = GetServiceState("", name);
  for (int i = 0; i < 100 && now != state; ++i) {
    Sleep(100);
    now = GetServiceState("", name);
  }
  return now;
}

// Bench for a real service. The manager's database is shared by the whole machine, so the service
// name carries the process id: two test runs at the same time do not touch each other's service.
class NativeServicesBench : public NativeEngineBench {
 protected:
  const std::string service = "EngTestSvc" + std::to_string(GetCurrentProcessId());
  std::string log;

  void SetUp() override {
    NativeEngineBench::SetUp();
    log = tree.Path() + "service.log";
  }
  void TearDown() override {
    // Whatever a failed test left behind must not stay in the prefix.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    // Opening fails when the test has already deleted the service, and the cleanup is then
    // skipped.
    if (SC_HANDLE s = OpenServiceA(manager, service.c_str(), SERVICE_ALL_ACCESS)) {
      SERVICE_STATUS status;
      // The result does not matter: a service that is already stopped refuses the control, and the
      // deletion is wanted either way.
      ControlService(s, SERVICE_CONTROL_STOP, &status);
      DeleteService(s);
      CloseServiceHandle(s);
    }
    CloseServiceHandle(manager);
    // DeleteService only marks the service; the manager drops it once it has stopped and the last
    // handle to it is closed. The handle is therefore closed before this wait, as an open one
    // would keep the name in place.
    AwaitState(service, -1);
    NativeEngineBench::TearDown();
  }
  // The service made directly, as another product would have made it.
  void MakeService() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_TRUE(manager);
    // Quotes around both paths keep folders with spaces whole: the first part is the program, the
    // second its argument, the log file that the tests read back.
    const std::string command = "\"" + ExeFolder() + "testservice.exe\" \"" + log + "\"";
    SC_HANDLE s = CreateServiceA(manager, service.c_str(), "Engine test service",
                                 SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                 SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command.c_str(),
                                 nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(s) << GetLastError();
    CloseServiceHandle(s);
    CloseServiceHandle(manager);
  }
  // Runs the action on the bench's service. The operations used here are "0" for start, "1" for
  // stop and "2" for stop and delete; with wait "TRUE" the action returns only when the new state
  // is reached.
  bool Control(const std::string& argument, const std::string& operation, const char* wait) {
    NativeCommandParams = {service};
    return Run("Control Service", {service, argument, operation, wait});
  }
};

// Takes one service through start, stop, start, and stop with deletion. The steps build on each
// other: the log accumulates a line for each start and stop, so adding or moving a step changes
// the text expected near the end.
TEST_F(NativeServicesBench, ControlServiceStartsStopsAndDeletes) {
  HangGuard guard(120000);
  MakeService();
  // Waiting: the service is running when the action returns, with the start argument.
  EXPECT_TRUE(Control("first", "0", "TRUE"));
  EXPECT_EQ(NativeResult, 1);
  EXPECT_EQ(GetServiceState("", service), SERVICE_RUNNING);
  EXPECT_EQ(ReadText(log), "start [first]\r\n");
  // Not waiting: the stop is still pending when the action returns.
  EXPECT_TRUE(Control("", "1", "FALSE"));
  EXPECT_EQ(GetServiceState("", service), SERVICE_STOP_PENDING);
  // The stop has to finish before the next start, since the manager does not start a service that
  // is still stopping.
  EXPECT_EQ(AwaitState(service, SERVICE_STOPPED), SERVICE_STOPPED);
  EXPECT_TRUE(Control("", "0", "FALSE"));
  EXPECT_EQ(GetServiceState("", service), SERVICE_START_PENDING);
  EXPECT_EQ(AwaitState(service, SERVICE_RUNNING), SERVICE_RUNNING);
  // Stop and delete, waiting: the service is gone.
  EXPECT_TRUE(Control("", "2", "TRUE"));
  EXPECT_EQ(NativeResult, 1);
  // An empty start argument does not reach the service.
  EXPECT_EQ(ReadText(log), "start [first]\r\nstop\r\nstart\r\nstop\r\n");
  EXPECT_EQ(AwaitState(service, -1), -1);
  const auto lines = ReadTrace(trace);
  EXPECT_EQ(lines.back(), "      </NATIVE INSTALL>");
  // The third line from the end holds the service name and the start argument. The argument of the
  // last call is empty, which leaves two blanks before the closing bracket.
  EXPECT_EQ(lines[lines.size() - 3], "        < " + service + ",  >");
  EXPECT_TRUE(PendingUndoRecords().empty()) << "Control Service records nothing";
}

// One failure under two policies: IGNORE lets the action end with result 1, ABORT ends it with 0.
// MakeService is not called, so the manager does not know the name.
TEST_F(NativeServicesBench, ControlServiceOfAMissingServiceFollowsThePolicy) {
  HangGuard guard(60000);
  SetVariable("NATIVE_ERROR", "IGNORE", "test");
  EXPECT_TRUE(Control("", "0", "TRUE"));
  EXPECT_EQ(NativeResult, 1);
  SetVariable("NATIVE_ERROR", "ABORT", "test");
  Control("", "1", "TRUE");
  EXPECT_EQ(NativeResult, 0);
  const auto lines = ReadTrace(trace);
  ASSERT_GE(lines.size(), 2u);
  // Under ABORT the trace ends with the error block, without the closing lines that a completed
  // action writes.
  EXPECT_EQ(lines.back(), "        </NATIVE ERROR>");
  // The message is fetched from the system and not written out, so the check does not depend on
  // the display language. Two carriage returns part it from the parameters.
  EXPECT_EQ(lines[lines.size() - 2],
            "          < " + SysErrorMessage(ERROR_SERVICE_DOES_NOT_EXIST) + "\r\r" + service +
                ",  >");
}

// The trailing backslash lets a driver name be appended directly. Where a literal follows, the
// prefix has to become a std::string first, because two character arrays cannot be added.
const char kOdbcInst[] = "SOFTWARE\\ODBC\\ODBCINST.INI\\";

// Bench for the data sources of a fake driver. Its entries go to the shared ODBC keys of the
// registry, so the driver and source names carry the process id and TearDown removes what was
// stored under them.
class NativeOdbcBench : public NativeEngineBench {
 protected:
  const std::string driver = "Engine Fake Driver " + std::to_string(GetCurrentProcessId());
  const std::string dsn = "EngineDsn" + std::to_string(GetCurrentProcessId());
  std::string setupLog;

  void SetUp() override {
    NativeEngineBench::SetUp();
    for (const char* dll : {"odbcfakedrv.dll", "odbcfakesetup.dll"})
      ASSERT_TRUE(CopyFileA((ExeFolder() + dll).c_str(), (tree.Path() + dll).c_str(), FALSE));
    setupLog = tree.Path() + "odbcfake.log";
  }
  void TearDown() override {
    // The outcomes are ignored, since a test may have removed the entries itself or never have
    // made them.
    DWORD error = 0;
    RegistryDeleteKey(HKEY_LOCAL_MACHINE, kOdbcInst + driver, error);
    RegistryDeleteValue(HKEY_LOCAL_MACHINE, std::string(kOdbcInst) + "ODBC Drivers", driver,
                        error);
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      // A source is stored twice, as a key of its own and as a value in the list of sources. Both
      // are removed under both roots, because the root depends on the installer.
      RegistryDeleteKey(root, "Software\\ODBC\\ODBC.INI\\" + dsn, error);
      RegistryDeleteValue(root, "Software\\ODBC\\ODBC.INI\\ODBC Data Sources", dsn, error);
    }
    NativeEngineBench::TearDown();
  }
  // The driver's keys as an installed driver has them.
  void RegisterDriver() {
    // The installer finds a driver by its name through these entries: "Setup" names the library
    // whose ConfigDSN it calls, "Driver" the driver itself, and the value under "ODBC Drivers"
    // lists it as present.
    DWORD error = 0;
    ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, kOdbcInst + driver, "Driver",
                                    tree.Path() + "odbcfakedrv.dll", error));
    ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, kOdbcInst + driver, "Setup",
                                    tree.Path() + "odbcfakesetup.dll", error));
    ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, std::string(kOdbcInst) + "ODBC Drivers",
                                    driver, "Installed", error));
  }
  // Listed among the data sources: Wine's installer lists every source under the local
  // machine, Windows a user's under the current user.
  bool Listed() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
      if (RegistryValueExists(root, "Software\\ODBC\\ODBC.INI\\ODBC Data Sources", dsn))
        return true;
    return false;
  }
};

// Adds and undoes one source per case, for user and system sources and for both undo commands. The
// log must show the add call and then the remove call, which proves that the undo goes through the
// setup library and not just through the registry.
TEST_F(NativeOdbcBench, DataSourcesWrittenThroughTheSetupLibraryAndUndone) {
  HangGuard guard(60000);
  RegisterDriver();
  // Wine's installer turns the system requests (4, 6) into 1 and 3 with the system mode (2).
  const struct {
    const char* system;
    const char* add;
    const char* remove;
    const char* undo;
  } kCases[] = {
      {"FALSE", "ConfigDSN 1 mode 1", "ConfigDSN 3 mode 1", "ROLLBACK"},
      {"TRUE", "ConfigDSN 1 mode 2", "ConfigDSN 3 mode 2", "ROLLBACK"},
      {"FALSE", "ConfigDSN 1 mode 1", "ConfigDSN 3 mode 1", "UNINSTALL"},
      {"TRUE", "ConfigDSN 1 mode 2", "ConfigDSN 3 mode 2", "UNINSTALL"},
  };
  for (const auto& c : kCases) {
    // Add and remove append to the same log. Without this deletion the second case would find the
    // two lines of the first in front of its own.
    DeleteFileA(setupLog.c_str());
    // The empty line must not cut the attributes behind it.
    EXPECT_TRUE(Run("Create ODBC DSN", {dsn, driver, c.system, "Server=db\r\n\r\nPort=5"}));
    EXPECT_EQ(NativeResult, 1);
    // The line breaks part the attributes and the blank line yields none, so "Server=db" and
    // "Port=5" arrive side by side behind the source name.
    EXPECT_EQ(ReadText(setupLog),
              std::string(c.add) + " [" + driver + "] DSN=" + dsn + ";Server=db;Port=5\r\n");
    EXPECT_TRUE(Listed()) << c.system;
    EXPECT_TRUE(RunNativeCommand(c.undo, nullptr, 0, false));
    EXPECT_EQ(NativeResult, 1);
    EXPECT_FALSE(Listed()) << c.system << " " << c.undo;
    // The removal names only the source; Server and Port are not repeated in it.
    EXPECT_EQ(ReadText(setupLog), std::string(c.add) + " [" + driver + "] DSN=" + dsn +
                                      ";Server=db;Port=5\r\n" + c.remove + " [" + driver +
                                      "] DSN=" + dsn + "\r\n");
    BeginUndoRun();
  }
}

// RegisterDriver is not called, so the driver name is unknown. Even the ABORT policy does not turn
// the refusal into a failure, and as nothing was created no record may stay for a later rollback.
TEST_F(NativeOdbcBench, RefusedDataSourceIsNoFailureAndRecordsNothing) {
  HangGuard guard(60000);
  // No such driver: the installer refuses.
  SetVariable("NATIVE_ERROR", "ABORT", "test");
  EXPECT_TRUE(Run("Create ODBC DSN", {dsn, driver, "FALSE", "Server=db"}));
  EXPECT_EQ(NativeResult, 1);
  EXPECT_TRUE(PendingUndoRecords().empty());
  EXPECT_FALSE(Listed());
  const auto lines = ReadTrace(trace);
  // The whole trace is compared, so a parameter line or an error block between the tags would fail
  // the test.
  EXPECT_EQ(lines, (std::vector<std::string>{"      <NATIVE INSTALL>", "        <Create ODBC DSN>",
                                             "        </Create ODBC DSN>",
                                             "      </NATIVE INSTALL>"}));
}

// Install Service from a payload's file group: testservice.exe unpacked to the data folder.
class NativeInstallServiceBench : public NativeServicesBench {
 protected:
  std::string data, app;
  // The base class comes first, because the paths are built from its tree. The program is placed
  // in data\svc to match the relative name in the file table.
  void SetUp() override {
    NativeServicesBench::SetUp();
    data = tree.Path() + "data\\";
    app = tree.Path() + "app\\";
    ForceDirectoriesAnsi(data + "svc");
    ASSERT_TRUE(CopyFileA((ExeFolder() + "testservice.exe").c_str(),
                          (data + "svc\\testservice.exe").c_str(), FALSE));
    DataDir = data;
    NativeInstallFileTable = {"0000001A", "NEWHEADER", "svc\\testservice.exe", ""};
  }
  void TearDown() override {
    // These globals outlive the fixture, so they are emptied to keep this payload out of the next
    // test in the same process.
    NativeInstallFileTable.clear();
    DataDir.clear();
    NativeServicesBench::TearDown();
  }
  // The id leads to the group in NativeInstallFileTable. The texts after the service name come
  // back in the first test as its display name, its description and the service it depends on.
  bool Install() {
    // The line as BuildNativeParams reads it: target folder 2, own process 7 ("0"), interactive
    // 8, start type 11 ("1" on demand), error control 12, account 13, password 14, arguments 15.
    NativeCommandParams = {"0000001A", service, "Engine test service", "Runs the engine's tests",
                           "", "RpcSs"};
    // Positions count from 1 here: app is the second entry and the quoted log path the fifteenth.
    return Run("Install Service", {"", app, "", "", "", "", "0", "FALSE", "", "", "1", "0", "",
                                   "", "\"" + log + "\""});
  }
};

TEST_F(NativeInstallServiceBench, TheServiceIsMadeAsTheLineSaysAndGoesWithTheRollback) {
  HangGuard guard(120000);
  ASSERT_TRUE(Install());
  EXPECT_EQ(NativeResult, 1);
  EXPECT_TRUE(FileExistsAnsi(app + "testservice.exe"));
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE s = OpenServiceA(manager, service.c_str(), SERVICE_QUERY_CONFIG);
  ASSERT_TRUE(s);
  DWORD needed = 0;
  // The first call has no buffer and fails on purpose; it only reports the size needed. The
  // strings of the configuration lie in the same buffer, which must therefore live until the last
  // of them is read.
  QueryServiceConfigA(s, nullptr, 0, &needed);
  std::vector<char> buffer(needed);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
  ASSERT_TRUE(QueryServiceConfigA(s, config, needed, &needed));
  EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
  EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_DEMAND_START));
  EXPECT_EQ(config->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_IGNORE));
  EXPECT_EQ(std::string(config->lpBinaryPathName),
            "\"" + app + "testservice.exe\" \"" + log + "\"");
  EXPECT_EQ(std::string(config->lpDisplayName), "Engine test service");
  // Wine's manager answers no dependencies, and stores the list with bytes of its own behind
  // it: the list is read where it is kept, up to its end.
  std::string dependencies;
  DWORD error = 0;
  RegistryReadMultiSz(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\" + service,
                      "DependOnService", dependencies, error);
  EXPECT_EQ(dependencies.substr(0, dependencies.find('\0')), "RpcSs");
  // Both handles are closed well before the rollback, since an open handle to the service would
  // delay its deletion and the wait for -1 would run out.
  CloseServiceHandle(s);
  CloseServiceHandle(manager);
  // The configuration structure has no member for the description, so it is read from the
  // service's registry key.
  std::string description;
  RegistryReadString(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\" + service,
                     "Description", description, error);
  EXPECT_EQ(description, "Runs the engine's tests");
  // It runs, and stops again.
  EXPECT_TRUE(Control("go", "0", "TRUE"));
  EXPECT_EQ(GetServiceState("", service), SERVICE_RUNNING);
  // Stopping comes before the rollback, because Windows does not delete the file of a program that
  // is still running.
  EXPECT_TRUE(Control("", "1", "TRUE"));
  EXPECT_EQ(GetServiceState("", service), SERVICE_STOPPED);
  EXPECT_EQ(ReadText(log), "start [go]\r\nstop\r\n");
  // The rollback deletes the service and its program.
  EXPECT_TRUE(RunNativeCommand("ROLLBACK", nullptr, 0, false));
  EXPECT_EQ(AwaitState(service, -1), -1);
  EXPECT_FALSE(FileExistsAnsi(app + "testservice.exe"));
}

// The service exists before the install, made without a description. After the rollback it must
// still be there and still have none, so nothing of this install remains on it.
TEST_F(NativeInstallServiceBench, AServiceThatWasThereSurvivesTheRollback) {
  HangGuard guard(120000);
  MakeService();
  // The manager does not create a second service under a name in use; IGNORE lets the action
  // complete with result 1 all the same.
  SetVariable("NATIVE_ERROR", "IGNORE", "test");
  ASSERT_TRUE(Install());
  EXPECT_EQ(NativeResult, 1);
  EXPECT_TRUE(RunNativeCommand("ROLLBACK", nullptr, 0, false));
  EXPECT_EQ(GetServiceState("", service), SERVICE_STOPPED) << "another product's service stays";
  std::string description;
  DWORD error = 0;
  EXPECT_FALSE(RegistryReadString(HKEY_LOCAL_MACHINE,
                                  "SYSTEM\\CurrentControlSet\\Services\\" + service,
                                  "Description", description, error));
}

class NativeInstallOdbcBench : public NativeOdbcBench {
 protected:
  std::string data, target;
  void SetUp() override {
    NativeOdbcBench::SetUp();
    data = tree.Path() + "data\\";
    target = tree.Path() + "drivers\\";
    ForceDirectoriesAnsi(data);
    for (const char* dll : {"odbcfakedrv.dll", "odbcfakesetup.dll"})
      ASSERT_TRUE(CopyFileA((ExeFolder() + dll).c_str(), (data + dll).c_str(), FALSE));
    DataDir = data;
    NativeInstallFileTable = {"0000002B", "NEWHEADER", "odbcfakedrv.dll", "odbcfakesetup.dll",
                              "odbcfakesetup.dll", ""};
  }
  void TearDown() override {
    NativeInstallFileTable.clear();
    DataDir.clear();
    NativeOdbcBench::TearDown();
  }
  // Each part between [NEWLINE] marks becomes a value in the driver's key: "APILevel=1" is read
  // back as Value("APILevel") == "1".
  bool Install() {
    NativeCommandParams = {"0000002B"};
    return Run("Install ODBC Driver", {driver, "", "", target, "", "APILevel=1[NEWLINE]SQLLevel=0"});
  }
  std::string Value(const std::string& name) {
    std::string text;
    DWORD error = 0;
    uint32_t number = 0;
    if (RegistryReadString(HKEY_LOCAL_MACHINE, kOdbcInst + driver, name, text, error)) return text;
    if (RegistryReadDword(HKEY_LOCAL_MACHINE, kOdbcInst + driver, name, number, error))
      return std::to_string(number);
    return "<none>";
  }
};

// Both installs and the source belong to one undo run, so a single rollback has to take the count
// from 2 to nothing and remove the source as well.
TEST_F(NativeInstallOdbcBench, DriverKeysAndUsageCountsWrittenAndUndone) {
  HangGuard guard(60000);
  // Two installs count two uses.
  ASSERT_TRUE(Install());
  EXPECT_EQ(NativeResult, 1);
  EXPECT_EQ(Value("UsageCount"), "1");
  EXPECT_EQ(Value("Driver"), target + "odbcfakedrv.dll");
  EXPECT_EQ(Value("Setup"), target + "odbcfakesetup.dll");
  EXPECT_EQ(Value("APILevel"), "1");
  EXPECT_EQ(Value("SQLLevel"), "0");
  std::string installed;
  DWORD error = 0;
  RegistryReadString(HKEY_LOCAL_MACHINE, std::string(kOdbcInst) + "ODBC Drivers", driver,
                     installed, error);
  EXPECT_EQ(installed, "Installed");
  ASSERT_TRUE(Install());
  EXPECT_EQ(Value("UsageCount"), "2");
  // A data source through the driver just installed.
  EXPECT_TRUE(Run("Create ODBC DSN", {dsn, driver, "FALSE", "Server=db"}));
  EXPECT_TRUE(Listed());
  // The rollback takes both uses back: the files and keys go with the last one.
  EXPECT_TRUE(RunNativeCommand("ROLLBACK", nullptr, 0, false));
  EXPECT_EQ(NativeResult, 1);
  EXPECT_FALSE(Listed());
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kOdbcInst + driver));
  EXPECT_FALSE(RegistryValueExists(HKEY_LOCAL_MACHINE, std::string(kOdbcInst) + "ODBC Drivers",
                                   driver));
  EXPECT_FALSE(FileExistsAnsi(target + "odbcfakedrv.dll"));
  EXPECT_FALSE(FileExistsAnsi(target + "odbcfakesetup.dll"));
}

// RegisterDriver and the count of 1 stand for an earlier install. The rollback must take back only
// its own use, from 2 to 1, and leave keys and files.
TEST_F(NativeInstallOdbcBench, ADriverInstalledBeforeKeepsItsUse) {
  HangGuard guard(60000);
  RegisterDriver();
  DWORD error = 0;
  ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, kOdbcInst + driver, "UsageCount", 1, error));
  ASSERT_TRUE(Install());
  EXPECT_EQ(Value("UsageCount"), "2");
  EXPECT_TRUE(RunNativeCommand("ROLLBACK", nullptr, 0, false));
  EXPECT_EQ(Value("UsageCount"), "1");
  // RegisterDriver had named the copy in the tree; the value read here is the installed path. The
  // rollback lowers the count but does not put the earlier path back while a use remains.
  EXPECT_EQ(Value("Driver"), target + "odbcfakedrv.dll") << "the keys stay for the other use";
  EXPECT_TRUE(FileExistsAnsi(target + "odbcfakedrv.dll"));
}

}  // namespace

// The service and ODBC data-source actions of the native engine.
#include "backends/native/NativeEngine.h"
#include "backends/native/NativeLists.h"
#include "backends/native/NativeRetry.h"
#include "backends/odbc/OdbcAttributes.h"
#include "core/VariableManager.h"

namespace {

const uint32_t kStartPending = 2, kStopPending = 3;

}  // namespace

// Operation 0 starts the service, 1 stops it and 2 stops and then deletes it. An error that was
// reported but did not abort still ends in true, so the run goes on with its next line.
bool TNativeRun::ControlService() {
  const AnsiString name = Param(0), argument = Param(1);
  // Any number is folded into 0 to 2: 5 gives 2, and -1 gives a remainder of -1, which the next
  // line lifts to 2. Text that is no number counts as 0, a start.
  int operation = StrToIntDef(Param(2), 0) % 3;
  if (operation < 0) operation += 3;
  const bool wait = TextToBool(Param(3));
  host_.RedirectionOff(host_.PackagePlatform());
  const AnsiString object = name + ", " + argument;
  if (!StepProgress(object, 0)) return false;
  // Polls while the service is in `pending`; a failed query, or a stop request, ends the wait.
  auto waitWhile = [&](uint32_t pending) {
    // The state is asked for again before each sleep, so a service that has already left the
    // pending state costs no delay.
    uint32_t state = 0;
    while (host_.ServiceState(name, state) && state == pending && !host_.Terminated())
      host_.Sleep(1000);
  };
  bool aborted = false;
  if (operation == 0) {
    const bool started = RetryLoop(
        [&](uint32_t& code) { return (code = host_.ServiceStart(name, argument)) == 0; }, object,
        aborted);
    if (started && wait) waitWhile(kStartPending);
  } else {
    const bool stopped = RetryLoop(
        [&](uint32_t& code) { return (code = host_.ServiceStop(name)) == 0; }, object, aborted);
    if (stopped && wait) waitWhile(kStopPending);
    // The delete is tried only after the stop call succeeded. It shares the aborted flag, so a
    // cancel at either step ends the block below.
    if (stopped && operation == 2)
      RetryLoop([&](uint32_t& code) { return (code = host_.ServiceDelete(name)) == 0; }, object,
                aborted);
  }
  if (aborted) return false;
  host_.Trace("        < " + object + " >");
  return true;
}

bool TNativeRun::CreateOdbcDsn() {
  const AnsiString name = Param(0), driver = Param(1), system = Param(2);
  host_.RedirectionOff(host_.PackagePlatform());
  if (!StepProgress(name, 5120)) return false;
  const bool systemWide = TextToBool(system);
  // ODBC_ADD_SYS_DSN or ODBC_ADD_DSN. A refusal is no error of the run: the source stays absent.
  if (!host_.ConfigOdbcDataSource(systemWide ? 4 : 1, driver, OdbcAddBlock(name, Param(3))))
    return true;
  // Recorded only once the source exists, so a refused one leaves nothing to undo. The scope is
  // written as plain TRUE or FALSE, whatever spelling the line used.
  host_.AddUndoItems("Create ODBC DSN",
                     std::vector<AnsiString>{name, driver, systemWide ? "TRUE" : "FALSE"});
  host_.Trace("        < " + name + " >");
  return true;
}

namespace {

const char kOdbcInstKey[] = "SOFTWARE\\ODBC\\ODBCINST.INI\\";
const int kLocalMachine = 2;

// Windows start types: "0" is automatic (2), "1" is on demand (3), and everything else is disabled
// (4).
uint32_t StartTypeOf(const AnsiString& text) { return text == "0" ? 2 : text == "1" ? 3 : 4; }
// "0" ignores a failed start at boot, "1" reports it as a normal error, and everything else is
// severe (2).
uint32_t ErrorControlOf(const AnsiString& text) { return text == "0" ? 0 : text == "1" ? 1 : 2; }

}  // namespace

// Copies the file group named by parameter 0 into one folder and calls done after each file, also
// for a file that failed or was left alone, so the caller must look at the outcome. An abort, or
// false from done, stops the loop at once, with the files copied so far still in place. An empty
// group returns true without a call to done.
bool TNativeRun::CopyGroupFiles(const AnsiString& folder, const AnsiString& undoName,
                                const TGroupFileDone& done) {
  countCopiedBytes_ = true;
  RedirectionOff();
  if (FolderRefused(folder, "target folder")) return false;
  const AnsiString targetFolder = IncludeTrailingPathDelimiter(folder);
  const AnsiString dataDir = IncludeTrailingPathDelimiter(host_.DataDir());
  for (const TInstallFilePair& pair : InstallFileGroup(host_.InstallFileTable(), Param(0))) {
    const AnsiString source = dataDir + pair.media;
    // Only the file name is kept, so a media entry "sub\a.exe" lands directly in the target folder
    // as "a.exe".
    const AnsiString target = targetFolder + ExtractFileName(source);
    if (!StepProgress(target, 0)) return false;
    AnsiString destination;
    bool placeholder = false;
    const TCopyOutcome outcome = CopyOneFile(source, target, undoName, destination, placeholder);
    if (outcome == TCopyOutcome::Aborted) return false;
    host_.Trace("        < " + target + " >");
    if (!done(pair, target, outcome)) return false;
  }
  return true;
}

// Copies the service's files first and registers the service afterwards, so the program path
// points at a file that is in place. The package view holds for the whole block, including the
// nested registry write of the description.
bool TNativeRun::InstallService() {
  TPackageView view(host_);
  const AnsiString targetFolder = IncludeTrailingPathDelimiter(Param(6));
  bool lastCopied = false;
  AnsiString program;
  if (!CopyGroupFiles(Param(6), "Create File",
                      [&](const TInstallFilePair&, const AnsiString& target, TCopyOutcome outcome) {
                        // Overwritten for each file, so after the loop both variables describe the
                        // last one. An empty group leaves lastCopied false, and no service is
                        // made.
                        lastCopied = outcome == TCopyOutcome::Copied;
                        program = ExtractFileName(target);
                        return true;
                      }))
    return false;
  // The service runs the group's last file: without it in place there is nothing to run.
  if (!lastCopied) return true;
  const AnsiString name = Param(1), display = Param(2), description = Param(3);
  const AnsiString object = name + ", " + display + ", " + description;
  if (!StepProgress(object, 0)) return false;
  TNativeHost::TServiceConfig config;
  config.name = name;
  config.displayName = display;
  // The low bits choose a process of its own (0x10) or a shared one (0x20), and 0x100 lets the
  // service interact with the desktop. "0" with a true parameter 8 gives 0x110.
  config.serviceType = (Param(7) == "0" ? 0x10u : 0x20u) | (TextToBool(Param(8)) ? 0x100u : 0u);
  config.startType = StartTypeOf(Param(9));
  config.errorControl = ErrorControlOf(Param(10));
  // The quotes keep a folder with spaces from being cut at the first space. Arguments are added
  // behind the closing quote.
  config.programPath = "\"" + targetFolder + program + "\"";
  if (!Param(13).empty()) config.programPath += " " + Param(13);
  // Left empty when the line names none, because a joined empty list would still hold two zeros
  // and no longer count as empty.
  if (!Param(5).empty()) config.dependencies = JoinTildeList(Param(5));
  config.account = Param(11);
  config.password = Param(12);
  bool aborted = false;
  const bool created = RetryLoop(
      [&](uint32_t& code) { return (code = host_.ServiceCreate(config)) == 0; }, object, aborted);
  if (aborted) return false;
  // Only a service this run made is ours to describe and to delete again: one that was there
  // before belongs to whoever installed it.
  if (created) {
    // Written as not permanent, so the description gets an undo entry of its own next to the
    // service's.
    if (!description.empty() &&
        !WriteRegistryString(kLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\" + name,
                             "Description", description, false))
      return false;
    host_.AddUndoEntry("Create Service", name);
  }
  host_.Trace("        < " + object + " >");
  return true;
}

// Enters the driver in the ODBC installer's registry area and raises its usage count. The registry
// writes are permanent, meaning without undo entries of their own; the single "Install ODBC
// Driver" entry at the end stands for them all.
bool TNativeRun::RegisterOdbcDriver(const AnsiString& driverFile, const AnsiString& setupFile) {
  const AnsiString driver = Param(1);
  std::vector<AnsiString> names, values;
  SplitNameValueLines(Param(3), names, values);
  if (!StepProgress(driver, 0)) return false;
  const AnsiString key = kOdbcInstKey + driver;
  uint32_t count = 0;
  if (host_.RegKeyExists(kLocalMachine, key)) {
    uint32_t type = 0;
    AnsiString data;
    // A key without a readable count still means one user. A new driver therefore ends at 1, a
    // known one without a count at 2, and one with a count of 3 at 4.
    count = 1;
    if (host_.RegReadValue(kLocalMachine, key, "UsageCount", type, data) && type == kRegDword &&
        data.size() == 4)
      count = static_cast<uint8_t>(data[0]) | static_cast<uint8_t>(data[1]) << 8 |
              static_cast<uint8_t>(data[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(data[3])) << 24;
  }
  ++count;
  if (!WriteRegistryString(kLocalMachine, key, "", "", true)) return false;
  host_.RegDeleteValue(kLocalMachine, key, "UsageCount");
  if (!WriteRegistryInteger(kLocalMachine, key, "UsageCount", count, true)) return false;
  // The line's attributes go in before Driver and Setup, so an attribute with one of those names
  // cannot replace the real paths.
  for (size_t i = 0; i < names.size(); ++i)
    if (!WriteRegistryString(kLocalMachine, key, names[i], values[i], true)) return false;
  if (!WriteRegistryString(kLocalMachine, key, "Driver", driverFile, true)) return false;
  if (!setupFile.empty() && !WriteRegistryString(kLocalMachine, key, "Setup", setupFile, true))
    return false;
  // The driver manager lists drivers by the value names under this key, so the driver needs this
  // entry besides its own key.
  if (!WriteRegistryString(kLocalMachine, AnsiString(kOdbcInstKey) + "ODBC Drivers", driver,
                           "Installed", true))
    return false;
  host_.Trace("        < " + driver + " >");
  host_.AddUndoItems("Install ODBC Driver", {driver, driverFile, setupFile});
  return true;
}

bool TNativeRun::InstallOdbcDriver() {
  TPackageView view(host_);
  const AnsiString targetFolder = IncludeTrailingPathDelimiter(Param(2));
  // Both flags live across the calls for the whole group. A failure before the first file in place
  // rules out registration, while one after it changes nothing.
  bool failedBefore = false, registered = false;
  return CopyGroupFiles(
      Param(2), "", [&](const TInstallFilePair& pair, const AnsiString& target, TCopyOutcome outcome) {
        if (outcome == TCopyOutcome::Failed) {
          failedBefore = true;
          return true;
        }
        // The group's first file in place is the driver; its entry names the setup library. A
        // file left as it was by the overwrite decision is in place too.
        if (registered || failedBefore) return true;
        registered = true;
        return RegisterOdbcDriver(target,
                                  pair.second.empty() ? AnsiString() : targetFolder + pair.second);
      });
}

// RunScript / ExecuteScript: the phases of a run, the statement loop and command dispatch.
#include <string>

#include "backends/iis/IisAdmin.h"
#include "backends/msi/MsiDriver.h"
#include "core/VariableManager.h"
#include "script/CompileScript.h"
#include "core/ComponentModel.h"
#include "script/ControlFlowScan.h"
#include "script/EngineCache.h"
#include "script/ScriptHost.h"
#include "script/ScriptModel.h"
#include "script/ScriptPending.h"
#include "script/Plugins.h"
#include "script/commands/Commit.h"
#include "script/commands/InstallType.h"
#include "script/ScriptState.h"
#include "script/commands/CommandContext.h"
#include "script/commands/CommandTable.h"
#include "script/commands/Messages.h"
#include "script/commands/FileQueries.h"
#include "script/commands/Variables.h"
#include "script/mscriptexec.h"

namespace {

const char* const kInitialization = "Initialization";
const char* const kInjectOverride = "Inject Override Command Line";
// The statement loop compares with greater than, so a gap of exactly 314 ms does not pump yet.
constexpr uint32_t kPumpIntervalMs = 314;

void Trace(const char* line) { ScriptHost().Trace(line); }

// One ExecuteScript call: the script, the line callback and the state its handlers share.
struct TScriptRun {
  // Both arguments are kept as references, so they must outlive the run. ExecuteScript meets this
  // with a local line view and its own callback parameter.
  TScriptRun(const TScriptLines& l, const TScriptLineCallback& cb) : lines(l), callback(cb) {}

  const TScriptLines& lines;
  const TScriptLineCallback& callback;
  TRunState state;
  AnsiString currentCommand;
  // Unsigned, so the elapsed time stays right when the tick counter wraps: from 0xFFFFFF00 to
  // 0x00000100 the difference is 512.
  uint32_t lastPump = 0;
};

// ---- The statement loop

// Picks the next line to run (control-flow skipping, wizard stepping, normal fetch). False when
// the script has run out.
bool FetchNextLine(const TScriptLines& lines, TRunState& run) {
  // Both marks describe only the line fetched by this call, so they are cleared before a path is
  // chosen.
  run.endBySkip = false;
  run.elseIfToEvaluate = false;
  // When both skip flags are set, skipAfterFalse wins because onlyEnd is then false. Both are
  // cleared before the scan, so one request causes one skip.
  if (run.skipAfterFalse || run.skipToEnd) {
    bool onlyEnd = !run.skipAfterFalse;
    run.skipAfterFalse = run.skipToEnd = false;
    int at = ScanIfBlock(lines, run.position, onlyEnd);
    if (at >= lines.Count()) {
      run.position = at;
      return false;
    }
    const AnsiString& cmd = lines.Command(at);
    if (cmd == "Else") {
      // With Else at index 4 the position becomes 5, so the fetch below starts on the first line
      // of the branch and Else itself is not dispatched.
      run.position = at + 1;  // the Else branch runs; fall through to the normal fetch
    } else {
      // Here the line that was found is the next statement. With it at index 4, position 5 makes
      // it the current line, and the flags record how it was reached.
      run.elseIfToEvaluate = cmd == "Else If";
      run.endBySkip = cmd == "End";
      run.position = at + 1;
      return true;
    }
  } else if (run.wizardActive) {
    int at;
    // Direction 0 leaves the wizard through the next End. Another value is the step used to look
    // for a dialog line.
    if (run.direction == 0) {
      at = ScanNextEnd(lines, run.Current() + 1);
    } else {
      // The walk starts on the current line and steps before testing: from index 7 with direction
      // -1 it tries 6, then 5. Disabled lines are passed over.
      at = run.Current();
      for (;;) {
        at += run.direction;
        const AnsiString& cmd = lines.Command(at);  // off the script: index error
        if (lines.Disabled(at)) continue;
        if (cmd == "Display Dialog" || cmd == "Wizard Loop" || cmd == "End") break;
      }
      if (lines.Command(at) == "Display Dialog") {
        run.position = at + 1;
        return true;
      }
      // Reaching the loop's opening line means there was no dialog left in that direction, so the
      // wizard is left through its End as well.
      if (lines.Command(at) == "Wizard Loop") at = ScanNextEnd(lines, at + 1);
    }
    run.wizardActive = false;
    // The End line becomes the current statement, marked as reached by a jump. If the scan found
    // none, the return value below ends the run.
    run.jumpedHere = true;
    run.position = at + 1;
    return at < lines.Count();
  }
  // The fetch stops at the last line even when it is an "Ignore" line: that line is fetched
  // (prologue, line callback) and does nothing; a disabled one is skipped.
  while (run.position < lines.Count() - 1 &&
         (lines.Disabled(run.position) || lines.Command(run.position) == "Ignore"))
    ++run.position;
  // Covers an empty script and a position already past the last line.
  if (run.position >= lines.Count()) return false;
  ++run.position;
  // The skipping loop stops at the last index without moving past it, so only the last line can
  // still be disabled here; false then ends the run.
  return !lines.Disabled(run.Current());
}

// Runs before every statement, so it does work only for a non-empty value that differs from the
// one last applied. A new value is normalised with a trailing delimiter, Bootstrap runs again with
// it, and the resulting variable is remembered.
void RefreshOverrideCache() {
  AnsiString value = GetVariable("OVERRIDECACHE");
  if (value.empty() || value == AppliedOverrideCache) return;
  TStringList created;
  TScriptHost& host = ScriptHost();
  if (host.ForceDirectoriesListed(IncludeTrailingPathDelimiter(value), created)) {
    SetVariableChecked("OVERRIDECACHE", IncludeTrailingPathDelimiter(value), kInjectOverride);
    Bootstrap();
    AppliedOverrideCache = GetVariable("OVERRIDECACHE");
    // The folders made for this check are removed again from last to first, so a child listed
    // after its parent goes before it.
    for (int i = created.Count() - 1; i >= 0; --i) host.RemoveDir(created.Get(i));
  } else {
    // Emptying the variable as well makes the next statement return at the first test and not
    // retry the path that failed.
    SetVariableChecked("OVERRIDECACHE", "", "Failed Cache Override");
    AppliedOverrideCache.clear();
  }
}

AnsiString ExeFileName() { return ExtractFileName(ScriptHost().ExeFile()); }

// Sets UNINSTALLLINK and ENGINECACHE in one of two ways. Modes other than 3 build both from the
// cache root and RevisionCode; mode 3 reads them back from the uninstall entry found by TITLE.
void RefreshEngineCache() {
  bool allUsers = TextToBool(GetVariable("ALLUSERS"));
  AnsiString cache = GetCacheRoot(allUsers) + RevisionCode + "\\";
  if (CacheMode != 3) {
    SetVariableChecked("UNINSTALLLINK", cache + ExeFileName(), kInitialization);
    SetVariableChecked("ENGINECACHE", cache, kInitialization);
    return;
  }
  AnsiString link, folder;
  try {
    link = ScriptHost().ReadUninstallString(GetVariable("TITLE"), allUsers);
    // Takes the quoted program out of the command: "C:\App\setup.exe" /x loses its first quote,
    // then everything from the second quote on, leaving C:\App\setup.exe and the folder C:\App\. A
    // string without quotes is kept whole.
    size_t quote = link.find('"');
    if (quote != AnsiString::npos) {
      link.erase(quote, 1);
      size_t next = link.find('"', quote);
      if (next != AnsiString::npos) link.erase(next);
    }
    folder = ExtractFilePath(link);
  } catch (...) {
    // No uninstall entry (or none readable): UNINSTALLLINK and the cache folder stay empty.
    link.clear();
    folder.clear();
  }
  SetVariableChecked("UNINSTALLLINK", link, kInitialization);
  SetVariableChecked("ENGINECACHE", folder, kInitialization);
}

// Copies script variables into the engine's globals before each fetch, so a change made by one
// statement is in force for the next. DATE, TIME, LANGUAGE and the cache variables go the other
// way and are rewritten each time.
void RefreshEngineSettings() {
  LogFilePath = GetVariable("LOGGED");
  SilentMode = TextToBool(GetVariable("SILENT"));
  CaptionTitle = GetVariable("TITLE");
  CaptionTitleOnly = GetVariable("QORVLOGO") == "TRUE";
  RefreshOverrideCache();
  SetVariableChecked("DATE", ScriptHost().DateText(), kInitialization);
  SetVariableChecked("TIME", ScriptHost().TimeText(), kInitialization);
  try {
    RefreshLanguage();
  } catch (...) {
    // A language that cannot be worked out leaves LANGUAGE empty; the run goes on.
    CurrentLanguage.clear();
  }
  SetVariableChecked("LANGUAGE", CurrentLanguage, kInitialization);
  RefreshEngineCache();
}

void StatementPrologue(TRunState& run) {
  // Derived afresh from QORV_IsCancelled before each statement, so a value the script itself puts
  // in ABORT does not last beyond the next prologue.
  SetVariableChecked("ABORT", BoolToText(TextToBool(GetVariable("QORV_IsCancelled"))),
                     "Cancel State");
  // Without a parent window there is no progress display to update, and PROGRESS is not even
  // parsed.
  if (ParentWindow == 0) return;
  AnsiString text = GetVariable("PROGRESSTEXT");
  int progress = StrToInt(GetVariable("PROGRESS"));
  // Only a change in text or number is reported. The remembered pair lives in the run state, so
  // repeated statements with the same progress cost no redraw.
  if (text != run.rememberedProgressText || progress != run.rememberedProgress) {
    run.rememberedProgressText = text;
    run.rememberedProgress = progress;
    ReportDialogProgress(text, progress, 0, 100);
    if (!SilentMode) ScriptHost().HandleOneMessage();
  }
}

bool SingleInstanceWanted() { return ExpandCompilerConstants("#SINGLEINSTANCE#") == "TRUE"; }

// True only while this process holds the marker, so FinishRun does not release one it never got.
bool g_heldSingleInstance = false;
// Carries the refusal from ExecuteScript, which returns nothing, up to RunScript.
bool g_secondInstance = false;

// Common clean-up for the normal end, a cancelled language form, a callback that stops the run and
// a runtime error. The marker is released first, before the steps that may fail.
void FinishRun() {
  if (SingleInstanceWanted() && g_heldSingleInstance) {
    ScriptHost().ReleaseSingleInstanceMarker();
    g_heldSingleInstance = false;
  }
  try {
    CloseScriptTextFile();
  } catch (...) {
    // The run is over: a text file that will not close must not stop the clean-up.
  }
  FreeAllDialogs();
  // The pointers are nulled after the delete because the next run deletes them again during its
  // reset, and AppendRunProperty tests for null.
  delete AcquiredMediaList;
  AcquiredMediaList = nullptr;
  delete RunPropertyList;
  RunPropertyList = nullptr;
  try {
    HideTrayIconIfVisible();
  } catch (...) {
    // The run is over: a tray icon that will not go must not stop the clean-up.
  }
}

AnsiString FolderOf(const AnsiString& path) {
  if (path.empty()) return AnsiString();
  AnsiString folder = ExtractFilePath(path);
  return folder;
}

// The order matters for SETUPPATH: it tests GPOPATH and then SFXPATH, so both must be set before
// it. It stores a reference such as $SFXPATH$ and not the folder, with $EXEDIR$ as the fallback.
void SetPredefinedVariables(const AnsiString& packagePath) {
  auto set = [](const char* name, const AnsiString& value) {
    SetVariableChecked(name, value, kInitialization);
  };
  TScriptHost& host = ScriptHost();
  set("QORV_TIMEOUT", "10");
  set("QORV_COMPRESS_INSTALLER_CACHE", "TRUE");
  set("QORV_DISABLE_ROLLBACK", "FALSE");
  set("QORV_DISABLE_VISTA_RESTART_MANAGER", "FALSE");
  // This name and OVERRIDECACHE keep a value that already exists; the other names set here are
  // overwritten.
  if (!VariableExists("NATIVE_ENGINE")) set("NATIVE_ENGINE", "FALSE");
  set("NATIVE_LOGGING", "");
  set("NATIVE_ROLLBACK", "TRUE");
  set("NATIVE_ERROR", "PROMPT");
  set("NATIVE_OVERWRITE", "PROMPT");
  set("NATIVE_OVERWRITE_OLDER", "FALSE");
  set("NATIVE_PROGRESS", "0");
  set("DELAYUNTIL_APPLYCHANGES", "FALSE");
  set("IISHOST", "localhost");
  if (!VariableExists("OVERRIDECACHE")) set("OVERRIDECACHE", "");
  set("QORVLOGO", "");
  set("SELECTED", "0");
  set("WINDOWHANDLE", "0");
  AnsiString exeFile = host.ExeFile();
  set("EXEFILE", exeFile);
  set("EXEDIR", FolderOf(exeFile));
  set("PROGRESSTEXT", "");
  set("PROGRESSMODE", "");
  set("ABORT", "FALSE");
  set("PROGRESS", "0");
  set("LASTERROR", "");
  set("LICENSE", "FALSE");
  set("USERNAME", host.RegisteredOwner());
  set("USERCOMPANY", host.RegisteredOrganization());
  set("COPYZEDEVEV", "");
  set("REBOOTCOMPUTER", "FALSE");
  set("RUNAPP", "TRUE");
  set("WIZARD", "NEXT");
  set("VERSION", ProductVersion);
  set("SILENT", BoolToText(SilentMode));
  set("LOGGED", LogFilePath);
  set("CMDLINE", CommandLineArgs);
  set("REBOOTNOW", "OK");
  set("SFXPATH", FolderOf(SfxPathArg));
  set("SFXFILE", ExtractFileName(SfxPathArg));
  set("GPOPATH", FolderOf(GpoPathArg));
  set("SETUPPATH", !GetVariable("GPOPATH").empty()   ? "$GPOPATH$"
                   : !GetVariable("SFXPATH").empty() ? "$SFXPATH$"
                                                     : "$EXEDIR$");
  set("COMPLETE", "TRUE");
  set("NEWLINE", "\r\n");
  set("MINIMUM", "FALSE");
  set("PERSONALIZED", "FALSE");
  set("MODIFY", "TRUE");
  set("GLASS", BoolToText(host.GlassEnabled()));
  set("REPAIR", "FALSE");
  set("REMOVE", "FALSE");
  set("ROOTDIR", RootDir);
  set("TITLE", ProductTitle);
  set("COMPANY", ArpPublisher);
  set("ADVERTISE", "FALSE");
  set("DATE", host.DateText());
  set("TIME", host.TimeText());
  set("TEMPDIR", SetupTempDir);
  set("ABORTONERROR", "TRUE");
  set("ABORTEDONERROR", "FALSE");
  set("SAVEDATA", "FALSE");
  set("SUPPORTDIR", SupportDir);
  set("MSIFILE", packagePath);
}

// False when the line has no entry (the payload carried fewer references than lines).
bool SourceRefOf(int position, AnsiString& ref) {
  // Position counts from one and the list from zero. Before the first fetch the position is 0, so
  // the index is -1 and there is no entry.
  int index = position - 1;
  if (index < 0 || index >= ScriptSourceRefs->Count()) return false;
  ref = ScriptSourceRefs->Get(index);
  return true;
}

void ReportRuntimeError(const TScriptRun& run, const AnsiString& message) {
  // A silent run shows nothing, but the caller still cleans up.
  if (SilentMode) return;
  // Stays empty when there is no entry, and the line number shown is then 0. A stored number of 41
  // is shown as 42.
  AnsiString ref;
  // An entry that exists gives its number + 1, even an empty one (0 + 1).
  int lineNumber = SourceRefOf(run.state.position, ref) ? StarredNumberPart(ref) + 1 : 0;
  AnsiString text = EngineMessageRuntimeError() + "\r\r" + "Source File: " + StarredNamePart(ref) +
                    "\r" + "Line Number: " + IntToStr(lineNumber) + "\r\r" + message;
  ScriptHost().ShowRuntimeError(GetWizardTitle(), text);
}

// The cache folder of the final save; empty (and traced when a save was due) where writing
// would hit the cache root, a drive root or the working folder.
AnsiString StateFolder() {
  AnsiString root = GetCacheRoot(IsStateFileMissing(ScriptMsiPath));
  AnsiString why;
  // Mode 3 works in the folder of the installed revision, other modes in that of the current
  // RevisionCode.
  AnsiString folder =
      SafeCacheFolder(root, CacheMode == 3 ? InstalledRevisionFolder : RevisionCode, why);
  if (folder.empty() && PersistedVariableNames.Count() > 0)
    ScriptHost().Trace("    <StateFileSkipped reason=\"" + why + "\"/>");
  return folder;
}

void SaveFinalState(const AnsiString& packagePath) {
  TScriptHost& host = ScriptHost();
  AnsiString folder = StateFolder();
  // An empty folder means StateFolder refused the location, so neither attributes nor a file may
  // be written.
  if (folder.empty()) return;
  bool compress = TextToBool(GetVariable("QORV_COMPRESS_INSTALLER_CACHE"));
  host.SetFolderHiddenAndCompressed(folder, compress);
  if (PersistedVariableNames.Count() > 0 && host.ForceDirectories(folder)) {
    // Repeated because the folder may have been created only by the call just above. The earlier
    // call also serves runs that have no variables to save.
    host.SetFolderHiddenAndCompressed(folder, compress);
    // The folder is joined without a delimiter, so it must already end in one. A package named
    // app.msi gives app.dat.
    SaveStateFile(folder + FileNameWithoutExtension(packagePath) + ".dat", false, FullStateSave);
  }
}

// Closes the process when the setup media has gone. It runs after FinishRun and does the final
// save itself, because ExitProcess keeps control from returning to RunScript, where that save is
// otherwise made.
void EndForGoneMedia(const AnsiString& packagePath) {
  TScriptHost& host = ScriptHost();
  if (!SkipFinalStateSave) SaveFinalState(packagePath);
  Trace("  </RunScript>");
  Trace("  <Free>");
  delete ScriptCommands;
  ScriptCommands = nullptr;
  delete ScriptParamKeys;
  ScriptParamKeys = nullptr;
  delete ScriptLineParameters;
  ScriptLineParameters = nullptr;
  delete PluginCommandList;
  PluginCommandList = nullptr;
  IisModuleFinalize();
  Trace("  </Free>");
  Trace("  <CachedSupportDir>");
  if (!SupportDir.empty() && host.DirectoryExists(SupportDir)) host.DeleteFolderTree(SupportDir);
  Trace("  </CachedSupportDir>");
  Trace("  <RemovableMediaPrematureEject>");
  Trace("  </RemovableMediaPrematureEject>");
  Trace("</Brambleworks>");
  host.ExitProcess(ExitCode);
}

bool IsPluginCommand(const AnsiString& command) {
  // A null list means no plug-in commands, which is also the state after the lists are freed.
  return PluginCommandList != nullptr && PluginCommandList->IndexOf(command) >= 0;
}

// Phases 7 to 13: everything the outer error handler guards. False when the run ended early
// (language form cancelled, line callback) and the closing steps must not run.
bool RunGuardedPart(TScriptRun& run, const AnsiString& packagePath) {
  Trace("    <qorv>");
  run.state.position = 0;
  DefineReservedComponent();
  SetPredefinedVariables(packagePath);

  StartMaintenanceOrPatch();

  // Skips the first character and takes the next eight: {12345678-... gives 12345678. The length
  // test keeps substr within a string that has all nine.
  if (ProductCode.size() >= 9) ScriptHost().DeleteResumeEntries(ProductCode.substr(1, 8));

  // The mode is on only around the header scan, which visits all lines, disabled ones included,
  // before the first statement runs.
  HeaderScanMode = true;
  for (int i = 0; i < run.lines.Count(); ++i) {
    AnsiString header = GetCommandHeader(run.lines, i);
    if (header.empty()) continue;
    // A header MAIN becomes the property AMAIN with the value FALSE. It is queued and also added
    // to the run's list as two entries, name first.
    QueueMsiProperty("A" + header, "FALSE");
    AppendRunProperty("A" + header);
    AppendRunProperty("FALSE");
  }
  HeaderScanMode = false;

  if (!SelectStartLanguage()) {
    // A cancelled setup, not a successful one.
    ExitCode = 1602;
    // Needed here because a false return makes ExecuteScript leave without its own closing steps.
    FinishRun();
    return false;
  }

  // Names and values alternate, and a last name without a value is ignored. This follows the
  // predefined variables, so the command line overrides them.
  for (int i = 0; i + 1 < CommandLineProperties.Count(); i += 2) {
    AnsiString name = UpperCase(CommandLineProperties.Get(i));
    const AnsiString& value = CommandLineProperties.Get(i + 1);
    if (VariableExists(name)) SetVariableChecked(name, value, kInjectOverride);
    else SetVariable(name, value, kInjectOverride);
  }

  TScriptHost& host = ScriptHost();
  run.lastPump = host.TickCount();
  TRunState& state = run.state;
  // Each turn refreshes settings, fetches, runs the prologue, asks the callback and then
  // dispatches. The refresh comes first so that it happens even for the turn that finds no further
  // line.
  while (state.position < run.lines.Count()) {
    uint32_t now = host.TickCount();
    if (now - run.lastPump > kPumpIntervalMs) {
      host.ProcessMessages();
      run.lastPump = now;
    }
    RefreshEngineSettings();
    if (!FetchNextLine(run.lines, state)) break;
    StatementPrologue(state);
    // An empty callback is allowed. It receives the one-based position, and false stops the run
    // before the statement is dispatched.
    if (run.callback && !run.callback(state.position)) {
      FinishRun();
      return false;
    }
    const int line = state.Current();
    run.currentCommand = run.lines.Command(line);
    TCommandContext context(run.lines, line, state, host);
    // Plug-ins are asked before the command table, so a plug-in command with the name of a
    // built-in one takes its place.
    if (IsPluginCommand(run.currentCommand)) {
      // Leave ends the loop but not as an early end: the function still returns true and the
      // closing steps run.
      if (RunPluginCommand(context) == TFlow::Leave) break;
      continue;
    }
    const TCommandRow* row = FindCommand(run.currentCommand);
    // An unknown command, or one whose handler is kNotBuilt, is passed over without an error.
    if (row == nullptr || row->handler == kNotBuilt) continue;
    if (row->handler(context) == TFlow::Leave) break;
  }
  return true;
}

void ExecuteScript(TStringList* commands, TStringList* paramKeys, TStringList* lineFlags,
                   TStringList* lineMedia, TScriptParameterStore* parameters,
                   const TScriptLineCallback& lineCallback, const AnsiString& packagePath) {
  TScriptHost& host = ScriptHost();
  TScriptLines lines(commands, paramKeys, lineFlags, lineMedia, parameters);
  TScriptRun run(lines, lineCallback);

  // 1. Reset.
  LoopStack.Clear();
  ScriptMsiPath = packagePath;
  Trace("    <Variables>");
  AppUserModelIdList.Clear();
  ShortcutPinList.Clear();
  SavedShortcutPinList.Clear();
  AppliedOverrideCache.clear();
  // Frees a list left by an earlier run; delete accepts null on the first one.
  delete AcquiredMediaList;
  AcquiredMediaList = new TStringList;
  SkipFinalStateSave = false;
  FullStateSave = false;
  MathGenerator = TMathGenerator();
  ClearCommitState();
  ClearSecretProperties();
  HiddenToTray = false;
  PackagePlatform = "Win32";
  delete RunPropertyList;
  RunPropertyList = new TStringList;
  RootDir = ExcludeTrailingPathDelimiter(ExtractFilePath(host.ExeFile()));
  DataMarkerName = ProductCode;
  Trace("    </Variables>");

  // 2. Compile check: a script that does not compile ends the process here.
  Trace("    <CompileScript>");
  AnsiString message;
  if (CompileScriptEntry(commands, paramKeys, lineFlags, message, parameters) != kCompileSuccess)
    host.ExitProcess(314);
  Trace("    </CompileScript>");

  // 3. Variables.
  ClearVariables();
  ClearComponents();
  // Read once, so both tick variables start out equal.
  const AnsiString tick = IntToStr(host.TickCount());
  const std::pair<const char*, AnsiString> direct[] = {
      {"QORV_thProgress", "0"},        {"QORV_thMax", "100"},
      {"QORV_thMin", "0"},             {"QORV_thProgressText", ""},
      {"QORV_thFinished", "FALSE"},    {"QORV_thCancelled", "FALSE"},
      {"QORV_IsCancelled", "FALSE"},   {"QORV_LastDelegateTick", tick},
      {"QORV_LastActiveTick", tick},
  };
  // Written straight into the store, without the checked set or a source text. This must follow
  // ClearVariables, which would wipe them.
  for (const auto& [name, value] : direct) ScriptVariables.SetValue(name, value);
  SetVariableChecked("TARGETDIR", DefaultTargetDir, "Pre-Initialization");
  SetVariableChecked("STARTMENU", ProductTitle, "Pre-Initialization");
  SetVariableChecked("ALLUSERS", BoolToText(GetDefaultAllUsers()), "Pre-Initialization");

  // 4. Product identity.
  Trace("    <BootStrap>");
  Bootstrap();
  Trace("    </BootStrap>");
  // RootDir has no trailing delimiter during the compile check and Bootstrap; from here on, and so
  // in ROOTDIR, it has one.
  RootDir = IncludeTrailingPathDelimiter(RootDir);
  run.state.ResetControlFlow();
  ParentWindow = 0;
  AdvertisedShortcutList.Clear();
  AdvertisedFileTypeList.Clear();

  // 5. Labels: name and line index, disabled lines included.
  ScriptLabels.Clear();
  for (int i = 0; i < lines.Count(); ++i) {
    if (lines.Command(i) != "Label") continue;
    // Each label takes two neighbouring entries: a label start at index 7 adds START and then 7.
    // Upper-casing makes the stored name independent of how the script wrote it.
    ScriptLabels.Add(UpperCase(lines.Param(i, 1)));
    ScriptLabels.Add(IntToStr(i));
  }

  // 6. Single instance: the marker is held open for the whole run.
  if (SingleInstanceWanted()) {
    // The name contains RevisionCode, so runs compete for the marker only when they share both the
    // temporary folder and the revision.
    SingleInstanceMarker = SetupTempDir + RevisionCode + ".zim";
    if (!host.HoldSingleInstanceMarker(SingleInstanceMarker)) {
      g_secondInstance = true;
      // Leaves before any statement runs and without FinishRun, since this process holds no marker
      // to release.
      return;
    }
    g_heldSingleInstance = true;
  }

  // 7 to 13, under the outer error handler.
  try {
    // On false, RunGuardedPart has already called FinishRun, so calling it here would repeat the
    // clean-up.
    if (!RunGuardedPart(run, packagePath)) return;
  } catch (const std::exception& e) {
    // The error goes no further than this handler: RunScript continues normally and still tidies
    // the cache and saves the state.
    ReportRuntimeError(run, e.what());
    FinishRun();
    return;
  } catch (...) {
    // Not an std::exception: still a runtime error of the script, reported and cleaned up.
    ReportRuntimeError(run, "Unknown error");
    FinishRun();
    return;
  }

  // 15. Normal end.
  Trace("    </qorv>");
  Trace("    <ExitScript>");
  FinishRun();
  Trace("    </ExitScript>");
  // Asked last, because a positive answer ends the process.
  if (host.IsSetupMediaGone(GetVariable("EXEDIR"))) EndForGoneMedia(packagePath);
}

// Removes cached sources only when the constant expands to FALSE, in any letter case, and
// CacheMode is 2. Files directly in the cache folder are left alone; only subfolders go.
void TidyCache(const AnsiString& packagePath) {
  AnsiString sources = ExpandCompilerConstants("#CACHESOURCES#");
  if (sources.empty() || UpperCase(sources) != "FALSE" || CacheMode != 2) return;
  TScriptHost& host = ScriptHost();
  AnsiString why;
  AnsiString cache = SafeCacheFolder(GetCacheRoot(IsStateFileMissing(packagePath)), RevisionCode, why);
  if (cache.empty()) {
    // The cache root, a drive root or the working folder would be emptied: refuse.
    host.Trace("    <CacheSourcesSkipped reason=\"" + why + "\"/>");
    return;
  }
  for (const AnsiString& sub : host.ListSubfolders(cache)) {
    // An empty name must be skipped: joined to the cache path it would name the cache folder
    // itself, and the whole tree would be deleted.
    if (sub.empty() || SameText(sub, "OFFLINE")) continue;
    host.DeleteFolderTree(cache + sub);
  }
}

}  // namespace

void RunScript(TStringList* commands, TStringList* paramKeys, TStringList* lineFlags,
               TStringList* lineMedia, TScriptParameterStore* parameters,
               const TScriptLineCallback& lineCallback, const std::string& packagePath) {
  // The flag is static and outlives a call, so an earlier refusal would otherwise suppress the
  // work below.
  g_secondInstance = false;
  ExecuteScript(commands, paramKeys, lineFlags, lineMedia, parameters, lineCallback, packagePath);
  // A second instance stopped at the marker must not disturb the first one's cache and state.
  if (g_secondInstance) return;
  try {
    TidyCache(packagePath);
  } catch (...) {
    // The cache is tidied at best effort: what is still in use stays for the next run.
  }
  // Runs after the tidy, and also after a cancelled or failed script. ExecuteScript clears the
  // flag at its start, so only something in this run can have set it.
  if (!SkipFinalStateSave) SaveFinalState(packagePath);
}

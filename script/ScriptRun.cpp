// RunScript / ExecuteScript: the phases of a run, the statement loop and command dispatch.
#include <memory>
#include <string>
#include <unordered_map>

#include "core/VariableManager.h"
#include "script/CompileScript.h"
#include "script/ControlFlow.h"
#include "script/ScriptDispatch.h"
#include "script/ScriptHost.h"
#include "script/ScriptModel.h"
#include "script/ScriptPending.h"
#include "script/RebootCommands.h"
#include "script/ScriptResults.h"
#include "script/ScriptState.h"
#include "script/mscriptexec.h"

const char* const kBuiltinCommandNames[] = {
    "Web Media Block", "GoTo Label", "Create Share", "Set Access Control", "Delete Share",
    "Check Process", "Terminate Process", "Check Service", "Delete Registry",
    "Is MSI Setup Installed", "Write Registry", "Create File Type", "Advertised File Type",
    "Terminate Program", "Create Folder", "Create Shortcut", "Advertised Shortcut",
    "Copy/Move Local Files", "Delete Files", "Edit INI File", "Set Environment",
    "Delete Scheduled Task", "Schedule Task", "Install Files", "Install Assembly",
    "Control Service", "Create ODBC DSN", "Install ODBC Driver", "Install Service",
    "Generate Native Images", "Run .NET Installer Class", "Register Assembly", "Set 64 Bit Mode",
    "Transform Instance", "Save Feature Selections", "Load Feature Selections", "Apply Changes",
    "Apply Patch", "Comment", "Ignore", "Get Environment", "Get IIS Site List",
    "Get IIS Site Index", "Get File Version", "Get IIS Property", "Set IIS Property",
    "Get Temporary File", "Set Variable", "Localization Variable", "Does File/Folder Exist",
    "Run Program As", "Extract 7Zip Archive", "Run Light Mode Setup", "Run Program",
    "Convert Path", "Convert Case", "Replace String", "Check Disk Space", "Delete Files Recursive",
    "Find All Files", "Extract Path", "Get INI File Settings", "Create IIS Site",
    "Create Virtual Folder", "Delete IIS Site", "Delete Virtual Folder", "Control IIS Site",
    "Read Registry", "Check Registry", "Get OS or SP Level", "Get System Settings",
    "Check File Version", "Parse String", "Read from Text File", "Write to Text File",
    "Mathematics", "Get Folder Location", "End", "Else", "Else If", "Get Component Space",
    "Get Component State", "IIS Anonymous User", "Set Component State", "Set Component Space",
    "Set Component Choice", "Set Component Visibility", "Delete Component", "Define Component",
    "If", "While", "Until", "Wend", "Repeat", "Break", "Continue", "Wizard Loop",
    "Evaluate Expression", "Register Library", "System Tray", "MessageBox", "MessageBalloon",
    "Terminate Install", "Remove Assemblies", "Terminate with Exit Code", "Reboot Computer",
    "Reboot and Resume", "Reboot and Login", "Display Dialog", "Hide Dialog",
};
const size_t kBuiltinCommandCount = sizeof kBuiltinCommandNames / sizeof kBuiltinCommandNames[0];

const char* const kCommandsWithoutHandler[] = {
    "Web Media Block", "Create Share", "Set Access Control", "Delete Share", "Check Process",
    "Terminate Process", "Check Service", "Delete Registry", "Is MSI Setup Installed",
    "Write Registry", "Create File Type", "Advertised File Type", "Terminate Program",
    "Create Folder", "Create Shortcut", "Advertised Shortcut", "Copy/Move Local Files",
    "Delete Files", "Edit INI File", "Set Environment", "Delete Scheduled Task", "Schedule Task",
    "Install Files", "Install Assembly", "Control Service", "Create ODBC DSN",
    "Install ODBC Driver", "Install Service", "Generate Native Images",
    "Run .NET Installer Class", "Register Assembly", "Set 64 Bit Mode", "Transform Instance",
    "Save Feature Selections", "Load Feature Selections", "Apply Changes", "Apply Patch",
    "Get Environment", "Get IIS Site List", "Get IIS Site Index", "Get File Version",
    "Get IIS Property", "Set IIS Property", "Get Temporary File", "Set Variable",
    "Localization Variable", "Does File/Folder Exist", "Run Program As", "Extract 7Zip Archive",
    "Run Light Mode Setup", "Run Program", "Convert Path", "Convert Case", "Replace String",
    "Check Disk Space", "Delete Files Recursive", "Find All Files", "Extract Path",
    "Get INI File Settings", "Create IIS Site", "Create Virtual Folder", "Delete IIS Site",
    "Delete Virtual Folder", "Control IIS Site", "Read Registry", "Check Registry",
    "Get OS or SP Level", "Get System Settings", "Check File Version", "Parse String",
    "Read from Text File", "Write to Text File", "Mathematics", "Get Folder Location",
    "Get Component Space", "Get Component State", "IIS Anonymous User", "Set Component State",
    "Set Component Space", "Set Component Choice", "Set Component Visibility",
    "Delete Component", "Define Component", "Evaluate Expression", "Register Library",
    "System Tray", "MessageBox", "MessageBalloon", "Remove Assemblies",
};
const size_t kCommandsWithoutHandlerCount =
    sizeof kCommandsWithoutHandler / sizeof kCommandsWithoutHandler[0];

namespace {

const char* const kInitialization = "Initialization";
const char* const kInjectOverride = "Inject Override Command Line";
constexpr uint32_t kPumpIntervalMs = 314;

enum class Flow { Next, Leave };

void Trace(const char* line) { ScriptHost().Trace(line); }

// The run state of one ExecuteScript call.
struct TScriptRun {
  TScriptRun(const TScriptLines& l, const TScriptLineCallback& cb) : lines(l), callback(cb) {}

  const TScriptLines& lines;
  const TScriptLineCallback& callback;
  AnsiString currentCommand;
  int position = 0;  // 1-based number of the line running; the next fetch reads this index
  int loopDepth = 0;
  bool skipAfterFalse = false;
  bool skipToEnd = false;
  bool endBySkip = false;
  bool elseIfToEvaluate = false;
  bool jumpedHere = false;
  bool wizardActive = false;
  int direction = 0;
  AnsiString rememberedProgressText;
  int rememberedProgress = 0;
  bool progressChanged = true;
  AnsiString lastDialog;
  AnsiString dialogToDetach;
  uint32_t lastPump = 0;

  int Current() const { return position - 1; }
  AnsiString P(int n) const { return lines.Param(Current(), n); }
  void ResetControlFlow() {
    loopDepth = 0;
    skipAfterFalse = skipToEnd = endBySkip = elseIfToEvaluate = jumpedHere = false;
    wizardActive = false;
    direction = 0;
  }
};

void PumpMessages() { ScriptHost().ProcessMessages(); }

using Handler = Flow (*)(TScriptRun&);

// ---- Control flow

Flow DoIf(TScriptRun& run) {
  ++run.loopDepth;
  if (!EvaluateCondition(run.lines, run.Current())) run.skipAfterFalse = true;
  return Flow::Next;
}

Flow DoElseIf(TScriptRun& run) {
  if (run.elseIfToEvaluate) {
    if (!EvaluateCondition(run.lines, run.Current())) run.skipAfterFalse = true;
  } else {
    run.skipToEnd = true;  // the branch that ran reached the next branch of its block
  }
  return Flow::Next;
}

Flow DoElse(TScriptRun& run) {
  run.skipToEnd = true;
  return Flow::Next;
}

Flow DoEnd(TScriptRun& run) {
  if (run.jumpedHere) run.jumpedHere = false;  // the Wizard Loop's own End
  else --run.loopDepth;
  return Flow::Next;
}

void PopLoop() { LoopStack.Delete(LoopStack.Count() - 1); }
const AnsiString& InnermostLoop() { return LoopStack.Get(LoopStack.Count() - 1); }

Flow DoWhile(TScriptRun& run) {
  if (EvaluateCondition(run.lines, run.Current())) LoopStack.Add("While");
  else run.position = ScanLoopForward(run.lines, run.Current() + 1, "Wend", PumpMessages) + 1;
  return Flow::Next;
}

Flow DoWend(TScriptRun& run) {
  run.position = ScanLoopBackward(run.lines, run.Current() - 1, "While", PumpMessages);
  PopLoop();
  return Flow::Next;
}

Flow DoRepeat(TScriptRun&) {
  LoopStack.Add("Repeat");
  return Flow::Next;
}

Flow DoUntil(TScriptRun& run) {
  bool done = EvaluateCondition(run.lines, run.Current());
  PopLoop();
  if (!done) run.position = ScanLoopBackward(run.lines, run.Current() - 1, "Repeat", PumpMessages);
  return Flow::Next;
}

Flow DoBreak(TScriptRun& run) {
  const char* target = InnermostLoop() == "While" ? "Wend" : "Until";
  run.position = ScanLoopForward(run.lines, run.Current() + 1, target, PumpMessages) + 1;
  PopLoop();
  return Flow::Next;
}

Flow DoContinue(TScriptRun& run) {
  const char* target = InnermostLoop() == "While" ? "While" : "Repeat";
  run.position = ScanLoopBackward(run.lines, run.Current() - 1, target, PumpMessages) + 1;
  return Flow::Next;
}

Flow DoGoToLabel(TScriptRun& run) {
  AnsiString name = UpperCase(run.P(1));
  // Names sit at even positions; the line numbers between them are never taken for names.
  for (int i = 0; i + 1 < ScriptLabels.Count(); i += 2) {
    if (ScriptLabels.Get(i) == name) {
      run.position = StrToInt(ScriptLabels.Get(i + 1));
      run.ResetControlFlow();
      return Flow::Next;
    }
  }
  throw EConvertError("LABEL undefined: " + run.P(1));
}

Flow DoWizardLoop(TScriptRun& run) {
  run.wizardActive = true;
  run.direction = 1;
  return Flow::Next;
}

Flow DoNothing(TScriptRun&) { return Flow::Next; }

// ---- Dialog and exit commands

Flow DoDisplayDialog(TScriptRun& run) {
  AnsiString condition = run.P(4);
  if (!condition.empty()) {
    AnsiString name = StripVariableMarks(condition);
    if (name.empty()) name = condition;
    if (TextToBool(GetVariable(name)) == TextToBool(run.P(6))) return Flow::Next;
  }
  AnsiString index = IntToStr(run.Current());
  run.lastDialog = index;
  if (!run.dialogToDetach.empty()) {
    DetachDialogHandlers(run.dialogToDetach);
    run.dialogToDetach.clear();
  }
  TScriptHost& host = ScriptHost();
  host.FreezeParentWindow(true);
  PrepareDialog(index);
  host.FreezeParentWindow(false);

  AnsiString control;
  AnsiString resultText;
  intptr_t result;
  if (run.wizardActive) {
    result = host.ShowDialog(index, true, control);
    run.dialogToDetach = index;
  } else if (!TextToBool(run.P(3))) {
    result = host.ShowDialog(index, false, control);
    // A silent run shows nothing: its answer is no window handle.
    if (SilentMode) result = 0;
    ParentWindow = static_cast<uintptr_t>(result);
    SetVariableChecked("WINDOWHANDLE", IntToStr(static_cast<int64_t>(result)), "Display Dialog");
    resultText = "NOTMODAL";
  } else {
    result = host.ShowDialog(index, true, control);
    ParentWindow = 0;
    SetVariableChecked("WINDOWHANDLE", "0", "Display Dialog");
    run.dialogToDetach = index;
  }
  if (resultText.empty()) {
    switch (result) {
      case kDialogNext: resultText = "NEXT"; break;
      case kDialogBack: resultText = "BACK"; break;
      case kDialogCancel: resultText = "CANCEL"; break;
      case kDialogOtherControl: resultText = UpperCase(control); break;
      default: break;
    }
  }
  SetPlainResult(run.P(2), resultText, "Display Dialog");
  if (run.wizardActive) {
    if (result == kDialogNext) run.direction = 1;
    else if (result == kDialogBack) run.direction = -1;
    else if (result == kDialogCancel) run.direction = 0;
  }
  return Flow::Next;
}

Flow DoHideDialog(TScriptRun& run) {
  ScriptHost().HideDialogs();
  run.dialogToDetach = run.lastDialog;
  ParentWindow = 0;
  SetVariableChecked("WINDOWHANDLE", "0", "Hide Dialog");
  return Flow::Next;
}

Flow DoTerminateInstall(TScriptRun&) { return Flow::Leave; }

Flow DoTerminateWithExitCode(TScriptRun& run) {
  int32_t code = 0;
  ExitCode = TryStrToInt(ExpandVariables(run.P(1)), code) ? code : 0;
  return Flow::Leave;
}

const std::unordered_map<std::string, Handler>& DispatchTable() {
  static const std::unordered_map<std::string, Handler> table = [] {
    std::unordered_map<std::string, Handler> t;
    for (size_t i = 0; i < kBuiltinCommandCount; ++i) t[kBuiltinCommandNames[i]] = nullptr;
    const std::pair<const char*, Handler> handlers[] = {
        {"GoTo Label", DoGoToLabel},         {"Comment", DoNothing},
        {"Ignore", DoNothing},               {"End", DoEnd},
        {"Else", DoElse},                    {"Else If", DoElseIf},
        {"If", DoIf},                        {"While", DoWhile},
        {"Until", DoUntil},                  {"Wend", DoWend},
        {"Repeat", DoRepeat},                {"Break", DoBreak},
        {"Continue", DoContinue},            {"Wizard Loop", DoWizardLoop},
        {"Terminate Install", DoTerminateInstall},
        {"Terminate with Exit Code", DoTerminateWithExitCode},
        {"Display Dialog", DoDisplayDialog},
        {"Hide Dialog", DoHideDialog},
        {"Reboot Computer", [](TScriptRun&) { RebootComputer(); return Flow::Leave; }},
        {"Reboot and Resume", [](TScriptRun&) { RebootAndResume(true); return Flow::Leave; }},
        {"Reboot and Login", [](TScriptRun&) { RebootAndResume(false); return Flow::Leave; }},
    };
    for (const auto& [name, handler] : handlers) t[name] = handler;
    return t;
  }();
  return table;
}

// ---- The statement loop

// Picks the next line to run (control-flow skipping, wizard stepping, normal fetch). False when
// the script has run out.
bool FetchNextLine(TScriptRun& run) {
  const TScriptLines& lines = run.lines;
  run.endBySkip = false;
  run.elseIfToEvaluate = false;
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
      run.position = at + 1;  // the Else branch runs; fall through to the normal fetch
    } else {
      run.elseIfToEvaluate = cmd == "Else If";
      run.endBySkip = cmd == "End";
      run.position = at + 1;
      return true;
    }
  } else if (run.wizardActive) {
    int at;
    if (run.direction == 0) {
      at = ScanNextEnd(lines, run.Current() + 1);
    } else {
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
      if (lines.Command(at) == "Wizard Loop") at = ScanNextEnd(lines, at + 1);
    }
    run.wizardActive = false;
    run.jumpedHere = true;
    run.position = at + 1;
    return at < lines.Count();
  }
  while (run.position < lines.Count() &&
         (lines.Disabled(run.position) || lines.Command(run.position) == "Ignore"))
    ++run.position;
  if (run.position >= lines.Count()) return false;
  ++run.position;
  return true;
}

void RefreshOverrideCache() {
  AnsiString value = GetVariable("OVERRIDECACHE");
  if (value.empty() || value == AppliedOverrideCache) return;
  TStringList created;
  TScriptHost& host = ScriptHost();
  if (host.ForceDirectoriesListed(IncludeTrailingPathDelimiter(value), created)) {
    SetVariableChecked("OVERRIDECACHE", IncludeTrailingPathDelimiter(value), kInjectOverride);
    Bootstrap();
    AppliedOverrideCache = GetVariable("OVERRIDECACHE");
    for (int i = created.Count() - 1; i >= 0; --i) host.RemoveDir(created.Get(i));
  } else {
    SetVariableChecked("OVERRIDECACHE", "", "Failed Cache Override");
    AppliedOverrideCache.clear();
  }
}

AnsiString ExeFileName() { return ExtractFileName(ScriptHost().ExeFile()); }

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

void StatementPrologue(TScriptRun& run) {
  SetVariableChecked("ABORT", BoolToText(TextToBool(GetVariable("QORV_IsCancelled"))),
                     "Cancel State");
  if (ParentWindow == 0) return;
  AnsiString text = GetVariable("PROGRESSTEXT");
  int progress = StrToInt(GetVariable("PROGRESS"));
  if (text != run.rememberedProgressText || progress != run.rememberedProgress) {
    run.rememberedProgressText = text;
    run.rememberedProgress = progress;
    ReportDialogProgress(text, progress, 0, 100);
    if (!SilentMode) ScriptHost().HandleOneMessage();
  }
}

bool SingleInstanceWanted() { return ExpandCompilerConstants("#SINGLEINSTANCE#") == "TRUE"; }

bool g_heldSingleInstance = false;
bool g_secondInstance = false;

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

void SetPredefinedVariables(const AnsiString& packagePath) {
  auto set = [](const char* name, const AnsiString& value) {
    SetVariableChecked(name, value, kInitialization);
  };
  TScriptHost& host = ScriptHost();
  set("QORV_TIMEOUT", "10");
  set("QORV_COMPRESS_INSTALLER_CACHE", "TRUE");
  set("QORV_DISABLE_ROLLBACK", "FALSE");
  set("QORV_DISABLE_VISTA_RESTART_MANAGER", "FALSE");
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

AnsiString SourceRefOf(int position) {
  int index = position - 1;
  if (index < 0 || index >= ScriptSourceRefs->Count()) return AnsiString();
  return ScriptSourceRefs->Get(index);
}

void ReportRuntimeError(const TScriptRun& run, const AnsiString& message) {
  if (SilentMode) return;
  AnsiString ref = SourceRefOf(run.position);
  int lineNumber = ref.empty() ? 0 : StarredNumberPart(ref) + 1;
  AnsiString text = EngineMessageRuntimeError() + "\r\r" + "Source File: " + StarredNamePart(ref) +
                    "\r" + "Line Number: " + IntToStr(lineNumber) + "\r\r" + message;
  ScriptHost().ShowRuntimeError(GetWizardTitle(), text);
}

AnsiString StateFolder() {
  AnsiString root = GetCacheRoot(IsStateFileMissing(ScriptMsiPath));
  return root + (CacheMode == 3 ? InstalledRevisionFolder : RevisionCode) + "\\";
}

void SaveFinalState(const AnsiString& packagePath) {
  TScriptHost& host = ScriptHost();
  AnsiString folder = StateFolder();
  bool compress = TextToBool(GetVariable("QORV_COMPRESS_INSTALLER_CACHE"));
  host.SetFolderHiddenAndCompressed(folder, compress);
  if (PersistedVariableNames.Count() > 0 && host.ForceDirectories(folder)) {
    host.SetFolderHiddenAndCompressed(folder, compress);
    SaveStateFile(folder + FileNameWithoutExtension(packagePath) + ".dat", false, FullStateSave);
  }
}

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
  return PluginCommandList != nullptr && PluginCommandList->IndexOf(command) >= 0;
}

// Phases 7 to 13: everything the outer error handler guards. False when the run ended early
// (language form cancelled, line callback) and the closing steps must not run.
bool RunGuardedPart(TScriptRun& run, const AnsiString& packagePath) {
  Trace("    <qorv>");
  run.position = 0;
  DefineReservedComponent();
  SetPredefinedVariables(packagePath);

  StartMaintenanceOrPatch();

  if (ProductCode.size() >= 9) ScriptHost().DeleteResumeEntries(ProductCode.substr(1, 8));

  HeaderScanMode = true;
  for (int i = 0; i < run.lines.Count(); ++i) {
    AnsiString header = GetCommandHeader(i);
    if (header.empty()) continue;
    QueuePackageProperty("A" + header, "FALSE");
    AppendRunProperty("A" + header);
    AppendRunProperty("FALSE");
  }
  HeaderScanMode = false;

  if (!SelectStartLanguage()) {
    FinishRun();
    return false;
  }

  for (int i = 0; i + 1 < CommandLineProperties.Count(); i += 2) {
    AnsiString name = UpperCase(CommandLineProperties.Get(i));
    const AnsiString& value = CommandLineProperties.Get(i + 1);
    if (VariableExists(name)) SetVariableChecked(name, value, kInjectOverride);
    else SetVariable(name, value, kInjectOverride);
  }

  TScriptHost& host = ScriptHost();
  run.lastPump = host.TickCount();
  const auto& table = DispatchTable();
  while (run.position < run.lines.Count()) {
    uint32_t now = host.TickCount();
    if (now - run.lastPump > kPumpIntervalMs) {
      host.ProcessMessages();
      run.lastPump = now;
    }
    RefreshEngineSettings();
    if (!FetchNextLine(run)) break;
    StatementPrologue(run);
    if (run.callback && !run.callback(run.position)) {
      FinishRun();
      return false;
    }
    run.currentCommand = run.lines.Command(run.Current());
    if (IsPluginCommand(run.currentCommand)) {
      RunPluginCommand(run.currentCommand, run.Current());
      continue;
    }
    auto found = table.find(run.currentCommand);
    if (found == table.end() || found->second == nullptr) continue;
    if (found->second(run) == Flow::Leave) break;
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
  delete AcquiredMediaList;
  AcquiredMediaList = new TStringList;
  SkipFinalStateSave = false;
  FullStateSave = false;
  ClearCommitState();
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
  const AnsiString tick = IntToStr(host.TickCount());
  const std::pair<const char*, AnsiString> direct[] = {
      {"QORV_thProgress", "0"},        {"QORV_thMax", "100"},
      {"QORV_thMin", "0"},             {"QORV_thProgressText", ""},
      {"QORV_thFinished", "FALSE"},    {"QORV_thCancelled", "FALSE"},
      {"QORV_IsCancelled", "FALSE"},   {"QORV_LastDelegateTick", tick},
      {"QORV_LastActiveTick", tick},
  };
  for (const auto& [name, value] : direct) ScriptVariables.SetValue(name, value);
  SetVariableChecked("TARGETDIR", DefaultTargetDir, "Pre-Initialization");
  SetVariableChecked("STARTMENU", ProductTitle, "Pre-Initialization");
  SetVariableChecked("ALLUSERS", BoolToText(GetDefaultAllUsers()), "Pre-Initialization");

  // 4. Product identity.
  Trace("    <BootStrap>");
  Bootstrap();
  Trace("    </BootStrap>");
  RootDir = IncludeTrailingPathDelimiter(RootDir);
  run.ResetControlFlow();
  ParentWindow = 0;
  AdvertisedShortcutList.Clear();
  AdvertisedFileTypeList.Clear();

  // 5. Labels: name and line index, disabled lines included.
  ScriptLabels.Clear();
  for (int i = 0; i < lines.Count(); ++i) {
    if (lines.Command(i) != "Label") continue;
    ScriptLabels.Add(UpperCase(lines.Param(i, 1)));
    ScriptLabels.Add(IntToStr(i));
  }

  // 6. Single instance: the marker is held open for the whole run.
  if (SingleInstanceWanted()) {
    SingleInstanceMarker = SetupTempDir + RevisionCode + ".zim";
    if (!host.HoldSingleInstanceMarker(SingleInstanceMarker)) {
      g_secondInstance = true;
      return;
    }
    g_heldSingleInstance = true;
  }

  // 7 to 13, under the outer error handler.
  try {
    if (!RunGuardedPart(run, packagePath)) return;
  } catch (const std::exception& e) {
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
  if (host.IsSetupMediaGone(GetVariable("EXEDIR"))) EndForGoneMedia(packagePath);
}

void TidyCache(const AnsiString& packagePath) {
  AnsiString sources = ExpandCompilerConstants("#CACHESOURCES#");
  if (sources.empty() || UpperCase(sources) != "FALSE" || CacheMode != 2) return;
  if (RevisionCode.empty()) {
    // The cache root itself would go: refuse.
    Trace("    <CacheSourcesSkipped reason=\"empty revision code\"/>");
    return;
  }
  TScriptHost& host = ScriptHost();
  AnsiString root = GetCacheRoot(IsStateFileMissing(packagePath));
  if (root.empty()) return;  // no cache root known: a relative path would hit the working folder
  AnsiString cache = root + RevisionCode + "\\";
  for (const AnsiString& sub : host.ListSubfolders(cache)) {
    if (sub.empty() || SameText(sub, "OFFLINE")) continue;
    host.DeleteFolderTree(cache + sub);
  }
}

}  // namespace

bool HasCommandHandler(const char* name) {
  auto found = DispatchTable().find(name);
  return found != DispatchTable().end() && found->second != nullptr;
}

void RunScript(TStringList* commands, TStringList* paramKeys, TStringList* lineFlags,
               TStringList* lineMedia, TScriptParameterStore* parameters,
               const TScriptLineCallback& lineCallback, const std::string& packagePath) {
  g_secondInstance = false;
  ExecuteScript(commands, paramKeys, lineFlags, lineMedia, parameters, lineCallback, packagePath);
  // A second instance stopped at the marker must not disturb the first one's cache and state.
  if (g_secondInstance) return;
  try {
    TidyCache(packagePath);
  } catch (...) {
    // The cache is tidied at best effort: what is still in use stays for the next run.
  }
  if (!SkipFinalStateSave) SaveFinalState(packagePath);
}

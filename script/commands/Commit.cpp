/*
 * Carries out the "Apply Changes" and "Apply Patch" lines: it applies the prepared setup, tells
 * the script how that ended, and then brings the cached setup and the Uninstall entry into line.
 * Each line runs one TCommitStep, whose Run finds the sources when they are still needed, applies,
 * reports and, after a successful change that is not a patch, updates the cache and the
 * registration. The work takes one of two roads: the Windows Installer package through
 * TCommitSystem, or the native engine through NativeHandover. Both leave their outcome in code_
 * and errorText_, which the later steps read, so Apply must come before them.
 */
#include "script/commands/Commit.h"

#include "backends/native/NativeEngine.h"
#include "backends/native/UndoLog.h"
#include "backends/pin/Pinning.h"
#include "core/EngineMessages.h"
#include "core/OsFunctions.h"
#include "core/SetupEntry.h"
#include "core/VariableManager.h"
#include "script/EngineCache.h"
#include "script/MediaAcquire.h"
#include "script/ScriptState.h"
#include "script/mscriptexec.h"
#include "script/commands/InstallType.h"
#include "script/commands/NativeHandover.h"

// Refilled by FindSources, replaced by DataDir for a patch, and copied into the package's run
// state by PackageState.
AnsiString SetupSourceDir;

namespace {

// Null means the platform's own system. A system set here is not owned and must outlive any step
// that uses it.
TCommitSystem* g_system = nullptr;

const char* const kUndoLogSuffixes[] = {".native.elements.log", ".native.data.log",
                                        ".native.weight.log", ".native.bitness.log"};

// Indexed by code_ + 1: -1 is "ERROR", 0 "CANCEL", 1 "COMPLETE" and 2 "REBOOT".
const char* const kResultTexts[] = {"ERROR", "CANCEL", "COMPLETE", "REBOOT"};

void Trace(const AnsiString& line) { ScriptHost().Trace(line); }

// NATIVE_LOGGING names another product's undo log (a removal driven by it).
bool ForeignLogging() {
  const AnsiString logging = GetVariable("NATIVE_LOGGING");
  return !logging.empty() && !SameText(logging, "FALSE");
}

// Windows 9x counts as a per-machine setup whatever ALLUSERS says.
bool RegistryLocalMachine() {
  return TextToBool(GetVariable("ALLUSERS")) || CacheSystem().IsWin9x();
}

AnsiString ExeName() { return ExtractFileName(ScriptHost().ExeFile()); }
AnsiString SetupBase() { return ChangeFileExt(ExeName(), ""); }
AnsiString RootFolder() { return IncludeTrailingPathDelimiter(RootDir); }

// The variable a result parameter names: its dollar signs removed, or the text as written when
// that leaves nothing.
AnsiString ResultVariableName(const AnsiString& param) {
  // "$RESULT$" gives "RESULT"; "$$" would leave nothing, so it stays "$$".
  AnsiString name;
  for (char c : param)
    if (c != '$') name += c;
  return name.empty() ? param : name;
}

void SetResultVariable(const AnsiString& param, const AnsiString& value, const AnsiString& source) {
  if (param.empty()) return;
  SetVariable(UpperCase(ResultVariableName(param)), value, source);
}

// Takes one part off the front of the text, so that successive calls read successive parts.
uint32_t VersionPart(std::string& text) {
  try {
    return static_cast<uint32_t>(TakeVersionNumber(text));
  } catch (const EConvertError&) {
    // Not a number ("v1"): this part counts 0 and the next one is still read.
    size_t dot = text.find('.');
    // Drops the unreadable part with its dot: "v1.5" leaves "5" for the next call. Without a dot
    // nothing is left.
    text.erase(0, dot == std::string::npos ? text.size() : dot + 1);
    return 0;
  }
}

TMsiRunState PackageState() {
  TMsiRunState state;
  state.SetupSourceDir = SetupSourceDir;
  state.PackagePlatform = PackagePlatform;
  state.RevisionCode = RevisionCode;
  AnsiString why;
  state.EngineCacheFolder =
      SafeCacheFolder(GetCacheRoot(TextToBool(GetVariable("ALLUSERS"))), RevisionCode, why);
  // The state holds the addresses of the run's lists, not copies, so the lists must stay alive
  // until the package run has ended.
  state.ShortcutPinList = &ShortcutPinList;
  state.SavedShortcutPinList = &SavedShortcutPinList;
  state.PinSteps = &ShellPinSteps();
  return state;
}

class TCommitStep {
 public:
  TCommitStep(TCommandContext& ctx, bool patch)
      : ctx_(ctx), sys_(CommitSystem()), patch_(patch), native_(IsNativeEngine()) {
    // The pin steps of either road read this run's lists.
    SetPinRunLists({&ShortcutPinList, &SavedShortcutPinList, &AppUserModelIdList});
    source_ = patch ? "Apply Patch Action" : "Apply Changes Action";
    // "Apply Changes" has the dialog in parameter 1, the result variable in 2 and the install and
    // remove flags in 3 and 4; a patch line names its result variable first.
    resultParam_ = patch ? ctx.Raw(1) : ctx.Raw(2);
    if (!patch) {
      install_ = TextToBool(ctx.Raw(3));
      remove_ = TextToBool(ctx.Raw(4));
    }
  }

  TFlow Run();

 private:
  bool FindSources();
  // The marker's name is appended as it is, so the folder must already end in a backslash.
  bool MarkerIn(const AnsiString& folder) { return sys_.FileExists(folder + DataMarkerName); }
  void Apply();
  void ApplyNative();
  void Report();
  void Cache(const AnsiString& cache);
  void WithdrawCache(const AnsiString& root, const AnsiString& cache);
  void Register(const AnsiString& cache);
  void RemoveForeignLog();

  TCommandContext& ctx_;
  TCommitSystem& sys_;
  bool patch_, native_;
  bool install_ = false, remove_ = false;
  AnsiString source_, resultParam_;
  // Starts as complete: a native install whose lines were applied as they ran has nothing left to
  // do in ApplyNative and reports this value.
  int code_ = 1;
  AnsiString errorText_;
};

TFlow TCommitStep::Run() {
  // Patches exist only on the Windows Installer road.
  if (native_ && patch_) {
    SetResultVariable(resultParam_, "ERROR", source_);
    return TFlow::Next;
  }
  code_ = 1;
  // Applied line by line already, the sources are not needed again.
  const bool applied = native_ && !IsDelayUntilApplyChanges();
  if (!applied) {
    if (!FindSources()) return TFlow::Next;
    if (!native_ && AcquireLineMedia(kLocalMedia)) return TFlow::Leave;
    if (!native_) {
      // The folder goes both to the package and to the run's property list, which takes the name
      // and the value as two entries in that order. This must happen before Apply reads the list.
      sys_.AddPackageProperty("MSINTEMP", SetupTempDir);
      AppendRunProperty("MSINTEMP");
      AppendRunProperty(SetupTempDir);
    }
  }
  Apply();
  Report();
  // A removal driven by another product's log ends here, so this setup's cache folder and
  // Uninstall entry stay untouched. The log's files go only after success, but the NATIVE_
  // variables are set whatever the outcome.
  if (native_ && remove_ && ForeignLogging()) {
    if (code_ == 1 || code_ == 2) RemoveForeignLog();
    SetVariable("NATIVE_ERROR", "PROMPT", "Native Foreign Log Processor");
    SetVariable("NATIVE_OVERWRITE", "PROMPT", "Compilation");
    SetVariable("NATIVE_OVERWRITE_OLDER", "FALSE", "Compilation");
    return TFlow::Next;
  }
  // A cancelled or failed run must not alter the cache or the registration, and a patch leaves
  // both alone even when it succeeds.
  if (patch_ || (code_ != 1 && code_ != 2)) return TFlow::Next;

  // Installing, advertising (neither flag) and a line with both flags fill the cache. Only a pure
  // removal withdraws it, and not when SAVEDATA is "TRUE" or a native run is modifying the setup.
  const AnsiString root = GetCacheRoot(TextToBool(GetVariable("ALLUSERS")));
  AnsiString why;
  const AnsiString cache = SafeCacheFolder(root, RevisionCode, why);
  // Never write or delete in the cache root, a drive root or a relative folder.
  if (cache.empty())
    Trace("    <EngineCacheSkipped root=\"" + root + "\" reason=\"" + why + "\"/>");
  else if (install_ || !remove_)
    Cache(cache);
  else if (GetVariable("SAVEDATA") != "TRUE" &&
           !(native_ && SameText(GetVariable("MODIFY"), "TRUE")))
    WithdrawCache(root, cache);
  // Called even with an empty cache path, because a removal still has keys to delete; for the
  // other cases Register itself returns early.
  Register(cache);
  return TFlow::Next;
}

// The setup's sources: true when the run goes on to apply; false when they were asked for and not
// found (reported as "CANCEL").
bool TCommitStep::FindSources() {
  SetupSourceDir.clear();
  try {
    const AnsiString link =
        CacheSystem().ReadUninstallString(GetVariable("TITLE"), RegistryLocalMachine());
    const AnsiString program = UnquoteProgram(link);
    if (!program.empty()) SetupSourceDir = ExtractFilePath(program);
  } catch (...) {
    // No Uninstall entry yet (a first install): no earlier sources to name.
    SetupSourceDir.clear();
  }
  // The media path argument takes precedence over the folder found through the Uninstall entry.
  if (!MediaPathArg.empty()) SetupSourceDir = IncludeTrailingPathDelimiter(MediaPathArg);
  // In cache mode 3 the marker is expected in SetupSourceDir, with DataDir as the fallback; in the
  // other modes only DataDir is tested.
  if (CacheMode == 3 && !MarkerIn(SetupSourceDir) && MarkerIn(DataDir)) SetupSourceDir = DataDir;
  const bool present = CacheMode == 3 ? MarkerIn(SetupSourceDir) : MarkerIn(DataDir);
  if (present) return true;
  // The user is asked only for a patch or an installing maintenance run, and never in cache mode
  // 2. Otherwise the run goes on without the marker, as a first install does.
  const bool ask = (TextToBool(GetVariable("MAINTENANCE")) || patch_) && CacheMode != 2 &&
                   (patch_ || install_);
  if (!ask) return true;
  bool cancelled = false, found = false;
  AnsiString folder;
  do {
    // A silent run cannot show the folder dialog, so missing sources count as a cancel.
    if (SilentMode) {
      cancelled = true;
      break;
    }
    AnsiString chosen;
    cancelled = !sys_.BrowseForFolder(EngineMessage(17), chosen);
    if (cancelled) break;
    // Either the chosen folder or its data subfolder may hold the marker: for "D:\setup" these are
    // "D:\setup\" and "D:\setup\data\". With neither, the dialog comes up again until the user
    // cancels.
    chosen = IncludeTrailingPathDelimiter(chosen);
    if (MarkerIn(chosen)) folder = chosen;
    else if (MarkerIn(chosen + "data\\")) folder = chosen + "data\\";
    found = !folder.empty();
  } while (!found);
  if (found) {
    DataDir = folder;
    SourceDataDir = DataDir;
    return true;
  }
  SetVariable("LASTERROR", EngineMessage(18), "Apply Changes Action");
  SetResultVariable(resultParam_, "CANCEL", source_);
  return false;
}

void TCommitStep::Apply() {
  const AnsiString targetDir = NormalizePath(GetVariable("TARGETDIR"));
  // The list may not exist yet; the run then has no properties to pass.
  const AnsiString properties = RunPropertyList ? RunPropertyList->CommaText() : AnsiString();
  if (patch_) {
    // Must precede PackageState, which copies SetupSourceDir into the run.
    SetupSourceDir = DataDir;
    TCommitSystem::TPackageRun run;
    run.patch = true;
    run.packagePath = ExtractFilePath(ScriptMsiPath) + SetupBaseName(ScriptMsiPath) + ".msp";
    run.targetDir = targetDir;
    run.productCode = ProductCode;
    run.properties = properties;
    run.variables = GetVariablesAsCommaText();
    run.state = PackageState();
    code_ = sys_.ApplyPackage(run, errorText_);
    return;
  }
  // The language property and the translated shortcut and ProgID names have to be in place before
  // the package is applied; the native road needs only the property here.
  if (!CurrentLanguage.empty()) {
    sys_.QueuePackageProperty("ProductLanguage", LanguageNameToLcid(CurrentLanguage));
    if (!native_) {
      sys_.RenamePackageShortcuts(ScriptMsiPath, ShortcutRenameList);
      sys_.RenamePackageProgIds(ScriptMsiPath, ProgIdRenameList);
    }
  }
  if (native_) {
    ApplyNative();
    return;
  }
  TCommitSystem::TPackageRun run;
  run.packagePath = ScriptMsiPath;
  run.dialogFile = ctx_.Raw(1).empty() ? AnsiString() : SupportDir + ctx_.Raw(1) + ".dfm";
  run.targetDir = targetDir;
  run.install = install_;
  // With neither flag the package is advertised. A pure removal leaves both install and advertise
  // false.
  run.advertise = !install_ && !remove_;
  run.productCode = ProductCode;
  run.properties = properties;
  run.variables = GetVariablesAsCommaText();
  run.state = PackageState();
  code_ = sys_.ApplyPackage(run, errorText_);
}

void TCommitStep::ApplyNative() {
  TNativeHandover& engine = NativeHandover();
  if (!(remove_ && ForeignLogging())) engine.RunCommand("UNPIN");
  // NativeResult counts only when the command ran; a false return becomes 0, "CANCEL". With both
  // flags set, a delayed install runs after the removal and its result replaces this one.
  if (remove_) code_ = engine.RunCommand("UNINSTALL") ? NativeResult : 0;
  if (install_ && IsDelayUntilApplyChanges()) code_ = RunDelayedInstall() ? NativeResult : 0;
  errorText_ = NativeErrorText;
  // The engine's own text is kept when there is one; the general message only fills the gap for
  // code 0.
  if (errorText_.empty() && code_ == 0) errorText_ = EngineMessage(19);
}

void TCommitStep::Report() {
  // Comes before the result text is chosen, so that a finished native run needing a restart
  // reports "REBOOT" instead of "COMPLETE".
  if (code_ == 1 && native_ && NativeRebootNeeded) code_ = 2;
  if (!errorText_.empty()) SetVariable("LASTERROR", errorText_, source_);
  if (resultParam_.empty()) return;
  const AnsiString name = UpperCase(ResultVariableName(resultParam_));
  if (!VariableExists(name)) SetVariable(name, "", source_);
  // Keeps the index into kResultTexts within 0 to 3. For any other code the variable exists but
  // gets no result text.
  if (code_ < -1 || code_ > 2) return;
  if (code_ == 2) SetVariable("REBOOTCOMPUTER", "TRUE", source_);
  SetVariable(name, kResultTexts[code_ + 1], source_);
}

// Only the undo log's own files go, and its folder when that leaves it empty: the folder may
// hold another product's files.
void TCommitStep::RemoveForeignLog() {
  // The variable holds a path prefix, not a folder: "C:\logs\app" stands for
  // "C:\logs\app.native.data.log" and its companions.
  const AnsiString base = GetVariable("NATIVE_LOGGING");
  for (const char* suffix : kUndoLogSuffixes) sys_.DeleteFile(base + suffix);
  const AnsiString folder = ExtractFilePath(base);
  // A drive root is kept as well: "C:\" without its backslash is "C:", two characters long.
  if (!IsAbsoluteFolder(folder) || ExcludeTrailingPathDelimiter(folder).size() <= 2) {
    Trace("    <UndoLogFolderKept folder=\"" + folder + "\"/>");
    return;
  }
  sys_.RemoveEmptyFolder(folder);
}

void TCommitStep::Cache(const AnsiString& cache) {
  const bool compress = TextToBool(GetVariable("QORV_COMPRESS_INSTALLER_CACHE"));
  if (!native_) {
    // Advertising marks the cache with an "__ad" subfolder; a later install removes that mark
    // again.
    if (!install_ && !remove_) {
      sys_.ForceDirectories(cache + "__ad");
      sys_.SetCompression(cache + "__ad", compress);
    } else {
      sys_.RemoveEmptyFolder(cache + "__ad");
    }
  }
  sys_.ForceDirectories(cache);
  sys_.SetCompression(cache, compress);
  if (CacheMode == 2) sys_.CreateEmptyFile(cache + ProductCode);
  const AnsiString base = SetupBase();
  const AnsiString root = RootFolder();
  sys_.CopyFileOver(ScriptHost().ExeFile(), cache + ExeName());
  // A new instance runs a package that received its own codes.
  sys_.CopyFileOver(!InstancePackagePath.empty() ? InstancePackagePath : root + base + ".msi",
                    cache + base + ".msi");
  sys_.CopyFileOver(root + base + ".res", cache + base + ".res");
  sys_.CopyFileOver(root + "zim.lib", cache + "zim.lib");
  sys_.CopyFileOver(root + "setup.bmp", cache + "setup.bmp");
  SaveStateFile(cache + base + ".dat", false, true);
  SaveRunPropertyFile(cache + base + ".par");
  SaveShortcutPinFile(cache + base + ".lnk", ShortcutPinList);
  if (native_) {
    NativeHandover().RunCommand("PIN");
    FlushUndoEntries(cache + ProductCode);
  }
  // Without an active language, a companion file left by an earlier run would no longer match, so
  // it is deleted.
  if (!CurrentLanguage.empty()) SaveLanguageCompanion(cache + base + ".lan", CurrentLanguage);
  else sys_.DeleteFile(cache + base + ".lan");
  FullStateSave = true;
  // Cancels the skip that WithdrawCache may have set earlier in the same run.
  SkipFinalStateSave = false;
}

void TCommitStep::WithdrawCache(const AnsiString& root, const AnsiString& cache) {
  const bool logInstalled = IsNativeLogInstalled();
  // The log is read into memory before the folder tree goes and saved again at the end; read
  // later, its files could already be deleted.
  if (logInstalled) LoadUndoLog();
  if (CacheMode == 2) sys_.DeleteFile(cache + ProductCode);
  sys_.DeleteFolderTree(cache);
  if (sys_.DirectoryExists(cache)) {
    // Files in use (the cached setup itself runs from here): move the folder aside and let the
    // next reboot remove it.
    const AnsiString r = IncludeTrailingPathDelimiter(root);
    // Looks for the first free name: "~0", then "~1" and so on, since folders moved by earlier
    // removals may still await their reboot.
    int n = 0;
    while (sys_.DirectoryExists(r + "~" + IntToStr(n))) ++n;
    const AnsiString moved = r + "~" + IntToStr(n) + "\\";
    // A folder that cannot move (the system keeps the running setup's folder in place) goes at
    // the reboot where it is.
    const AnsiString folder =
        sys_.MoveFolder(ExcludeTrailingPathDelimiter(cache), ExcludeTrailingPathDelimiter(moved))
            ? moved
            : cache;
    // The files are listed before their folder because Windows works through such deletions in
    // order and removes a folder only when it is empty.
    sys_.DeleteAtReboot(folder + ExeName());
    sys_.DeleteAtReboot(folder + "zim.lib");
    sys_.DeleteAtReboot(ExcludeTrailingPathDelimiter(folder));
  }
  SkipFinalStateSave = true;
  if (logInstalled) SaveUndoLog();
}

void TCommitStep::Register(const AnsiString& cache) {
  const bool lm = RegistryLocalMachine();
  const AnsiString title = GetVariable("TITLE");
  const AnsiString titleKey = kUninstallKey + title;
  const AnsiString identKey = kIdentCacheKey + ProductCode;
  // Only a pure removal deletes the entry. Both the per-machine and the per-user root are cleared,
  // whichever of them ALLUSERS selects now.
  if (!install_ && remove_) {
    for (bool root : {true, false}) {
      sys_.DeleteKey(root, titleKey);
      sys_.DeleteKey(root, identKey);
      // The product code's key belongs to Windows Installer on its road; on the native road
      // only this step wrote it, and a removal that left it would leave an entry naming a
      // setup that is gone.
      if (IsNativeEngine()) sys_.DeleteKey(root, kUninstallKey + ProductCode);
    }
    return;
  }
  // Without a cache folder there is no setup for the entry to name.
  if (cache.empty()) return;
  // Everything is worked out before the first write, so nothing can stop the entry half way.
  uint32_t major = 0, minor = 0;
  UninstallVersionNumbers(ProductVersion, major, minor);
  const AnsiString exe = cache + ExeName();
  AnsiString program = cache + SetupBase() + ".exe";
  // A blank in the path would split the command at the blank.
  if (program.find(' ') != AnsiString::npos) program = "\"" + program + "\"";
  if (sys_.WindowsMajorVersion() >= 5)
    sys_.WriteText(lm, kUninstallKey + ProductCode, "UninstallString", program);
  sys_.WriteText(lm, titleKey, "DisplayIcon", exe);
  sys_.WriteText(lm, titleKey, "DisplayName", title);
  // The path is quoted in every case here because arguments follow it; this command starts the
  // cached setup as a removal.
  sys_.WriteText(lm, titleKey, "UninstallString", "\"" + exe + "\" REMOVE=TRUE MODIFY=FALSE");
  sys_.WriteText(lm, titleKey, "ModifyPath", exe);
  const std::pair<const char*, const AnsiString*> arp[] = {
      {"Publisher", &ArpPublisher}, {"Contact", &ArpContact}, {"HelpLink", &ArpHelpLink},
      {"URLUpdateInfo", &ArpUrlUpdateInfo}, {"Comments", &ArpComments}};
  for (const auto& [name, value] : arp) sys_.WriteText(lm, titleKey, name, *value);
  sys_.WriteText(lm, titleKey, "DisplayVersion", ProductVersion);
  sys_.WriteDword(lm, titleKey, "VersionMajor", major);
  sys_.WriteDword(lm, titleKey, "VersionMinor", minor);
  sys_.WriteText(lm, titleKey, "InstallLocation", NormalizePath(GetVariable("TARGETDIR")));
  sys_.WriteDword(lm, identKey, "VersionMajor", major);
  sys_.WriteDword(lm, identKey, "VersionMinor", minor);
  sys_.WriteText(lm, identKey, "", cache);
  SaveInstanceFile(cache);
}

}  // namespace

int TCommitSystem::ApplyPackage(const TPackageRun& run, AnsiString& errorText) {
  return ApplyMsiPackage(run.patch, run.packagePath, run.dialogFile, run.targetDir, run.install,
                         run.advertise, run.productCode, run.properties, run.variables, errorText,
                         run.state);
}
void TCommitSystem::QueuePackageProperty(const AnsiString& name, const AnsiString& value) {
  QueueMsiProperty(name, value);
}
// The leading :: selects the free function of the same name; without it the method would call
// itself without end.
void TCommitSystem::AddPackageProperty(const AnsiString& name, const AnsiString& value) {
  ::AddPackageProperty(name, value);
}
void TCommitSystem::RenamePackageShortcuts(const AnsiString& packagePath, const TStringList& list) {
  ::RenamePackageShortcuts(packagePath, list);
}
void TCommitSystem::RenamePackageProgIds(const AnsiString& packagePath, const TStringList& list) {
  ::RenamePackageProgIds(packagePath, list);
}

void ClearCommitState() {
  SetupSourceDir.clear();
  ClearInstanceState();
}

TCommitSystem& CommitSystem() {
  // Tested on each call, so a replacement takes effect at once, but a step already under way keeps
  // the system it started with. The platform's system is created once and kept.
  if (g_system != nullptr) return *g_system;
  static TCommitSystem* platform = CreatePlatformCommitSystem();
  return *platform;
}

void SetCommitSystem(TCommitSystem* system) { g_system = system; }

#ifndef _WIN32
TCommitSystem* CreatePlatformCommitSystem() { return new TCommitSystem; }
#endif

void UninstallVersionNumbers(const AnsiString& version, uint32_t& major, uint32_t& minor) {
  // Works on a copy because VersionPart consumes the text: "v1.5.2" gives major 0, leaves "5.2",
  // and then gives minor 5.
  std::string text = version;
  major = VersionPart(text);
  minor = VersionPart(text);
}

// A fresh step for each line keeps the result and flags of one apply from reaching the next.
TFlow ApplyChangesLine(TCommandContext& ctx) { return TCommitStep(ctx, false).Run(); }
TFlow ApplyPatchLine(TCommandContext& ctx) { return TCommitStep(ctx, true).Run(); }

/*
 * Works out at the start of a run what is already installed and where its saved state lives, then
 * brings that state into the script variables and component lists. Bootstrap settles the product
 * and revision codes first, because they name the cache folder, and then chooses folders, asks for
 * the install state and loads the state file with its companions. StartMaintenanceOrPatch does a
 * similar load for the installed revision a patch belongs to. The save functions write through
 * WriteReplacing. File access and install queries go through replaceable objects, each with a
 * default when none is set.
 */
#include "script/EngineCache.h"

#include <algorithm>

#include "backends/native/UndoLog.h"
#include "core/SetupEntry.h"
#include "core/VariableManager.h"
#include "core/ComponentModel.h"
#include "script/MediaAcquire.h"
#include "script/ScriptHost.h"
#include "script/ScriptState.h"
#include "script/StateFile.h"
#include "script/mscriptexec.h"

AnsiString DefaultTargetDir;
// Set by StartMaintenanceOrPatch from the uninstall link. With cache mode 3, IsStateFileMissing
// looks in this folder instead of the one named by RevisionCode.
AnsiString InstalledRevisionFolder;
AnsiString SourceDataDir;

namespace {

const char* const kBootstrap = "Bootstrap";
const char* const kLoadComponents = "LoadComponents";

// Null in these three pointers selects the default object in the accessors below.
TCacheSystem* g_system = nullptr;
TUndoLogQuestions* g_undoLog = nullptr;
TInstallerQuestions* g_installer = nullptr;
std::vector<AnsiString> g_secretProperties;
// DataDir as the last Bootstrap set it with cache mode 2, so that a repeated Bootstrap keeps the
// setup's own media folder as SetupDataDir.
AnsiString g_cacheDataDir;

void Trace(const AnsiString& line) { ScriptHost().Trace(line); }

AnsiString LastFolderName(const AnsiString& folder) {
  return ExtractFileName(ExcludeTrailingPathDelimiter(folder));
}

// The root must end in a backslash, as nothing is inserted here: "C:\Data\", "R1" and a package
// setup.msi give "C:\Data\R1\setup.dat".
AnsiString StateFileIn(const AnsiString& root, const AnsiString& revision) {
  return root + revision + "\\" + SetupBaseName(ScriptMsiPath) + ".dat";
}

// The state file a maintenance or patch start loads.
AnsiString CachedStateFile() {
  // The per-user root is tried first; only when it has no state file does the path point to the
  // all-users root.
  return StateFileIn(GetCacheRoot(IsStateFileMissing(ScriptMsiPath)), RevisionCode);
}

// A missing file and an unreadable one both give false, which the loaders treat as nothing saved.
bool ReadAll(const AnsiString& file, std::string& bytes) {
  TCacheSystem& sys = CacheSystem();
  return sys.FileExists(file) && sys.ReadFile(file, bytes);
}

// Writes beside the target, then puts the new file in its place with one call: a failure
// leaves the old file whole and no half-written one behind.
bool WriteReplacing(const AnsiString& file, const std::string& bytes) {
  TCacheSystem& sys = CacheSystem();
  const AnsiString temp = file + ".dat";
  if (sys.WriteFile(temp, bytes) && sys.ReplaceFile(temp, file)) return true;
  sys.DeleteFile(temp);
  Trace("    <StateFileNotWritten file=\"" + file + "\"/>");
  return false;
}

// Case counts here, so "Dir" and "DIR" are two persisted names.
bool ContainsExact(const TStringList& list, const AnsiString& text) {
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == text) return true;
  return false;
}

void AddMissing(TStringList& list, const std::vector<AnsiString>& items) {
  for (const AnsiString& item : items)
    if (list.IndexOf(item) < 0) list.Add(item);
}

void Replace(TStringList& list, const std::vector<AnsiString>& items) {
  list.Clear();
  for (const AnsiString& item : items) list.Add(item);
}

// Appends what the file holds to the lists. A name that is there already (a repeated
// Bootstrap) keeps its entry, as the first entry of a name is the one every look-up finds.
void AppendComponents(const TStateFileData& d, bool skipSizes) {
  for (size_t i = 0; i < d.names.size(); ++i) {
    if (ComponentIndex(d.names[i]) >= 0) continue;
    int index = ComponentNames.Add(d.names[i]);
    while (ComponentStates.Count() <= index) ComponentStates.Add("");
    // A name the file gives no state for gets an empty one, which a later DefineComponent fills
    // with its default.
    ComponentStates.Put(index, i < d.states.size() ? d.states[i] : AnsiString());
  }
  AddMissing(HiddenComponents, d.hidden);
  AddMissing(HiddenComponentTrees, d.hiddenTrees);
  AddMissing(FixedComponents, d.fixed);
  if (skipSizes || ComponentSizes == nullptr) return;
  // Sizes come as name and size pairs; a last name without its size is dropped.
  for (size_t i = 0; i + 1 < d.sizes.size(); i += 2) {
    if (ComponentSizeIndex(d.sizes[i]) >= 0) continue;
    ComponentSizes->Add(d.sizes[i]);
    ComponentSizes->Add(d.sizes[i + 1]);
  }
}

// Updates only components that are already defined; names known only to the file are ignored, and
// so are its sizes.
void MergeComponents(const TStateFileData& d) {
  for (size_t i = 0; i < d.names.size() && i < d.states.size(); ++i) {
    for (int j = 0; j < ComponentNames.Count(); ++j) {
      if (!SameText(ComponentNames[j], d.names[i])) continue;
      while (ComponentStates.Count() <= j) ComponentStates.Add("");
      ComponentStates.Put(j, d.states[i]);
    }
  }
  // Only sections the file holds whole replace the current ones.
  if (d.sectionsRead >= 3) Replace(HiddenComponents, d.hidden);
  // Example: with 4 sections read, the hidden list and the hidden trees are replaced and the fixed
  // list stays as it is.
  if (d.sectionsRead >= 4) Replace(HiddenComponentTrees, d.hiddenTrees);
  if (d.sectionsRead >= 5) Replace(FixedComponents, d.fixed);
}

void SetBootstrap(const char* name, const AnsiString& value) {
  SetVariable(name, value, kBootstrap);
}

// Windows Installer's view: true when it reports the product installed with another package.
bool InstalledByOtherPackage() {
  TInstallerQuestions& msi = InstallerQuestions();
  return msi.ProductState(ProductCode) == 5 &&
         !SameText(msi.InstalledPackageCode(ProductCode), RevisionCode);
}

int ProductInstallState() {
  // A native log settles the answer as 5, the same value that stands for installed in the
  // installer's reply. InstalledByOtherPackage asks the installer alone, so a product known only
  // through the native log leads to maintenance, not to an upgrade.
  if (UndoLogQuestions().IsNativeLogInstalled()) return 5;
  return InstallerQuestions().ProductState(ProductCode);
}


// The state file of an earlier revision in its cache folder, and its ".lnk" when found by the
// companion rule.
void FindOldStateFile(const AnsiString& folder, AnsiString& state, AnsiString& links) {
  TCacheSystem& sys = CacheSystem();
  std::vector<AnsiString> files;
  // instance.dat holds the setup's identity, not component state, so it is no candidate.
  for (const AnsiString& name : sys.ListFiles(folder))
    if (SameText(ExtractFileExt(name), ".dat") && !SameText(name, "instance.dat"))
      files.push_back(name);
  // Sorting makes the choice independent of the order in which the folder is listed.
  std::sort(files.begin(), files.end());
  // A single candidate is taken without looking for companions. Among several, the first with
  // .exe, .res, .msi and .par beside it wins; if none has them, both results stay as passed in.
  if (files.size() == 1) {
    state = folder + files[0];
    return;
  }
  for (const AnsiString& name : files) {
    AnsiString base = folder + ChangeFileExt(name, "");
    bool companions = true;
    for (const char* ext : {".exe", ".res", ".msi", ".par"})
      companions = companions && sys.FileExists(base + ext);
    if (!companions) continue;
    state = folder + name;
    if (sys.FileExists(base + ".lnk")) links = base + ".lnk";
    return;
  }
}

AnsiString ReadUninstallLink(const AnsiString& title, bool localMachine) {
  // A failed look-up counts as no link, so the caller can go on to the machine-wide entry.
  try {
    return ScriptHost().ReadUninstallString(title, localMachine);
  } catch (...) {
    return AnsiString();
  }
}

}  // namespace

// Cuts the arguments off a quoted command: "C:\App\setup.exe" /x in quotes as shown in a registry
// entry becomes C:\App\setup.exe. Text without a quote comes back whole, arguments included.
AnsiString UnquoteProgram(AnsiString link) {
  size_t quote = link.find('"');
  if (quote == AnsiString::npos) return link;
  link.erase(quote, 1);
  size_t next = link.find('"', quote);
  if (next != AnsiString::npos) link.erase(next);
  return link;
}

bool IsAbsoluteFolder(const AnsiString& path) {
  if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') {
    // Setting bit 0x20 folds ASCII capitals to small letters, so one range test covers both cases.
    char d = static_cast<char>(path[0] | 0x20);
    return d >= 'a' && d <= 'z';
  }
  if (path.size() < 5 || path.compare(0, 2, "\\\\") != 0) return false;
  // "\\server\share\" at least.
  size_t server = path.find('\\', 2);
  return server != AnsiString::npos && server > 2 && server + 1 < path.size() &&
         path[server + 1] != '\\';
}

// ---- Seams

AnsiString TCacheSystem::ReadUninstallString(const AnsiString& title, bool localMachine) {
  return ScriptHost().ReadUninstallString(title, localMachine);
}

// The undo log answers both (the interpreter's undo context sees the engine cache's system).
bool TUndoLogQuestions::IsCompleteLog(const AnsiString& base) {
  return !base.empty() && UndoLogExists(base);
}

// The leading :: picks the global function; without it the method would call itself without end.
bool TUndoLogQuestions::IsNativeLogInstalled() { return ::IsNativeLogInstalled(); }

TCacheSystem& CacheSystem() {
  // The replacement is checked on each call, so it can be set or removed at any time. The platform
  // object is created only on the first call without one and then kept.
  if (g_system != nullptr) return *g_system;
  static TCacheSystem* platform = CreatePlatformCacheSystem();
  return *platform;
}

TUndoLogQuestions& UndoLogQuestions() {
  static TUndoLogQuestions files;
  return g_undoLog != nullptr ? *g_undoLog : files;
}

TInstallerQuestions& InstallerQuestions() {
  if (g_installer != nullptr) return *g_installer;
  static TInstallerQuestions* platform = CreatePlatformInstallerQuestions();
  return *platform;
}

// The setters store the bare pointer: the object must outlive its use here, and null brings the
// default back.
void SetCacheSystem(TCacheSystem* system) { g_system = system; }
void SetUndoLogQuestions(TUndoLogQuestions* questions) { g_undoLog = questions; }
void SetInstallerQuestions(TInstallerQuestions* questions) { g_installer = questions; }

#ifndef _WIN32
TCacheSystem* CreatePlatformCacheSystem() {
  // Off Windows, plain base class objects stand in for the platform ones.
  static TCacheSystem none;
  return &none;
}
TInstallerQuestions* CreatePlatformInstallerQuestions() {
  static TInstallerQuestions none;
  return &none;
}
#endif

// ---- Folders

AnsiString GetDefaultProgramFolder() {
  TCacheSystem& sys = CacheSystem();
  AnsiString folder;
  if (sys.IsWin9x() || sys.IsAdminElevated()) {
    folder = sys.SpecialFolder(TCacheSystem::TFolder::ProgramFiles);
  } else {
    // Without elevation the folder above Documents is used: "C:\Users\me\Documents" gives
    // "C:\Users\me\".
    folder = ExtractFileDir(ExcludeTrailingPathDelimiter(
        sys.SpecialFolder(TCacheSystem::TFolder::Documents)));
  }
  return IncludeTrailingPathDelimiter(folder);
}

bool GetDefaultAllUsers() {
  TCacheSystem& sys = CacheSystem();
  return !sys.IsWin9x() && sys.IsAdminElevated();
}

// Sources are tried in a fixed order: the OVERRIDECACHE variable, the parent of the recorded cache
// folder, then the system folders. Callers append the revision folder directly to the result.
AnsiString GetCacheRoot(bool allUsers) {
  AnsiString overrideCache = GetVariable("OVERRIDECACHE");
  if (!overrideCache.empty()) return overrideCache;
  TCacheSystem& sys = CacheSystem();
  AnsiString ident;
  // The recorded folder counts only when it belongs to this revision: "D:\Cache\R1\" with revision
  // "R1" gives the root "D:\Cache\". A folder of another revision is passed over.
  if (sys.ReadIdentCacheFolder(ProductCode, ident) && LastFolderName(ident) == RevisionCode)
    return ExtractFilePath(ExcludeTrailingPathDelimiter(ident));
  using F = TCacheSystem::TFolder;
  if (sys.IsWin9x()) return IncludeTrailingPathDelimiter(sys.SpecialFolder(F::CommonFiles));
  AnsiString folder = sys.SpecialFolder(allUsers ? F::CommonAppData : F::LocalAppData);
  // Only the per-user case falls back to roaming data; if there is still no folder, the path is
  // built beside the Desktop.
  if (folder.empty() && !allUsers) folder = sys.SpecialFolder(F::RoamingAppData);
  if (!folder.empty()) return IncludeTrailingPathDelimiter(folder);
  return ExtractFilePath(ExcludeTrailingPathDelimiter(sys.SpecialFolder(F::Desktop))) +
         "Application Data\\";
}

bool IsStateFileMissing(const AnsiString& packagePath) {
  // With cache mode 3 the state belongs to the revision already installed, whose folder differs
  // from this setup's own.
  const AnsiString& revision = CacheMode == 3 ? InstalledRevisionFolder : RevisionCode;
  return !CacheSystem().FileExists(GetCacheRoot(false) + revision + "\\" +
                                   SetupBaseName(packagePath) + ".dat");
}

AnsiString SetupBaseName(const AnsiString& packagePath) {
  return ChangeFileExt(ExtractFileName(packagePath), "");
}

// Gives an empty result and a reason in `why` when the parts do not form a folder below an
// absolute root. An empty code or "." would name the root itself, and ".." or a separator could
// lead to another folder.
AnsiString SafeCacheFolder(const AnsiString& root, const AnsiString& revision, AnsiString& why) {
  why.clear();
  if (revision.empty()) why = "empty revision code";
  else if (revision == "." || revision == ".." ||
           revision.find_first_of("\\/:") != AnsiString::npos)
    why = "revision code is not a folder name";
  else if (root.empty()) why = "empty cache root";
  else if (!IsAbsoluteFolder(root)) why = "relative cache root";
  if (!why.empty()) return AnsiString();
  return IncludeTrailingPathDelimiter(root) + revision + "\\";
}

// ---- State file

void LoadStateFile(const AnsiString& file, bool merge, bool skipSizes) {
  std::string bytes;
  // Without a file nothing is touched, so defaults set before the call stay in force.
  if (!ReadAll(file, bytes)) return;
  const TStateFileData d = ReadStateFile(bytes);
  // Merging changes the states of components already defined, while appending adds the missing
  // ones; skipSizes matters only when appending.
  if (merge) MergeComponents(d);
  else AppendComponents(d, skipSizes);
  const char* const head[] = {"TARGETDIR", "ALLUSERS", "STARTMENU"};
  const AnsiString* values[] = {&d.targetDir, &d.allUsers, &d.startMenu};
  // A file cut short sets only the lines it has: with one head line read, TARGETDIR changes while
  // ALLUSERS and STARTMENU keep their values.
  for (int i = 0; i < 3 && i < d.headLinesRead; ++i) SetVariable(head[i], *values[i], kLoadComponents);
  for (const auto& [name, value] : d.persisted) {
    if (name.empty()) continue;
    SetVariable(name, value, kLoadComponents);
    // Registering the name makes the next SaveStateFile write this variable again.
    if (!ContainsExact(PersistedVariableNames, name)) PersistedVariableNames.Add(name);
  }
  if (!d.hasPlatform) return;
  PackagePlatform = d.platform;
  // SaveStateFile puts OVERRIDECACHE in the trailer, so loading it can change the root that later
  // GetCacheRoot calls return.
  for (const auto& [name, value] : d.trailer) SetVariable(name, value, kLoadComponents);
}

bool SaveStateFile(const AnsiString& file, bool emptyCacheLine, bool full) {
  TTextPairs persisted;
  for (int i = 0; i < PersistedVariableNames.Count(); ++i)
    persisted.emplace_back(PersistedVariableNames[i], GetVariable(PersistedVariableNames[i]));
  const TTextPairs trailer = {{"OVERRIDECACHE", GetVariable("OVERRIDECACHE")},
                              {"NATIVE_ENGINE", GetVariable("NATIVE_ENGINE")}};
  std::string bytes;
  // A full save builds the file from the current lists and variables. Otherwise the existing file
  // is the base, and only the persisted variables, the platform and the trailer are handed over as
  // new.
  if (full) {
    TStateFileData d;
    d.names = ComponentNames.ToVector();
    d.states = ComponentStates.ToVector();
    // Names and states are matched by index, so the states are brought to the same length; missing
    // ones become empty.
    d.states.resize(d.names.size());
    d.hidden = HiddenComponents.ToVector();
    d.hiddenTrees = HiddenComponentTrees.ToVector();
    d.fixed = FixedComponents.ToVector();
    if (ComponentSizes != nullptr) d.sizes = ComponentSizes->ToVector();
    d.targetDir = GetVariable("TARGETDIR");
    d.allUsers = GetVariable("ALLUSERS");
    d.startMenu = GetVariable("STARTMENU");
    d.cacheLine = emptyCacheLine ? AnsiString() : CacheSystem().ShortPath(DataDir);
    d.persisted = persisted;
    d.platform = PackagePlatform;
    d.trailer = trailer;
    bytes = WriteStateFile(d);
  } else {
    std::string old;
    // An update needs an earlier file; without one the save fails instead of creating a partial
    // file.
    if (!ReadAll(file, old)) return false;
    if (!UpdateStateFile(old, persisted, PackagePlatform, trailer, bytes)) {
      Trace("    <StateFileNotUpdated reason=\"saved sections incomplete\"/>");
      return false;
    }
  }
  return WriteReplacing(file, bytes);
}

// ---- Companions

void LoadShortcutPinFile(const AnsiString& file, TStringList& list) {
  std::string bytes;
  if (!ReadAll(file, bytes)) return;
  // The saved pins replace the whole list, unlike run properties, which are added to those
  // present.
  Replace(list, ReadEntryFile(bytes));
}

void LoadRunPropertyFile(const AnsiString& file) {
  std::string bytes;
  if (!ReadAll(file, bytes)) return;
  if (RunPropertyList == nullptr) RunPropertyList = new TStringList;
  std::vector<AnsiString> entries = ReadEntryFile(bytes);
  for (size_t i = 0; i + 1 < entries.size(); i += 2) {
    bool queued = false;
    // Only even positions hold names, so a value that happens to equal a name is not taken for
    // one. A property already queued keeps its value over the saved one.
    for (int j = 0; j + 1 < RunPropertyList->Count() && !queued; j += 2)
      queued = (*RunPropertyList)[j] == entries[i];
    if (queued) continue;
    RunPropertyList->Add(entries[i]);
    RunPropertyList->Add(entries[i + 1]);
  }
}

bool SaveRunPropertyFile(const AnsiString& file) {
  std::vector<AnsiString> entries;
  // With no list at all, a file without entries is still written, replacing an older one.
  if (RunPropertyList != nullptr) entries = RunPropertyList->ToVector();
  return WriteReplacing(file, WriteRunPropertyFile(entries, g_secretProperties));
}

bool SaveShortcutPinFile(const AnsiString& file, const TStringList& list) {
  return WriteReplacing(file, WriteEntryFile(list.ToVector()));
}

bool SaveLanguageCompanion(const AnsiString& file, const AnsiString& language) {
  return WriteReplacing(file, WriteLanguageFile(language));
}

AnsiString LoadLanguageCompanion(const AnsiString& file) {
  std::string bytes;
  // An empty result means that the file is missing or cannot be read, or that it holds no
  // language.
  return ReadAll(file, bytes) ? ReadLanguageFile(bytes) : AnsiString();
}

// Bootstrap looks for this file beside the executable; finding it there is what marks a setup as
// running from the cache.
bool SaveInstanceFile(const AnsiString& folder) {
  return WriteReplacing(IncludeTrailingPathDelimiter(folder) + "instance.dat",
                        WriteInstanceFile({ProductCode, RevisionCode, GetVariable("TITLE")}));
}

void MarkSecretProperty(const AnsiString& name) {
  if (std::find(g_secretProperties.begin(), g_secretProperties.end(), name) ==
      g_secretProperties.end())
    g_secretProperties.push_back(name);
}

void ClearSecretProperties() { g_secretProperties.clear(); }

// ---- Bootstrap

void Bootstrap() {
  TCacheSystem& sys = CacheSystem();
  // 1. Identity: a cached setup carries its own beside the executable. An empty line changes
  // nothing (a short file must not empty the revision code that names the cache folder).
  const AnsiString instanceFile = ExtractFilePath(ScriptHost().ExeFile()) + "instance.dat";
  // The file's presence alone decides this, even if reading it then fails; NEWINSTANCE at the end
  // depends on it.
  const bool cachedSetup = sys.FileExists(instanceFile);
  std::string bytes;
  if (cachedSetup && sys.ReadFile(instanceFile, bytes)) {
    TInstanceData id = ReadInstanceFile(bytes);
    if (!id.productCode.empty()) ProductCode = id.productCode;
    if (!id.revisionCode.empty()) RevisionCode = id.revisionCode;
    if (!id.title.empty()) ProductTitle = id.title;
  }
  SetBootstrap("PRODUCTCODE", ProductCode);
  SetBootstrap("REVISIONCODE", RevisionCode);

  // 2, 3. Default folder and the engine cache.
  DefaultTargetDir = GetDefaultProgramFolder() + ProductTitle + "\\";
  const AnsiString root = GetCacheRoot(GetDefaultAllUsers());
  const AnsiString cache = root + RevisionCode + "\\";
  SetBootstrap("UNINSTALLLINK", cache + ExtractFileName(ScriptHost().ExeFile()));
  SetBootstrap("ENGINECACHE", cache);

  // 4. Media: with cache mode 2 they live in the engine cache.
  SourceDataDir = DataDir;
  if (CacheMode == 2) {
    // On a repeated run DataDir already is the cache folder. Example: the first run turns "D:\"
    // into SetupDataDir and moves DataDir to the cache; the second finds DataDir equal to
    // g_cacheDataDir and leaves "D:\" in place.
    if (DataDir != g_cacheDataDir) SetupDataDir = DataDir;
    MediaSourceDir = SetupDataDir;
    DataDir = cache;
    g_cacheDataDir = DataDir;
    SourceDataDir = DataDir;
  }
  SetBootstrap("DATADIR", DataDir);

  // 5, 6. Installed, upgrade or maintenance.
  int installState = 0;
  try {
    // A failing query counts as not installed, so the run goes on as a first installation.
    installState = ProductInstallState();
  } catch (...) {
    installState = 0;
  }
  bool needsUpgrade = false;
  try {
    needsUpgrade = installState == 5 && InstalledByOtherPackage();
  } catch (...) {
    // If only the package query fails, the product still counts as installed, and the run becomes
    // maintenance.
    needsUpgrade = false;
  }
  SetBootstrap("NEEDSUPGRADE", BoolToText(needsUpgrade));
  // An installed product gives either upgrade or maintenance, never both; with neither, the run is
  // a first installation.
  const bool maintenance = !needsUpgrade && installState == 5;
  const bool loadOldData =
      needsUpgrade && ExpandCompilerConstants("#LOADOLDDATA#") == "TRUE";
  SetBootstrap("MAINTENANCE", BoolToText(maintenance));

  // 7, 8. This revision's saved state.
  InstalledSize = 0;
  // The path must be built after the identity is read and before the load, which may change
  // OVERRIDECACHE and with it the cache root.
  const AnsiString stateFile = CachedStateFile();
  if (maintenance) {
    LoadStateFile(stateFile, false, false);
    // The sum reads the component lists, so it has to follow the load that fills them.
    InstalledSize = SelectedComponentsSize();
    const AnsiString base = ChangeFileExt(stateFile, "");
    LoadShortcutPinFile(base + ".lnk", SavedShortcutPinList);
    LoadRunPropertyFile(base + ".par");
  } else {
    // Leftovers of an earlier run go first. The defaults are then set before the load, so that a
    // state file of this revision, if there is one, overrides them.
    ClearComponents();
    DefineReservedComponent();
    if (RunPropertyList != nullptr) RunPropertyList->Clear();
    SetBootstrap("TARGETDIR", DefaultTargetDir);
    SetBootstrap("STARTMENU", ProductTitle);
    SetBootstrap("ALLUSERS", BoolToText(GetDefaultAllUsers()));
    LoadStateFile(stateFile, false, false);
  }

  // 9. An earlier installation named by the identity-cache key.
  AnsiString oldFolder;
  if (!sys.ReadIdentCacheFolder(ProductCode, oldFolder)) oldFolder.clear();
  // Cleared first, so that a repeated run does not keep a log path from before.
  SetBootstrap("NATIVE_OLDLOG", "");
  if (!oldFolder.empty()) {
    oldFolder = IncludeTrailingPathDelimiter(oldFolder);
    // The old log counts only when it is complete and lies in the folder of another revision; this
    // revision's own log is not an upgrade source.
    if (UndoLogQuestions().IsCompleteLog(oldFolder + ProductCode) &&
        LastFolderName(oldFolder) != RevisionCode)
      SetBootstrap("NATIVE_OLDLOG", oldFolder + ProductCode);
    if (sys.DirectoryExists(oldFolder)) {
      AnsiString oldState, oldLinks;
      FindOldStateFile(oldFolder, oldState, oldLinks);
      if (loadOldData && !oldState.empty()) {
        // Names already listed keep their current state, as this load appends. The old revision's
        // sizes are skipped so that they do not mix with those of the new payload.
        LoadStateFile(oldState, false, true);
        if (!oldLinks.empty()) LoadShortcutPinFile(oldLinks, SavedShortcutPinList);
      }
    }
  }

  // 10, 11.
  SetBootstrap("RECOMMENDEDUPGRADE", BoolToText(!GetVariable("NATIVE_OLDLOG").empty()));
  SetVariable("NEWINSTANCE", "FALSE", "Initialization");
  // The setup was started from outside the cache although the product is already installed.
  if (!cachedSetup && (maintenance || needsUpgrade))
    SetVariable("NEWINSTANCE", "TRUE", "Initialization");
}

void StartMaintenanceOrPatch() {
  TCacheSystem& sys = CacheSystem();
  const AnsiString patch =
      ExtractFilePath(ScriptMsiPath) + SetupBaseName(ScriptMsiPath) + ".msp";
  // The patch must lie beside the package under the same base name, as setup.msp for setup.msi;
  // without it nothing changes.
  if (!sys.FileExists(patch)) return;
  // The path functions read the global RevisionCode, so it is swapped for the installed revision
  // during the load and put back at the end.
  const std::string savedRevision = RevisionCode;
  RevisionCode.clear();
  const AnsiString title = GetVariable("TITLE");
  // The per-user entry is asked first, the machine-wide one only when that gives nothing.
  AnsiString link = ReadUninstallLink(title, false);
  if (link.empty()) link = ReadUninstallLink(title, true);
  link = UnquoteProgram(link);
  if (!link.empty()) {
    // The installed revision is the folder that holds the uninstall program:
    // "C:\Data\R1\setup.exe" gives "R1".
    RevisionCode = LastFolderName(ExtractFilePath(link));
    InstalledRevisionFolder = RevisionCode;
  }
  // Without the installed revision the path would name the cache root itself.
  if (!RevisionCode.empty()) {
    const AnsiString stateFile = CachedStateFile();
    LoadStateFile(stateFile, false, false);
    InstalledSize += SelectedComponentsSize();
    const AnsiString base = ChangeFileExt(stateFile, "");
    LoadShortcutPinFile(base + ".lnk", SavedShortcutPinList);
    LoadRunPropertyFile(base + ".par");
  }
  // From here on, paths again name this setup's own revision; the installed one stays available in
  // InstalledRevisionFolder.
  RevisionCode = savedRevision;
}

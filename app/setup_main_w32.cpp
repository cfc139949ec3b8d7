// Entry of setup.exe: prepares one run (shell values, paths, engine messages, command line,
// support folder, start-up windows, payload, resource archive, package copies, dialog pre-load),
// hands the compiled script to the interpreter, cleans up and ends with the exit code.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/StartupRules.h"
#include "app/uSetupInit_w32.h"
#include "app/uSetupSplash_w32.h"
#include "backends/msi/MsiApi_w32.h"
#include "backends/native/NativeEngine.h"
#include "base/Classes.h"
#include "base/Forms_w32.h"
#include "base/SysUtils.h"
#include "core/EngineMessages.h"
#include "core/FileUtils.h"
#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/SetupEntry.h"
#include "core/SetupPayload.h"
#include "core/SetupPayload_w32.h"
#include "core/SevenZipWrap_w32.h"
#include "core/TraceLog.h"
#include "core/VariableManager.h"
#include "dialogs/uDlgAPI_w32.h"
#include "script/mscriptexec.h"

OSVERSIONINFOEXA WindowsVersionInfo;

// zim.lib must be bound at load time: the language file lies behind its image end, and the
// module is found by its handle. A reference to one export keeps the import in the stub (only
// its address is taken here; the library's import names are undecorated).
decltype(&GetLastArchiveError) volatile KeepArchiveLibraryBound = GetLastArchiveError;

namespace {

std::unique_ptr<TSetupSplash> SetupSplashForm;
std::unique_ptr<TSetupInit> SetupInitForm;

// Any exception that no handler of the engine catches ends the run silently with 217.
[[noreturn]] void EndUnhandled() { ExitProcess(217); }
LONG WINAPI UnhandledFilter(EXCEPTION_POINTERS*) { EndUnhandled(); }

// Windows Installer's library is slow to load (with its dependencies, the longest single step
// of an empty run), and Bootstrap asks it for the product state in nearly every run. It loads
// on a thread of its own while the start-up copies the payload and extracts the resources; the
// first use of its table waits for the load (a function-local static). An exit meanwhile is
// safe: ExitProcess takes the loader lock before it ends the other threads.
// The load holds the loader lock throughout, and every module query (a module's file name or
// handle) waits for that lock: the thread starts after the start-up's last such query.
DWORD WINAPI WarmUpInstaller(LPVOID) {
  SystemMsiApi();
  return 0;
}

void StartInstallerWarmUp() {
  if (HANDLE thread = CreateThread(nullptr, 0, WarmUpInstaller, nullptr, 0, nullptr))
    CloseHandle(thread);
}

// The start-up's failure exits end the run at once: no clean-up, the support folder stays.
[[noreturn]] void EndStartup(int code) {
  ExitCode = code;
  ExitProcess(static_cast<UINT>(code));
}

void ErrorBox(HWND owner, const std::string& text) {
  MessageBoxA(owner, text.c_str(), GetWizardTitle().c_str(), MB_OK | MB_ICONERROR);
}

HWND BoxOwner() { return SetupInitForm ? SetupInitForm->Handle() : nullptr; }

std::string Unique(const std::string& stem, const std::string& ext) {
  // Two setups may start at once; the process id keeps their temporary copies apart.
  return StartupTempDir + stem + "." + std::to_string(GetCurrentProcessId()) + ext;
}

TStringList* ToList(const TPayloadList& items) {
  auto* list = new TStringList;
  for (const auto& s : items) list->Add(s);
  return list;
}

void AppendTo(TStringList*& list, const TPayloadList& items) {
  if (!list) list = new TStringList;
  for (const auto& s : items) list->Add(s);
}

// Step 1: shell compatibility values; every failure is ignored.
void WriteShellCompatibilityValues(const std::string& exePath) {
  WindowsVersionInfo = SystemVersionInfo().Info;
  DWORD major = WindowsVersionInfo.dwMajorVersion, minor = WindowsVersionInfo.dwMinorVersion;
  HKEY key = nullptr;
  if (major > 6 || (major == 6 && minor != 0)) {
    std::string sub = "Applications\\" + exePath.substr(exePath.find_last_of('\\') + 1);
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, sub.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
      RegSetValueExA(key, "IsHostApp", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
      RegCloseKey(key);
    }
  } else if (major == 6 && minor == 0) {
    const char sub[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, sub, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
      DWORD value = 32;
      RegSetValueExA(key, exePath.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
      RegCloseKey(key);
    }
  }
}

// Step 3: the language data behind zim.lib's image end.
void LoadEngineLanguage() {
  HMODULE zim = GetModuleHandleA((ExeDir + "zim.lib").c_str());
  if (!zim) zim = GetModuleHandleA("zim.lib");
  if (!zim) return;
  const std::string lang = Unique("lang", ".loc");
  char zimPath[MAX_PATH + 1] = {};
  GetModuleFileNameSafe(zim, zimPath, sizeof zimPath);
  if (CopyModuleOverlay(zimPath, lang, zim, 0)) {
    LoadLanguageFile(lang);
    DeleteFileA(lang.c_str());
  }
}

// Step 5: the first free "zimN"; created atomically so that two runs never share one.
void CreateSupportDir() {
  for (int n = 1; n < 100000; ++n) {
    std::string dir = StartupTempDir + "zim" + std::to_string(n);
    SupportDir = dir + "\\";
    if (CreateDirectoryA(dir.c_str(), nullptr)) return;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return;
  }
}

// Step 6.
void ShowStartupWindows(bool silent, bool update) {
  if (silent || update) return;
  SetupSplashForm = std::make_unique<TSetupSplash>();
  SetupInitForm = std::make_unique<TSetupInit>();
  const std::string bmp = ExeDir + "setup.bmp";
  if (FileExistsAnsi(bmp) && SetupSplashForm->LoadPicture(bmp)) {
    SetupSplashForm->CenterOnScreen();
    SetupSplashForm->Show();
    SetupSplashForm->Repaint();
    TWindowPlace p = PlaceBelowSplash(SetupSplashForm->Left(), SetupSplashForm->Top(), SetupSplashForm->Width(),
                                      SetupSplashForm->Height(), GetSystemMetrics(SM_CXSCREEN),
                                      GetSystemMetrics(SM_CYSCREEN), SetupInitForm->Width(), SetupInitForm->Height());
    SetupInitForm->SetPosition(p.Left, p.Top);
  } else {
    SetupInitForm->CenterOnScreen();
  }
  SetupInitForm->Show();
  SetupInitForm->Repaint();
}

// Step 7: the payload behind this executable's image end.
TSetupPayload ReadPayload(const std::string& exePath, bool silent) {
  WriteTraceLine("    <StubSize>");
  uint32_t offset = GetImageEndOffset(GetModuleHandleA(nullptr));
  int64_t size = PayloadFileSize(exePath);
  // A file that ends at (or, cut short in a download, before) its image end carries no payload.
  if (offset == 0 || size <= static_cast<int64_t>(offset)) {
    if (!silent) ErrorBox(BoxOwner(), "For internal use only");
    EndStartup(13);
  }
  WriteTraceLine("    </StubSize>");
  WriteTraceLine("    <StubData>");
  const std::string copy = Unique("zim", ".tmp");
  if (!CopyFileOverlay(exePath, copy, offset)) throw Exception("Cannot copy the setup data to " + copy);
  WriteTraceLine("    </StubData>");
  WriteTraceLine("    <GlobalLists>");
  TSetupPayload payload;
  try {
    ReadSetupPayloadFile(copy, payload);
  } catch (...) {
    // The temporary copy goes whatever failed; the error goes on to the caller.
    DeleteFileA(copy.c_str());
    throw;
  }
  DeleteFileA(copy.c_str());
  WriteTraceLine("    </GlobalLists>");
  return payload;
}

// The payload's items go to the interpreter's globals.
void PublishPayload(const TSetupPayload& p) {
  ScriptCommands = ToList(p.ScriptCommands);
  ScriptParamKeys = ToList(p.ScriptParamKeys);
  ScriptParamList = ToList(p.ScriptParamList);
  ScriptLineFlags = ToList(p.ScriptLineFlags);
  ScriptLineMedia = ToList(p.ScriptLineMedia);
  PluginCommandList = ToList(p.PluginCommandList);
  ProductCode = p.ProductCode;
  ProductTitle = p.ProductTitle;
  OriginalTitle = p.ProductTitle;
  ArpPublisher = p.ArpPublisher;
  ArpContact = p.ArpContact;
  ArpHelpLink = p.ArpHelpLink;
  ArpUrlUpdateInfo = p.ArpUrlUpdateInfo;
  ArpComments = p.ArpComments;
  ProductVersion = p.ProductVersion;
  AppendTo(MediaSecrets, p.MediaSecrets);
  CacheMode = p.CacheMode;
  AppendTo(ComponentSizes, p.ComponentSizes);
  RevisionCode = p.RevisionCode;
  AppendTo(MediaFileMap, p.MediaFileMap);
  AskSetupLanguage = p.AskSetupLanguage;
  DefaultLanguage = p.DefaultLanguage;
  AppendTo(CommandHeaders, p.CommandHeaders);
  AppendTo(CompilerConstants, p.CompilerConstants);
  MediaCodePage = p.MediaCodePage;
  AppendTo(ScriptSourceRefs, p.ScriptSourceRefs);
  NativeProgressTotal = p.NativeProgressTotal;
  AppendTo(InstallFileTable, p.InstallFileTable);
  NativeInstallFileTable = p.InstallFileTable;
  // The parameter store takes its own copy: the entry frees ScriptParamList itself.
  ScriptLineParameters = new TScriptParameterStore;
  ScriptLineParameters->Add(ToList(p.ScriptParamList));
}

// Step 8: the resource archive, extracted whole into the support folder.
void ExtractResources(bool silent) {
  WriteTraceLine("    <ExtractArchive>");
  if (!FileExistsAnsi(ResourceArchivePath)) {
    if (!silent) ErrorBox(BoxOwner(), EngineMessage(2));
    EndStartup(14);
  }
  std::string errorText;
  if (!ExtractArchiveFiles(ResourceArchivePath, "", SupportDir, true, true, errorText)) {
    if (!silent) ErrorBox(BoxOwner(), EngineMessage(3));
    EndStartup(15);
  }
  WriteTraceLine("    </ExtractArchive>");
  if (SetupInitForm && SetupInitForm->HasAeroPngImage()) {
    SetupInitForm->ReloadLogo();
    SetupInitForm->Repaint();
  }
}

// Step 9.
void CopyPackages() {
  WriteTraceLine("    <ResourcePath>");
  for (const char* ext : {".msi", ".msp"}) {
    std::string src = ExeDir + ExeBaseName + ext, dst = SupportDir + ExeBaseName + ext;
    if (FileExistsAnsi(src) && CopyFileA(src.c_str(), dst.c_str(), FALSE))
      SetFileAttributesA(dst.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  WriteTraceLine("    </ResourcePath>");
  DataDir = ExeDir + "data\\";
  SetupDataDir = DataDir;
}

// Step 10.
void PreloadDialogs(const TSetupPayload& p) {
  WriteTraceLine("    <Dialogs>");
  PreloadDialogCount = CountPreloadDialogs(p.ScriptCommands, p.ScriptLineFlags);
  if (SetupInitForm) {
    SetupInitForm->SetProgressRange(0, PreloadDialogCount);
    SetupInitForm->SetProgressPosition(1);
    SetupInitForm->Repaint();
  }
  InitDialogs(SupportDir);
  for (size_t i = 0; i < p.ScriptCommands.size(); ++i) {
    if (!IsPreloadDialogLine(p.ScriptCommands, p.ScriptLineFlags, i)) continue;
    std::string name = GetLineParameter(ScriptLineParameters, p.ScriptParamKeys.at(i), 1);
    LoadDialog(std::to_string(i), SupportDir + name + ".dfm");
    if (SetupInitForm) {
      SetupInitForm->SetProgressPosition(SetupInitForm->ProgressPosition() + 1);
      SetupInitForm->Repaint();
      if (SetupSplashForm && SetupSplashForm->Visible()) SetupSplashForm->Repaint();
    }
  }
  WriteTraceLine("    </Dialogs>");
  if (SetupInitForm) {
    SetupInitForm->Hide();
    SetupInitForm.reset();
  }
  if (SetupSplashForm && SetupSplashForm->Visible()) SetupSplashForm->Hide();
  SetupSplashForm.reset();
  WriteTraceLine("  </SetupSplash>");
}

// Step 11. The interpreter of this build only declares its entry; a script with lines cannot
// run, and the run must not look as if it had. An empty script has nothing to run.
void RunTheScript() {
  WriteTraceLine("  <RunScript>");
  RunScript(ScriptCommands, ScriptParamKeys, ScriptLineFlags, ScriptLineMedia,
            ScriptLineParameters, nullptr, SupportDir + ExeBaseName + ".msi");
  WriteTraceLine("  </RunScript>");
  WriteTraceLine("  <Free>");
  delete ScriptLineParameters;
  ScriptLineParameters = nullptr;
  for (TStringList** list : {&ScriptCommands, &ScriptParamKeys, &ScriptParamList, &ScriptLineFlags,
                             &ScriptLineMedia, &PluginCommandList}) {
    delete *list;
    *list = nullptr;
  }
  WriteTraceLine("  </Free>");
}

// Step 12.
void RemoveSupportDir() {
  WriteTraceLine("  <CachedSupportDir>");
  if (!SupportDir.empty() && FolderExistsAnsi(SupportDir)) DeleteFolderTree(SupportDir);
  WriteTraceLine("  </CachedSupportDir>");
  WriteTraceLine("</Brambleworks>");
}

int Run() {
  const std::string exePath = ParamStrSafe(0);
  WriteShellCompatibilityValues(exePath);

  SupportDir.clear();
  ExeDir = exePath.substr(0, exePath.find_last_of('\\') + 1);
  ExeBaseName = FileNameWithoutExtension(exePath);
  char temp[MAX_PATH + 1] = {};
  GetTempPathA(MAX_PATH, temp);
  StartupTempDir = EnsureTrailingBackslash(temp);
  SetupTempDir = StartupTempDir;
  ForceDirectoriesAnsi(StartupTempDir);

  LoadEngineLanguage();
  StartInstallerWarmUp();
  ResourceArchivePath = ExeDir + ExeBaseName + ".res";

  TCommandLine cl = ParseCommandLine(GetCommandLineA());
  CommandLineArgs = cl.Args;
  SilentMode = cl.Silent;
  GpoPathArg = cl.GpoPath;
  SfxPathArg = cl.SfxPath;
  LogFilePath = cl.LogPath;
  MediaPathArg = cl.MediaPath;
  for (const auto& s : cl.Properties) CommandLineProperties.Add(s);

  WriteTraceLine("<Brambleworks>");
  WriteTraceLine("    <SupportDir>");
  CreateSupportDir();
  WriteTraceLine("    </SupportDir>");
  WriteTraceLine("  <SetupSplash>");
  ShowStartupWindows(SilentMode, cl.Update);

  try {
    TSetupPayload payload = ReadPayload(exePath, SilentMode);
    PublishPayload(payload);
    ExtractResources(SilentMode);
    CopyPackages();
    PreloadDialogs(payload);
    RunTheScript();
  } catch (const std::exception& e) {
    SetupInitForm.reset();
    SetupSplashForm.reset();
    if (!SilentMode) ErrorBox(nullptr, EngineMessage(5) + e.what());
    ExitCode = 11;
  }
  RemoveSupportDir();
  return ExitCode;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(UnhandledFilter);
  std::set_terminate(EndUnhandled);
  SetFileApisToANSI();
  CoInitialize(nullptr);
  // The application window exists from the start on the main thread: a worker's synchronised
  // call reaches the main thread through it, also inside a modal loop the engine does not run.
  try {
    Application.Handle();
  } catch (const std::exception&) {
    // Without it only worker threads cannot reach the main thread; the start-up goes on.
  }
  int code = 217;
  try {
    code = Run();
  } catch (...) {
    // Run handles its own errors; anything that still escapes ends like an unhandled one.
    EndUnhandled();
  }
  return code;
}

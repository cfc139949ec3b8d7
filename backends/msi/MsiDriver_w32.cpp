// The Windows Installer driver on Windows: ApplyMsiPackage waits on the main thread while
// TMSIThread prepares the package, calls the installer and reports through the UI handler.
#include "backends/msi/MsiDriver_w32.h"

#include <memory>

#include "backends/msi/MsiApi_w32.h"
#include "backends/msi/MsiDriver.h"
#include "backends/msi/MsiPackage_w32.h"
#include "base/DateUtils_w32.h"
#include "base/SysUtils_w32.h"
#include "core/EngineMessages.h"
#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/SetupEntry.h"
#include "core/TraceLog.h"
#include "core/VariableManager.h"
#include "dialogs/Progress.h"
#include "dialogs/Workers_w32.h"
#include "dialogs/uDlgAPI_w32.h"
#include "dialogs/uPool_w32.h"

// Milliseconds to sleep between two attempts while another installation is running.
DWORD MsiBusyRetryDelay = 3141;

namespace {

// No watchdog: the installer may be silent for long (costing, a busy installer); the wait
// ends only with the thread.
const TWorkerKind kMsiWorker{"", TWatchdogRule::Heartbeat, false, nullptr};

// Inputs of one apply, written by the main thread before the thread starts.
struct TMsiInputs {
  AnsiString packagePath, variables, properties, productCode;
  bool install = true, advertise = false, patch = false;
  AnsiString dataDir, patchSourceDir, targetDir;
  // A copy of the struct, but its list and PinSteps pointers still refer to the caller's objects,
  // which therefore have to live as long as the thread uses them.
  TMsiRunState run;
};

// Outputs, read by the main thread after the thread has finished.
struct TMsiOutputs {
  bool rebootNeeded = false, failed = false;
  bool cancelledBeforeCall = false;  // nothing was installed: a cancel, never a success
  AnsiString errorText;
};

// Both states are shared between the apply and the installer's message handler, which gets no
// object of its own. They last from one apply to the next, so whatever must not carry over has to
// be reset at the start.
TMsiProgressState g_progress;
TMsiUIState g_ui;
TThread* g_uiThread = nullptr;  // the thread the handler's synchronised calls go through

const char* kInstaller = "Windows Installer";

// A protected DACL that lets only the process user and the installer service's account (which
// runs a package's deferred custom actions) at the file. Null where the system has no ACLs.
struct TOwnerOnlyDescriptor {
  // The descriptor points into the acl buffer instead of holding a copy, so the whole struct must
  // stay alive until the file has been created.
  SECURITY_DESCRIPTOR sd;
  std::unique_ptr<BYTE[]> user, acl;
  BYTE system[SECURITY_MAX_SID_SIZE];
};

std::unique_ptr<TOwnerOnlyDescriptor> OwnerOnlySecurityDescriptor() {
  if (!IsWindowsNT()) return nullptr;
  auto d = std::make_unique<TOwnerOnlyDescriptor>();
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  DWORD size = 0;
  // The first call passes no buffer and serves only to learn the size; the second one fills the
  // buffer.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  d->user.reset(new BYTE[size ? size : 1]);
  const bool got = size && GetTokenInformation(token, TokenUser, d->user.get(), size, &size);
  CloseHandle(token);
  if (!got) return nullptr;
  PSID user = reinterpret_cast<TOKEN_USER*>(d->user.get())->User.Sid;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID system = nullptr;
  if (!AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system))
    return nullptr;
  // Copied into the struct so that the system's allocation can be released at once.
  CopySid(sizeof d->system, d->system, system);
  FreeSid(system);
  // ACCESS_ALLOWED_ACE already contains the first DWORD of its SID, so that DWORD is taken off
  // before the full SID lengths are added. With a 28-byte user SID and the 12-byte system SID this
  // gives 8 + 2 * (12 - 4) + 28 + 12 = 64 bytes.
  const DWORD aclSize = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) +
                        GetLengthSid(user) + GetLengthSid(d->system);
  d->acl.reset(new BYTE[aclSize]);
  PACL acl = reinterpret_cast<PACL>(d->acl.get());
  if (!InitializeAcl(acl, aclSize, ACL_REVISION) ||
      !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, user) ||
      !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, d->system) ||
      !InitializeSecurityDescriptor(&d->sd, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&d->sd, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&d->sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return nullptr;
  return d;
}

bool ExistsAsFileOrFolder(const AnsiString& path) {
  return FileExistsAnsi(path) || DirectoryExistsAnsi(path);
}

// The short form with a trailing backslash; false when the system gives none.
bool ShortFolder(const AnsiString& folder, AnsiString& shortForm) {
  char buffer[260] = {};
  const DWORD n = GetShortPathNameA(folder.c_str(), buffer, sizeof buffer);
  // Zero means failure, and a value of at least the buffer size is the length that would have been
  // needed. In both cases shortForm keeps its old content, so callers go on with the long path.
  if (n == 0 || n >= sizeof buffer) return false;
  shortForm = IncludeTrailingPathDelimiter(buffer);
  return true;
}

// Runs the call through the worker while one is active, and directly when g_uiThread is null.
void OnMainThread(const std::function<void()>& call) {
  if (g_uiThread) TThread::Synchronize(g_uiThread, call);
  else call();
}

class TMSIThread : public TWorkerThread {
 public:
  TMsiInputs in;
  TMsiOutputs out;

 protected:
  void Work() override {
    // Set before the installer can send a message and cleared after the last one, so the handler
    // finds a valid thread for its synchronised calls.
    g_uiThread = this;
    AnsiString propertyFile;
    try {
      Execute(propertyFile);
    } catch (...) {
      // Whatever went wrong, the apply fails with a text and leaves no property file behind.
      out.failed = true;
      if (out.errorText.empty()) out.errorText = EngineMessage(19);
    }
    // Execute stores the path before it writes the file, so the file is removed on success, on the
    // early cancel and after an exception alike.
    if (!propertyFile.empty()) DeleteFileA(propertyFile.c_str());
    g_uiThread = nullptr;
  }

  void SignalDone() override { ScriptVariables.SetValueLocked("QORV_thFinished", "TRUE"); }

 private:
  // A null list is passed on as an empty one. Synchronize blocks until the step has run, which is
  // why the lambda may capture the parameters by reference.
  void RunPinStep(bool pin, const TStringList* oldList, const TStringList* newList) {
    if (!in.run.PinSteps) return;
    static const TStringList empty;
    TMsiPinSteps* steps = in.run.PinSteps;
    Synchronize([&] { steps->RunPinStep(pin, oldList ? *oldList : empty,
                                        newList ? *newList : empty); });
  }

  bool HasAdvertiseMarker() const {
    return !in.advertise && !in.run.EngineCacheFolder.empty() &&
           DirectoryExistsAnsi(in.run.EngineCacheFolder + "__ad");
  }

  void WriteLogHeader(const TStringList& vars, const TStringList& props,
                      const AnsiString& mediaDir, const AnsiString& packageFolder) {
    const std::string path = LogFilePath;
    if (path.empty()) return;
    ForceDirectoriesAnsi(ExtractFilePath(path));
    // Old content is kept only when the file exists and SetupLogFresh is false. The flag is
    // cleared below, so a later apply in the same run appends to the log.
    if (!(FileExistsAnsi(path) && !SetupLogFresh)) TraceTruncate(path);
    SYSTEMTIME now;
    GetLocalTime(&now);
    TMsiLogHeader h;
    h.title = GetWizardTitle();
    h.when = FormatShortDate(now) + " " + FormatLongTime(now);
    h.variables.Assign(vars);
    h.properties.Assign(props);
    h.packagePath = in.packagePath;
    h.productCode = in.productCode;
    h.dataDir = in.dataDir;
    h.mediaDir = mediaDir;
    h.packageFolder = packageFolder;
    const TStringList lines = BuildMsiLogHeader(h);
    std::string bytes;
    for (int i = 0; i < lines.Count(); ++i) bytes += EncodeTraceLine(lines[i], TraceLogIsWide());
    TraceAppend(path, bytes);
    SetupLogFresh = false;
    // The installer gets the same path only after the header has been written, so its own lines
    // follow the header.
    if (MsiApi().EnableLogA) MsiApi().EnableLogA(0x3FDF, path.c_str(), 3);
  }

  // Another installation in progress: wait and say so, until it ends or the apply is cancelled.
  bool RetryWhileInstallerBusy(UINT r) {
    // Other codes, success included, end the caller's loop at once. A cancel is noticed only after
    // the sleep; the code then stays 1618, and Execute treats it as a failure.
    if (r != 1618) return false;
    dots_ = NextBusyDots(dots_);
    ReportProgress(AnsiString(kInstaller) + dots_, 100, 100, 0);
    Sleep(MsiBusyRetryDelay);
    return GetVariable("QORV_thCancelled") != "TRUE";
  }

  void Execute(AnsiString& propertyFile) {
    const TMsiApi& api = MsiApi();
    CleanTempPackages(in.productCode);
    // Package folder, short where the system allows; a blank left in it quotes the source list.
    AnsiString packageFolder = IncludeTrailingPathDelimiter(ExtractFileDir(in.packagePath));
    // Quoting is assumed until a short form proves free of blanks: "C:\PROGRA~1\" needs no quotes,
    // while a long path kept for want of a short one might.
    bool quoteList = true;
    {
      AnsiString s;
      if (ShortFolder(packageFolder, s)) {
        packageFolder = s;
        quoteList = s.find(' ') != AnsiString::npos;
      }
    }
    bool quoteFolders = false;
    // A package gets its data folder created here, so the check below finds it. For a patch the
    // data folder is left alone and the patch source folder is shortened instead.
    if (!SameText(ExtractFileExt(in.packagePath), ".msp")) {
      ForceDirectoriesAnsi(in.dataDir);
    } else if (DirectoryExistsAnsi(in.patchSourceDir)) {
      AnsiString s;
      if (ShortFolder(in.patchSourceDir, s)) in.patchSourceDir = s;
      quoteFolders = true;
    }
    if (DirectoryExistsAnsi(in.dataDir)) {
      AnsiString s;
      if (ShortFolder(in.dataDir, s)) in.dataDir = s;
      quoteFolders = true;
    }
    // Derived after dataDir was shortened, so the media folder is built from the same form of the
    // path.
    const AnsiString mediaDir = MediaDirOf(in.dataDir);
    ReportProgress(kInstaller, 0, 100, 0);

    TMsiPropertyFileInputs file;
    file.patch = in.patch;
    file.install = in.install;
    file.dataDir = in.dataDir;
    file.patchSourceDir = in.patchSourceDir;
    file.mediaDir = mediaDir;
    file.properties.SetCommaText(in.properties);
    file.variables.SetCommaText(in.variables);
    const TMsiPropertyFileResult written = BuildMsiPropertyFile(file, ExistsAsFileOrFolder);
    // Silence and caption change only when the properties mention them; otherwise the values
    // already in the UI state remain in force.
    if (written.silentSeen) g_ui.silent = written.silent;
    if (written.titleSeen) g_ui.caption = written.title;
    // Assigned before the write so that Work can delete the file even when something below throws.
    propertyFile = MsiPropertyFilePath(in.productCode);
    WritePropertyFile(propertyFile, written.text);

    ReportProgress(kInstaller, 50, 100, 0);
    if (!in.patch) WritePackageProperties(in.packagePath, in.productCode, in.run.RevisionCode);
    ReportProgress(kInstaller, 100, 100, 0);
    SetPackagePlatform(in.packagePath, in.run.PackagePlatform);
    SetPackageWordCount(in.packagePath);

    // State 5 counts as installed. Without the entry point the product is taken as not installed.
    const bool installed =
        api.QueryProductStateA && api.QueryProductStateA(in.productCode.c_str()) == 5;
    // The last chance to stop before the log, the installer's UI settings and the pins are
    // touched. ApplyMsiPackage turns this flag into result 0 with an empty text.
    if (GetVariable("QORV_thCancelled") == "TRUE") {
      out.cancelledBeforeCall = true;
      return;
    }

    WriteLogHeader(file.variables, file.properties, mediaDir, packageFolder);
    // Both UI calls must come before the installation starts, or its messages would not reach the
    // handler. The progress callback travels as the context pointer and is cast back there.
    if (api.SetInternalUI) api.SetInternalUI(0x102, nullptr);
    if (api.SetExternalUIA)
      api.SetExternalUIA(MsiExternalUIHandler, 0x7FDF,
                         reinterpret_cast<LPVOID>(&MsiProgressCallback));
    // An advertise run never counts as a removal, because ApplyMsiPackage sets install whenever
    // advertise is set.
    const bool removing = !in.install && !in.patch;
    if (removing) RepairSourceList(in.productCode, packageFolder, in.dataDir, mediaDir);

    TMsiCommandInputs c;
    c.mode = in.patch ? TMsiMode::Patch : in.install ? TMsiMode::Install : TMsiMode::Remove;
    c.installed = installed;
    c.advertiseMarker = installed && HasAdvertiseMarker();
    c.advertise = in.advertise;
    c.allUsers = GetVariable("ALLUSERS") == "TRUE";
    c.disableRollback = GetVariable("QORV_DISABLE_ROLLBACK") == "TRUE";
    c.disableRestartManager = GetVariable("QORV_DISABLE_VISTA_RESTART_MANAGER") == "TRUE";
    c.quoteSourceList = quoteList;
    c.quoteFolders = quoteFolders;
    c.targetDir = in.targetDir;
    c.dataDir = in.dataDir;
    c.packageFolder = packageFolder;
    c.mediaDir = mediaDir;
    c.patchSourceDir = in.patchSourceDir;
    const AnsiString commandLine = BuildMsiCommandLine(c);

    RunPinStep(false, in.run.SavedShortcutPinList, in.run.ShortcutPinList);
    // Stays in place when the needed entry point is null, so a missing msi.dll ends as a failure
    // with a system text and not as success.
    UINT r = ERROR_PROC_NOT_FOUND;
    if (in.patch) {
      // The patch folder is registered twice, once without a user and once under the current
      // account. The return codes are ignored, so a refusal here does not stop the patch.
      if (api.SourceListAddSourceA) {
        api.SourceListAddSourceA(in.productCode.c_str(), nullptr, 0, in.patchSourceDir.c_str());
        const AnsiString user = CurrentUserAccountName();
        api.SourceListAddSourceA(in.productCode.c_str(), user.c_str(), 0,
                                 in.patchSourceDir.c_str());
      }
      if (api.ApplyPatchA)
        r = api.ApplyPatchA(in.packagePath.c_str(), nullptr, 0, commandLine.c_str());
    } else if (removing && !IsWindowsNT()) {
      r = RemoveWithoutCommandLine(c);
    } else if (api.InstallProductA) {
      do r = api.InstallProductA(in.packagePath.c_str(), commandLine.c_str());
      while (RetryWhileInstallerBusy(r));
    }
    // A reboot code such as 3010 is non-zero but counts as success, so it has to be tested before
    // the general failure branch.
    if (MsiNeedsReboot(r)) out.rebootNeeded = true;
    else if (r != 0) {
      out.failed = true;
      out.errorText = SystemErrorText(r);
    }
    // A successful install or patch pins this run's entries. A failed removal pins again, since
    // the step before the call had already taken the old entries off and the product is still
    // there.
    if (!removing && (r == 0 || MsiNeedsReboot(r)))
      RunPinStep(true, nullptr, in.run.ShortcutPinList);
    else if (removing && r != 0)
      RunPinStep(true, nullptr, IsWindowsNT() ? in.run.SavedShortcutPinList
                                              : in.run.ShortcutPinList);
    Finish();
  }

  // Performs the removal through an opened package, setting as properties what the other road
  // passes on the command line. Any code from opening the package goes straight back to Execute.
  UINT RemoveWithoutCommandLine(const TMsiCommandInputs& c) {
    const TMsiApi& api = MsiApi();
    if (!api.OpenPackageA || !api.SetPropertyA || !api.DoActionA) return ERROR_PROC_NOT_FOUND;
    MSIHANDLE_T h = 0;
    UINT r = api.OpenPackageA(in.packagePath.c_str(), &h);
    if (r != 0) return r;
    // Quotes are added only on request: C:\A B becomes "C:\A B" with the quote marks inside the
    // property value.
    auto quoted = [&](const AnsiString& v) { return c.quoteFolders ? "\"" + v + "\"" : v; };
    // An empty value removes the property from the opened package.
    api.SetPropertyA(h, "ALLUSERS", c.allUsers ? "1" : "");
    api.SetPropertyA(h, "REMOVE", "ALL");
    api.SetPropertyA(h, "SRCDIR", quoted(c.dataDir).c_str());
    api.SetPropertyA(h, "SOURCELIST", MsiSourceList(c).c_str());
    api.SetPropertyA(h, "MEDIAPACKAGEPATH", quoted(c.mediaDir).c_str());
    api.SetPropertyA(h, "REBOOT", "R");
    do r = api.DoActionA(h, "INSTALL");
    while (RetryWhileInstallerBusy(r));
    // Checked only after success, so that a failure code is not replaced. The code 3010 makes
    // Execute report the reboot like one returned by InstallProductA.
    if (r == 0 && api.GetMode && (api.GetMode(h, 6) || api.GetMode(h, 7))) {
      r = 3010;  // the reboot the package asked for
    }
    if (api.CloseHandle) api.CloseHandle(h);
    return r;
  }

  // Picks the failure text in order: the system's text for the code, then the last error the
  // handler saw, then the general message. The early cancel and exceptions do not pass through
  // here.
  void Finish() {
    if (out.failed && out.errorText.empty())
      out.errorText = g_ui.lastError.empty() ? EngineMessage(19) : g_ui.lastError;
    out.errorText = DropSinglePeriod(out.errorText);
  }

  static void WritePropertyFile(const AnsiString& path, const AnsiString& text);

  // Kept between attempts so that the busy text moves on with each retry.
  AnsiString dots_;
};

// The file holds every variable's value: only its owner may read it where the file system keeps
// permissions (a protected DACL with one entry for the process user).
void TMSIThread::WritePropertyFile(const AnsiString& path, const AnsiString& text) {
  // CREATE_ALWAYS on an existing file would keep that file's old permissions, so a leftover has to
  // go first for the new descriptor to apply.
  DeleteFileA(path.c_str());
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
  std::unique_ptr<TOwnerOnlyDescriptor> sd = OwnerOnlySecurityDescriptor();
  if (sd) sa.lpSecurityDescriptor = &sd->sd;
  // The share mode of 0 keeps other processes from opening the file while it is being written.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, sd ? &sa : nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

}  // namespace

// The product code is the whole file name, without an extension, so each apply of one product uses
// the same path in the temp folder.
AnsiString MsiPropertyFilePath(const AnsiString& productCode) {
  char temp[MAX_PATH + 1] = {};
  GetTempPathA(sizeof temp, temp);
  return IncludeTrailingPathDelimiter(temp) + productCode;
}

TMsiProgressState& MsiProgress() { return g_progress; }
TMsiUIState& MsiUIState() { return g_ui; }

// Publishes the progress as script variables and returns whether to go on. Anything other than
// exactly "FALSE" in QORV_thCancelled, even an empty value, stops the installation.
bool MsiProgressCallback(const AnsiString& text, int64_t minimum, int64_t maximum,
                         int64_t position) {
  ScriptVariables.SetValueLocked("QORV_thProgress", IntToStr(position));
  ScriptVariables.SetValueLocked("QORV_thMax", IntToStr(maximum));
  ScriptVariables.SetValueLocked("QORV_thMin", IntToStr(minimum));
  ScriptVariables.SetValueLocked("QORV_thProgressText", text);
  return ScriptVariables.GetValue("QORV_thCancelled") == "FALSE";
}

namespace {

// A negative heading shows the message alone. The box itself runs on the calling thread, and only
// the taskbar changes are sent to the main thread, before the box opens and after it closes.
int ShowBox(int heading, const AnsiString& message, UINT style, int taskbar, bool ex) {
  // taskbar: 0 unchanged, 1 paused, 2 error; the button is the main thread's.
  if (taskbar) OnMainThread([&] { SetTaskbarProgressState(true, taskbar == 2, false); });
  const AnsiString text =
      heading < 0 ? message : EngineMessage(heading) + "\r\r" + message;
  const int r = ex ? MessageBoxExA(g_ui.parent, text.c_str(), g_ui.caption.c_str(), style, 0)
                   : MessageBoxA(g_ui.parent, text.c_str(), g_ui.caption.c_str(), style);
  if (taskbar) OnMainThread([&] { SetTaskbarProgressState(false, false, false); });
  return r;
}

}  // namespace

int WINAPI MsiExternalUIHandler(LPVOID context, UINT messageCode, LPCSTR messageText) {
  const AnsiString message = messageText ? messageText : "";
  // The top byte is the message type and the low 24 bits are message box flags: 0x01000004 splits
  // into type 0x01 and style 0x000004.
  const UINT type = messageCode >> 24;
  const UINT style = messageCode & 0xFFFFFF;
  int result = 0;
  // In a silent run no box appears and the value of without is the answer the installer gets.
  auto box = [&](int heading, UINT icon, int taskbar, bool ex, int without) {
    return g_ui.silent ? without : ShowBox(heading, message, style | icon, taskbar, ex);
  };
  switch (type) {
    case 0x00:
      // Remembered even in a silent run, so Finish can still report it when the return code yields
      // no text.
      g_ui.lastError = message;
      result = box(43, MB_ICONHAND, 2, false, 0);
      break;
    case 0x01:
      g_ui.lastError = message;
      result = box(44, MB_ICONHAND, 0, true, 1);
      break;
    case 0x02: result = box(45, MB_ICONEXCLAMATION, 1, false, 1); break;
    case 0x03: result = box(-1, MB_ICONQUESTION, 1, false, 1); break;
    case 0x05:
    case 0x19: result = box(47, MB_ICONEXCLAMATION, 1, false, 1); break;
    case 0x06: result = 0; break;
    case 0x07: result = box(48, MB_ICONHAND, 2, false, 1); break;
    case 0x08:
      g_progress.text = ActionStartText(message);
      result = 1;
      break;
    case 0x09:
      g_progress.text = message;
      // Each data message moves the bar by the current step; the position reaches the script
      // variables through the callback below.
      g_progress.position += g_progress.step;
      result = 1;
      break;
    case 0x0A:
      ApplyProgressMessage(g_progress, message.c_str());
      result = 1;
      break;
    case 0x04:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E: result = 1; break;
    default: result = 0; break;
  }
  // The callback runs after every message type, so a cancel made meanwhile overrides the answer
  // chosen above, even one given in a box.
  if (context) {
    auto callback = reinterpret_cast<decltype(&MsiProgressCallback)>(context);
    if (!callback(g_progress.text, g_progress.minimum, g_progress.maximum, g_progress.position))
      return IDCANCEL;
  }
  return result;
}

int ApplyMsiPackage(bool patch, const AnsiString& packagePath, const AnsiString& dialogFile,
                    const AnsiString& targetDir, bool install, bool advertise,
                    const AnsiString& productCode, const AnsiString& properties,
                    const AnsiString& variables, AnsiString& errorText,
                    const TMsiRunState& state) {
  // The current folder belongs to the whole process, so it is saved here and put back once the
  // wait is over.
  char saved[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof saved, saved);
  if (!dialogFile.empty()) SetCurrentDirectoryA(ExtractFileDir(dialogFile).c_str());

  g_ui.parent = nullptr;
  if (TPoolTemplate* shown = FindDialog(GetCurrentDialogName()))
    g_ui.parent = shown->WindowHandle();

  auto thread = std::make_unique<TMSIThread>();
  // Ownership moves into the slot below; this plain pointer stays behind for filling the inputs
  // and reading the outputs.
  TMSIThread* t = thread.get();
  t->in.targetDir = targetDir;
  t->in.patchSourceDir = state.SetupSourceDir;
  t->in.patch = patch;
  t->in.packagePath = packagePath;
  t->in.variables = variables;
  t->in.install = install || advertise;
  t->in.advertise = advertise;
  t->in.properties = properties;
  t->in.productCode = productCode;
  t->in.dataDir = DataDir;
  t->in.run = state;

  // Both flags must be set before the thread starts: a "TRUE" left from an earlier run would
  // cancel this one before the installer is called.
  ScriptVariables.SetValueLocked("QORV_thFinished", "FALSE");
  ScriptVariables.SetValueLocked("QORV_thCancelled", "FALSE");
  g_ui.lastError.clear();
  ReportProgress("", -1, 0, 0);

  // The slot outlives this call: a thread still running when the wait ends keeps its object.
  static TWorkerSlot slot(kMsiWorker);
  AnsiString failure;
  try {
    slot.Start(std::move(thread));
    slot.Wait();
  } catch (const Exception& e) {
    failure = e.Message();
  }
  SetCurrentDirectoryA(saved);
  // A thread that ended without its signal (or never started) has finished all the same.
  ScriptVariables.SetValueLocked("QORV_thFinished", "TRUE");

  // The outputs may be read only when the slot still holds this very thread and it has finished.
  // Otherwise the code below does not touch them and reports a failure.
  const bool done = slot.Current() == t && slot.Done();
  if (done && failure.empty() && t->out.cancelledBeforeCall) {
    errorText.clear();
    return 0;
  }
  bool failed = !done || t->out.failed || !failure.empty();
  const bool cancelled = GetVariable("QORV_thCancelled") == "TRUE";
  // A failure of the wait itself takes precedence over the thread's own text, and a thread that is
  // not done gets the general message.
  errorText = !failure.empty() ? failure : done ? t->out.errorText : EngineMessage(19);
  if (failed && errorText.empty()) errorText = EngineMessage(19);
  return MsiApplyResult(cancelled, failed, done && t->out.rebootNeeded);
}

// The machine's own facts for the system queries.
#include <windows.h>

#include "backends/iis/IisAdmin.h"
#include "base/Registry_w32.h"
#include "core/EngineMessages.h"
#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/uRegEx_w32.h"
#include "script/commands/SystemQueries.h"

namespace {

#ifndef SM_MEDIACENTER
// The metric numbers are supplied here only when the SDK headers in use do not define them.
#define SM_MEDIACENTER 87
#endif
#ifndef SM_TABLETPC
#define SM_TABLETPC 86
#endif

// Most overrides hand the question straight to a platform helper and keep no state of their own,
// so an answer is fetched anew at each call.
class TWin32SystemFacts : public TSystemFacts {
 public:
  // Each Enter needs its Leave: that one undoes the two steps in reverse order, redirection first
  // and the registry view last.
  void Enter() override {
    UpdateRegistryViewFlag();
    DisableFsRedirection(false);
  }
  void Leave() override {
    RevertFsRedirection(false);
    SetRegistryView32();
  }

  TWindowsVersion WindowsVersion() override { return GetWindowsVersion(); }
  bool IsServer() override { return IsServerOS(); }
  // The leading :: is needed wherever the override and the helper share a name. Without it the
  // call would find this member again and recurse without end.
  bool IsAdministratorsMember() override { return ::IsAdministratorsMember(); }
  bool IsPowerUsersMember() override { return ::IsPowerUsersMember(); }
  bool IsUsersMember() override { return ::IsUsersMember(); }
  bool IsGuestsMember() override { return ::IsGuestsMember(); }
  bool IsElevated() override { return IsTokenElevated(); }
  int64_t PhysicalMemoryBytes() override { return GetMemoryTotals(true).Physical; }
  int64_t PhysicalMemoryMiB() override { return GetMemoryMB(1); }
  void ScreenSize(int& width, int& height) override { GetScreenSize(width, height); }
  int BitsPerPixel() override { return GetDisplayColorCount(); }
  int ScreenDpi() override { return GetScreenDPI(); }
  void UILanguage(std::string& name, uint16_t& id) override { GetSystemUILanguage(name, id); }
  void RegisteredOwner(std::string& owner, std::string& organization) override {
    GetRegisteredOwner(owner, organization);
  }
  TVersionQuad BrowserLibraryVersion() override {
    char dir[MAX_PATH + 1] = {0};
    UINT n = GetSystemDirectoryA(dir, MAX_PATH);
    // GetSystemDirectoryA returns 0 on failure and the needed size when the buffer is too small;
    // in both cases dir holds no usable path, so the version stays 0.0.0.0.
    if (n == 0 || n > MAX_PATH) return {};
    TFileVersion fv;
    GetFileVersionParts(EnsureTrailingBackslash(dir) + "shdocvw.dll", fv);
    // The order matters to VersionAtLeast, which compares from the first part down: 6.0.2800.1106
    // must become {6, 0, 2800, 1106}.
    return {{fv.Major, fv.Minor, fv.Release, fv.Build}};
  }
  std::string InternetExplorerVersion() override { return GetInternetExplorerVersion(); }
  bool WebServerVersion(uint32_t& major, uint32_t& minor) override {
    return CreatePlatformIisSystem()->ReadVersion(major, minor);
  }
  std::string WebServerAnonymousUser() override { return IISGetAnonymousUser(); }
  // One helper serves two queries: true asks for the user's name, false, in DomainName, for the
  // domain's.
  std::string UserName() override { return GetUserOrDomainName(true); }
  std::string ComputerName() override { return GetComputerNameText(); }
  std::string DomainName() override { return GetUserOrDomainName(false); }
  bool IsWow64() override { return ::IsWow64(); }
  bool IsTabletPc() override { return GetSystemMetrics(SM_TABLETPC) != 0; }
  bool IsMediaCenter() override { return GetSystemMetrics(SM_MEDIACENTER) != 0; }
  bool InVMware() override { return IsRunningInVMware(); }
  bool InVirtualPc() override { return IsRunningInVirtualPC(); }
  std::string ProcessorArchitecture() override { return GetProcessorArchitectureText(); }
};

}  // namespace

TSystemFacts* CreatePlatformSystemFacts() {
  // Built at the first call and kept until the program ends; callers share this one object and
  // must not delete it.
  static TWin32SystemFacts facts;
  return &facts;
}

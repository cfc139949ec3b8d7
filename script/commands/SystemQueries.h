// "Get OS or SP Level" and "Get System Settings": the answers come from the machine's facts,
// which the commands read through one seam so that a test can give a machine of its own
// (a portrait screen, 31 MiB of memory, Windows 98, a server, a virtual machine).
#pragma once

#include <cstdint>
#include <string>

#include "core/SysInfo.h"
#include "script/commands/CommandContext.h"
#include "script/commands/CommandRow.h"

struct TVersionQuad {
  uint32_t part[4] = {0, 0, 0, 0};  // major, minor, release, build
};

class TSystemFacts {
 public:
  virtual ~TSystemFacts() = default;
  // The package registry view and, for these queries, file-system redirection off; Leave
  // restores the 32-bit view and the redirection.
  virtual void Enter() {}
  virtual void Leave() {}

  virtual TWindowsVersion WindowsVersion() { return {}; }
  virtual bool IsServer() { return false; }
  virtual bool IsAdministratorsMember() { return false; }
  virtual bool IsPowerUsersMember() { return false; }
  virtual bool IsUsersMember() { return false; }
  virtual bool IsGuestsMember() { return false; }
  virtual bool IsElevated() { return false; }
  virtual int64_t PhysicalMemoryBytes() { return 0; }
  virtual int64_t PhysicalMemoryMiB() { return 0; }
  virtual void ScreenSize(int& width, int& height) { width = height = 0; }
  virtual int BitsPerPixel() { return 0; }
  virtual int ScreenDpi() { return 0; }
  // May raise when the system's language cannot be found out.
  virtual void UILanguage(std::string& name, uint16_t& id) {
    name.clear();
    id = 0;
  }
  virtual void RegisteredOwner(std::string& owner, std::string& organization) {
    owner.clear();
    organization.clear();
  }
  // The browser library's file version; 0.0.0.0 without version information.
  virtual TVersionQuad BrowserLibraryVersion() { return {}; }
  virtual std::string InternetExplorerVersion() { return ""; }
  // False when the web server's version is not in the registry.
  virtual bool WebServerVersion(uint32_t& major, uint32_t& minor) { return false; }
  virtual std::string WebServerAnonymousUser() { return ""; }
  virtual std::string UserName() { return ""; }
  virtual std::string ComputerName() { return ""; }
  virtual std::string DomainName() { return ""; }
  virtual bool IsWow64() { return false; }
  virtual bool IsTabletPc() { return false; }
  virtual bool IsMediaCenter() { return false; }
  virtual bool InVMware() { return false; }
  virtual bool InVirtualPc() { return false; }
  virtual std::string ProcessorArchitecture() { return "UNKNOWN"; }
};

TSystemFacts& SystemFacts();
// Replaces the seam (tests); null restores the platform's own.
void SetSystemFacts(TSystemFacts* facts);
TSystemFacts* CreatePlatformSystemFacts();

// The release name of "Get OS or SP Level"; "UNKNOWN" for a release not in its list.
AnsiString ReleaseName(const TWindowsVersion& version, bool server);
// The answer of one "Get System Settings" selector; empty text outside 0 to 84.
AnsiString SystemSettingAnswer(int selector, TSystemFacts& facts);
// a >= b, part by part from the major part down.
bool VersionAtLeast(const TVersionQuad& a, const TVersionQuad& b);
// A dotted version text as four numbers from the left, missing parts 0 (raises EConvertError
// for a part before a dot that is no number).
TVersionQuad ParseVersionText(const std::string& text);

// A plain result variable made (empty, under the upper-cased name) when missing, before the
// command reads anything that can raise.
void CreatePlainResult(const TCommandContext& ctx, int n);

TFlow DoGetOsOrSpLevel(TCommandContext& ctx);
TFlow DoGetSystemSettings(TCommandContext& ctx);

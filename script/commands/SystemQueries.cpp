/*
 * Answers the script's questions about the machine: its Windows release or service pack, and a
 * numbered list of settings. Both handlers open a facts scope, make sure the result variable
 * exists, read the facts through one replaceable object and store the answer as text. Many
 * numbered answers are computed from a selector's distance to the start of its range, so the order
 * of the tables and the range limits must change together.
 */
#include "script/commands/SystemQueries.h"

#include "core/OsFunctions.h"
#include "core/VariableManager.h"

namespace {

TSystemFacts* g_override = nullptr;

AnsiString Bool(bool b) { return b ? "TRUE" : "FALSE"; }

// The major number decides first, so 6.0 passes a test for 5.2 despite its lower minor number.
// IsNT plays no part: Windows 2000 (5.0) also passes the test for 4.90.
bool WindowsAtLeast(const TWindowsVersion& v, uint32_t major, uint32_t minor) {
  return v.Major > major || (v.Major == major && v.Minor >= minor);
}

// Selectors 37 to 52: the browser library's version thresholds.
const TVersionQuad kBrowserThresholds[16] = {
    {{6, 0, 2800, 1106}}, {{6, 0, 2600, 0}},    {{5, 50, 4807, 2300}}, {{5, 50, 4522, 1800}},
    {{5, 50, 4134, 100}}, {{5, 0, 3502, 5400}}, {{5, 0, 3314, 2100}},  {{5, 0, 2919, 6307}},
    {{5, 0, 2014, 213}},  {{4, 72, 3612, 1707}}, {{4, 72, 3110, 3}},   {{4, 72, 2106, 7}},
    {{4, 71, 1712, 5}},   {{4, 70, 1300, 0}},   {{4, 70, 1215, 0}},    {{4, 70, 1155, 0}}};

// The web server's version figure (major x 10 + minor) of selectors 53 to 58, 73 and 80.
int WebServerThreshold(int selector) {
  switch (selector) {
    case 53: return 60;
    case 54: return 51;
    case 55: return 50;
    case 56: return 40;
    case 57: return 30;
    case 58: return 20;
    case 73: return 70;
    case 80: return 75;
  }
  // Tells the caller that the selector is not about the web server; real figures are positive.
  return -1;
}

bool ScreenAtLeast(TSystemFacts& facts, int w, int h) {
  int width = 0, height = 0;
  facts.ScreenSize(width, height);
  // Turned screens count too: 768 by 1024 passes the test for 1024 by 768.
  return (width >= w && height >= h) || (height >= w && width >= h);
}

AnsiString GroupText(TSystemFacts& facts) {
  // A user may belong to several groups, so the strongest is asked first and wins; ERROR means
  // that none matched.
  if (facts.IsAdministratorsMember()) return "ADMIN";
  if (facts.IsPowerUsersMember()) return "POWER";
  if (facts.IsUsersMember()) return "USER";
  if (facts.IsGuestsMember()) return "GUEST";
  return "ERROR";
}

// Calls Leave on the same object that got Enter, also when a handler is left by an exception, such
// as a selector that is no number.
class TFactsScope {
 public:
  explicit TFactsScope(TSystemFacts& facts) : facts_(facts) { facts_.Enter(); }
  ~TFactsScope() { facts_.Leave(); }
  TFactsScope(const TFactsScope&) = delete;
  TFactsScope& operator=(const TFactsScope&) = delete;

 private:
  TSystemFacts& facts_;
};

}  // namespace

TSystemFacts& SystemFacts() {
  // The override is looked up on each call, so a change takes effect at once; the platform object
  // is created at the first call without one and then kept.
  if (g_override != nullptr) return *g_override;
  static TSystemFacts* platform = CreatePlatformSystemFacts();
  return *platform;
}

// Only the pointer is kept, so the object must live until it is replaced; null brings the
// platform's facts back.
void SetSystemFacts(TSystemFacts* facts) { g_override = facts; }

#ifndef _WIN32
TSystemFacts* CreatePlatformSystemFacts() {
  static TSystemFacts facts;
  return &facts;
}
#endif

void CreatePlainResult(const TCommandContext& ctx, int n) {
  AnsiString name = ctx.Raw(n);
  // An existing variable keeps its value here; a missing one is created empty under its upper-case
  // name. An empty name creates nothing.
  if (!name.empty() && !VariableExists(name)) SetVariable(UpperCase(name), "", ctx.Source());
}

bool VersionAtLeast(const TVersionQuad& a, const TVersionQuad& b) {
  // The first part that differs decides: 6.0.2800.1106 against 6.0.2600.0 is settled at the third
  // part. Equal versions pass.
  for (int i = 0; i < 4; ++i)
    if (a.part[i] != b.part[i]) return a.part[i] > b.part[i];
  return true;
}

TVersionQuad ParseVersionText(const std::string& text) {
  std::string rest = text;
  TVersionQuad v;
  // The four parts are filled from left to right out of one working copy, which leaves the
  // caller's text alone.
  for (uint32_t& p : v.part) p = static_cast<uint32_t>(TakeVersionNumber(rest));
  return v;
}

AnsiString ReleaseName(const TWindowsVersion& v, bool server) {
  if (v.IsNT) {
    if (v.Major == 4 && v.Minor == 0) return "NT4";
    if (v.Major == 5 && v.Minor == 0) return "2000";
    if (v.Major == 5 && v.Minor == 1) return "XP";
    if (v.Major == 5 && v.Minor == 2) return "2003";
    // Windows Server 2008 came out at service pack 1 level, so the name needs both a server and a
    // service pack; a 6.0 system lacking either is VISTA.
    if (v.Major == 6 && v.Minor == 0) return v.ServicePack >= 1 && server ? "2008" : "VISTA";
    if (v.Major == 6 && v.Minor == 1) return server ? "2008R2" : "SEVEN";
    return "UNKNOWN";
  }
  if (v.Major == 4 && v.Minor == 0) return "95";
  if (v.Major == 4 && v.Minor == 10) return "98";
  if (v.Major == 4 && v.Minor == 11) return "98SE";
  if (v.Major == 4 && v.Minor == 90) return "ME";
  return "UNKNOWN";
}

AnsiString SystemSettingAnswer(int s, TSystemFacts& facts) {
  static const int kMemory[] = {32, 64, 128, 256, 512, 1024, 2048};
  static const int kScreen[][2] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}, {1920, 1440}};
  if (s == 0) return Bool(facts.IsAdministratorsMember());
  // Two MiB less than the nominal size is enough, so a machine that reports slightly less than it
  // has still passes: selector 4 asks for 254 MiB, not 256.
  if (s >= 1 && s <= 7)
    return Bool(facts.PhysicalMemoryBytes() >= (int64_t{kMemory[s - 1]} - 2) * 1024 * 1024);
  if (s >= 8 && s <= 12) return Bool(ScreenAtLeast(facts, kScreen[s - 8][0], kScreen[s - 8][1]));
  // Selectors 13 to 16 ask for 8, 16, 24 and 32 bits per pixel.
  if (s >= 13 && s <= 16) return Bool(facts.BitsPerPixel() >= 8 * (s - 12));
  // Selector 37 takes the first row, 6.0.2800.1106, and 52 the last, 4.70.1155.0.
  if (s >= 37 && s <= 52)
    return Bool(VersionAtLeast(facts.BrowserLibraryVersion(), kBrowserThresholds[s - 37]));
  if (int figure = WebServerThreshold(s); figure >= 0) {
    uint32_t major = 0, minor = 0;
    if (!facts.WebServerVersion(major, minor)) return "FALSE";
    // Version 7.5 becomes 75 and so passes for selector 80, while 7.0 becomes 70 and does not. The
    // 64-bit product cannot overflow, however large the major number.
    return Bool(int64_t{major} * 10 + minor >= figure);
  }
  switch (s) {
    case 17: return Bool(!facts.WindowsVersion().IsNT);
    case 18: return Bool(facts.WindowsVersion().IsNT);
    case 19:
    case 23: return Bool(WindowsAtLeast(facts.WindowsVersion(), 4, 0));
    case 20: return Bool(WindowsAtLeast(facts.WindowsVersion(), 4, 10));
    case 21: return Bool(WindowsAtLeast(facts.WindowsVersion(), 4, 11));
    case 22: return Bool(WindowsAtLeast(facts.WindowsVersion(), 4, 90));
    case 24: return Bool(WindowsAtLeast(facts.WindowsVersion(), 5, 0));
    case 25: return Bool(WindowsAtLeast(facts.WindowsVersion(), 5, 1));
    case 26: return Bool(WindowsAtLeast(facts.WindowsVersion(), 5, 2));
    case 69: return Bool(WindowsAtLeast(facts.WindowsVersion(), 6, 0));
    case 79: return Bool(WindowsAtLeast(facts.WindowsVersion(), 6, 1));
    case 76: {
      TWindowsVersion v = facts.WindowsVersion();
      // The service pack matters only at 6.0; from 6.1 up none is asked for.
      bool version = (v.Major == 6 && v.Minor == 0 && v.ServicePack >= 1) || v.Major > 6 ||
                     (v.Major == 6 && v.Minor > 0);
      return Bool(facts.IsServer() && version);
    }
    case 81: return Bool(facts.IsServer() && WindowsAtLeast(facts.WindowsVersion(), 6, 1));
    case 27: case 28: case 29: case 30: case 31: case 32:
      // Selectors 27 to 32 ask for service packs 1 to 6, whatever the Windows version.
      return Bool(facts.WindowsVersion().ServicePack >= static_cast<uint32_t>(s - 26));
    case 33:
    case 34: {
      std::string name;
      uint16_t id = 0;
      facts.UILanguage(name, id);
      return s == 33 ? IntToStr(id) : AnsiString(name);
    }
    case 35:
    case 36: {
      std::string owner, organization;
      facts.RegisteredOwner(owner, organization);
      return s == 35 ? owner : organization;
    }
    case 59: return facts.WebServerAnonymousUser();
    case 60: return facts.UserName();
    case 61: return facts.ComputerName();
    case 62: return facts.DomainName();
    case 63: return GroupText(facts);
    case 64: return IntToStr(facts.ScreenDpi());
    case 65: return Bool(facts.IsWow64());
    case 66: return Bool(facts.IsTabletPc());
    case 67: return Bool(facts.IsMediaCenter());
    case 68: return Bool(facts.IsServer());
    case 70: return Bool(facts.InVMware());
    case 71: return Bool(facts.InVirtualPc());
    case 74: return Bool(!facts.InVMware() && !facts.InVirtualPc());
    case 72:
    case 78: {
      TVersionQuad threshold = s == 72 ? TVersionQuad{{7, 0, 5730, 11}} : TVersionQuad{{8, 0, 6001, 18702}};
      return Bool(VersionAtLeast(ParseVersionText(facts.InternetExplorerVersion()), threshold));
    }
    case 75: return facts.ProcessorArchitecture();
    case 77: return Bool(facts.IsElevated());
    case 82:
    case 83: {
      int width = 0, height = 0;
      facts.ScreenSize(width, height);
      return IntToStr(s == 82 ? width : height);
    }
    case 84: return IntToStr(facts.PhysicalMemoryMiB());
  }
  // Outside 0 to 84 there is no answer; empty text rather than whatever came before.
  return "";
}

TFlow DoGetOsOrSpLevel(TCommandContext& ctx) {
  TSystemFacts& facts = SystemFacts();
  TFactsScope scope(facts);
  CreatePlainResult(ctx, 1);
  TWindowsVersion v = facts.WindowsVersion();
  // Flag 2 chooses the release name; without it the answer is the bare service pack number, 0 when
  // there is none.
  AnsiString answer = ctx.Flag(2) ? ReleaseName(v, facts.IsServer()) : IntToStr(v.ServicePack);
  ctx.SetPlainResult(1, answer);
  return TFlow::Next;
}

TFlow DoGetSystemSettings(TCommandContext& ctx) {
  TSystemFacts& facts = SystemFacts();
  TFactsScope scope(facts);
  CreatePlainResult(ctx, 1);
  // Text that is no number raises here; by then the result variable exists, and the scope still
  // calls Leave.
  int selector = StrToInt(ctx.Raw(2));
  ctx.SetPlainResult(1, SystemSettingAnswer(selector, facts));
  return TFlow::Next;
}

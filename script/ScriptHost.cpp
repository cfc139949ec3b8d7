/*
 * Holds the host's default behaviour and chooses the host in use: the one given to SetScriptHost,
 * otherwise the platform's own, created when first needed.
 */
#include "script/ScriptHost.h"

#include "script/ScriptPending.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {
TScriptHost* g_override = nullptr;
}

uint32_t TScriptHost::TickCount() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days.
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TScriptHost::ExitProcess(int code) { std::exit(code); }

AnsiString TScriptHost::DateText() {
  std::time_t now = std::time(nullptr);
  char text[64];
  std::strftime(text, sizeof text, "%x", std::localtime(&now));
  return text;
}

AnsiString TScriptHost::TimeText() {
  std::time_t now = std::time(nullptr);
  char text[64];
  std::strftime(text, sizeof text, "%X", std::localtime(&now));
  return text;
}

AnsiString TScriptHost::ReadUninstallString(const AnsiString&, bool) {
  throw Exception("Registry not available");
}

TScriptHost& ScriptHost() {
  if (g_override != nullptr) return *g_override;
  static TScriptHost* platform = CreatePlatformScriptHost();
  return *platform;
}

// Only the pointer is kept: the caller still owns the host and must keep it alive until it is
// replaced.
void SetScriptHost(TScriptHost* host) { g_override = host; }

#ifndef _WIN32
TScriptHost* CreatePlatformScriptHost() {
  static TScriptHost host;
  return &host;
}
#endif

void ReportDialogProgress(const AnsiString& text, int position, int minimum, int maximum) {
  // The host takes maximum before minimum, the reverse of this function's order.
  ScriptHost().RefreshDialogProgress(text, position, maximum, minimum);
}

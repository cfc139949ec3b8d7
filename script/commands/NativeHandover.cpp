/*
 * Picks the seam that carries install lines to the engine: an override if one is set, otherwise a
 * platform object made once and kept. It also turns a missing line parameter into an empty text.
 */
#include "script/commands/NativeHandover.h"

#include "base/Classes.h"

namespace {
TNativeHandover* g_override = nullptr;
}  // namespace

TNativeHandover& NativeHandover() {
  if (g_override) return *g_override;
  static TNativeHandover* platform = CreatePlatformNativeHandover();
  return *platform;
}

void SetNativeHandover(TNativeHandover* seam) { g_override = seam; }

#ifndef _WIN32
TNativeHandover* CreatePlatformNativeHandover() { return new TNativeHandover; }
#endif

AnsiString TContextLineParams::Raw(int n) {
  try {
    return ctx_.Raw(n);
  } catch (const EStringListError&) {
    // The engine reads a missing parameter as an empty text.
    return AnsiString();
  }
}


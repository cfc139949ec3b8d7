/*
 * Keeps the dialogs' shared state and decides, from values passed in, whether the next dialog is
 * recentred and whether glass can be used.
 */
#include "dialogs/uDlgAPI.h"

uintptr_t ParentWindow = 0;
bool HiddenToTray = false;
AnsiString CurrentLanguage;

TDialogPlacement::TDecision TDialogPlacement::Place(int32_t width, int32_t height) {
  if (!RecenterNextDialog && (width != LastDialogWidth || height != LastDialogHeight))
    RecenterNextDialog = true;
  // Copied before the flag is cleared, so a request to recentre serves one dialog; the next of
  // equal size reuses the last position.
  TDecision d{RecenterNextDialog, LastDialogLeft, LastDialogTop};
  if (RecenterNextDialog) {
    LastDialogWidth = width;
    LastDialogHeight = height;
  }
  RecenterNextDialog = false;
  return d;
}

bool IsOlderThanVersion6(uint32_t major) { return major < 6; }

bool IsXPOrLaterVersion(uint32_t major, uint32_t minor) {
  // 5.0 fails, 5.1 passes.
  return major > 5 || (major == 5 && minor != 0);
}

bool Is7OrLaterVersion(uint32_t major, uint32_t minor) {
  return major > 6 || (major == 6 && minor != 0);
}

bool GlassUsableFor(uint32_t major, bool glassFrameEnabled, bool ignoreComposition,
                    bool compositionOn, bool themesOn) {
  if (major < 6 || !glassFrameEnabled) return false;
  // When composition is ignored, themes alone decide.
  return ignoreComposition ? themesOn : compositionOn;
}

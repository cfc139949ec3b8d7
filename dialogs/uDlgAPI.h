// Platform-neutral pieces of the dialog runtime: the window the script's dialogs belong to and
// the tray state, where the next wizard page goes, and the version tests the dialog code shares.
#pragma once

#include <cstdint>

#include "base/SysUtils.h"

// The window of the wizard page on screen (0 when none). The runtime sets it when it shows a
// page; the interpreter sets it for a modeless page and clears it when a page closes.
extern uintptr_t ParentWindow;
// The wizard is minimised to the tray icon: a page asked to show waits there until restored.
extern bool HiddenToTray;
// The run's language (empty: none chosen): the pages' default viewer files follow it. The
// interpreter sets it.
extern AnsiString CurrentLanguage;

// Placement of consecutive wizard pages: a page of the size that was last centred appears
// where the previous page was left; a page of another size is centred and becomes the new
// reference size.
struct TDialogPlacement {
  bool RecenterNextDialog = true;
  int32_t LastDialogLeft = 0, LastDialogTop = 0;
  int32_t LastDialogWidth = 0, LastDialogHeight = 0;

  struct TDecision {
    bool centre;           // screen-centred; otherwise at left, top
    int32_t left, top;
  };
  // Decides for a page of the given size and consumes the recentre request.
  TDecision Place(int32_t width, int32_t height);
  // The page was shown or hidden at this position.
  void Remember(int32_t left, int32_t top) {
    LastDialogLeft = left;
    LastDialogTop = top;
  }
};

// Version tests on a major and minor version number.
bool IsOlderThanVersion6(uint32_t major);
bool IsXPOrLaterVersion(uint32_t major, uint32_t minor);
bool Is7OrLaterVersion(uint32_t major, uint32_t minor);
// Glass is usable from version 6 on for a form with its glass frame enabled; then the answer is
// the composition state, or with ignoreComposition the theme state.
bool GlassUsableFor(uint32_t major, bool glassFrameEnabled, bool ignoreComposition,
                    bool compositionOn, bool themesOn);

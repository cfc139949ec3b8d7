// The wizard's About box, from a page's system menu and from the taskbar button's thumbnail
// toolbar, and the memorial form it can show.
#pragma once

#include <windows.h>

#include "base/SysUtils.h"

// The box's caption, and the first line of its text.
extern const char* const kAboutCaption;

// The box's text; with the dedication when Ctrl, Alt and Shift are all held.
AnsiString AboutBoxText(bool withDedication);

// Shows the About box owned by owner, the taskbar button paused meanwhile. When Ctrl, Alt and
// Shift are held while the text is made and still held after the box has closed, the memorial
// form follows.
void ShowAboutBox(HWND owner);

// The memorial form TQuorbix, modal, centred on its owner and above every other window.
void ShowMemorialForm(HWND owner);

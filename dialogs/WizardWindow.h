// Platform-neutral rules of the wizard form's window: which client points belong to the glass
// margins (the window is dragged by them), the margins at the screen's resolution, how the HTML
// viewers' links are followed and where a meta refresh leads.
#pragma once

#include <cstdint>

#include "base/SysUtils.h"

// The form's glass frame: margins in pixels, or one sheet of glass over the whole client area.
struct TGlassMargins {
  bool enabled = false;
  bool sheet = false;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// True when a client point lies on glass: anywhere on a sheet of glass, otherwise outside the
// inner rectangle the four margins leave. A form without glass has none.
bool OnGlassMargin(const TGlassMargins& glass, int32_t x, int32_t y, int32_t clientWidth,
                   int32_t clientHeight);

// The margins as designed at 96 dots per inch, scaled to the screen's resolution and rounded.
TGlassMargins ScaleGlassMargins(const TGlassMargins& glass, int32_t screenDpi);

// The text with its percent escapes replaced, in one pass from left to right: a "%" after the
// first character with two hexadecimal digits behind it becomes that character; decoded text is
// never read again ("%2541" gives "%41"). The first "%" that cannot be read so ends the decoding
// and the rest stays as written.
AnsiString DecodePercentEscapes(const AnsiString& text);

// The file name a meta refresh's URL names, relative to the dialog folder: escapes decoded, a
// "file:///" (else "file://") prefix removed when the URL holds "/", then "|" read as ":" and
// "/" as "\".
AnsiString MetaRefreshFileName(const AnsiString& url);

// What a click on an HTML link does.
enum class TLinkKind {
  Sound,    // a local .WAV file, played without waiting
  Program,  // a local .EXE file, run with the argument text
  Shell,    // a mail or web address, opened by the shell
  Viewer,   // anything else: the viewer follows it itself
};
struct TLinkAction {
  TLinkKind kind = TLinkKind::Viewer;
  AnsiString file;       // the local file part, as written (the viewer makes it a full path)
  AnsiString arguments;  // what followed the first blank (or, without one, the first "?")
};
TLinkAction ClassifyLink(const AnsiString& link);

/*
 * Holds the wizard window's rules as plain functions without window calls: glass hit testing and
 * scaling, and the reading of links and meta refresh addresses. They share no changing state, and
 * each result depends on the arguments alone. MetaRefreshFileName builds on DecodePercentEscapes;
 * ClassifyLink works on the link as written.
 */
#include "dialogs/WizardWindow.h"

#include <cmath>

namespace {

int32_t Scaled(int32_t margin, int32_t dpi) {
  // A margin of 10 at 144 dpi gives 15; halves round away from zero, so 2 at 120 dpi (2.5) gives
  // 3.
  return int32_t(std::lround(double(margin) * double(dpi) / 96.0));
}

// Position of the first occurrence of what in text, compared without case for A to Z.
size_t FindNoCase(const AnsiString& text, const AnsiString& what) {
  return UpperCase(text).find(UpperCase(what));
}

const size_t kMaxArguments = 255;

}  // namespace

bool OnGlassMargin(const TGlassMargins& glass, int32_t x, int32_t y, int32_t clientWidth,
                   int32_t clientHeight) {
  if (!glass.enabled) return false;
  if (glass.sheet) return true;
  // With width 100 and a right margin of 10, x = 91 is on glass and x = 90 is not.
  return x < glass.left || x > clientWidth - glass.right || y < glass.top ||
         y > clientHeight - glass.bottom;
}

TGlassMargins ScaleGlassMargins(const TGlassMargins& glass, int32_t screenDpi) {
  TGlassMargins out = glass;
  out.bottom = Scaled(glass.bottom, screenDpi);
  out.top = Scaled(glass.top, screenDpi);
  out.left = Scaled(glass.left, screenDpi);
  out.right = Scaled(glass.right, screenDpi);
  return out;
}

AnsiString DecodePercentEscapes(const AnsiString& text) {
  AnsiString out;
  out.reserve(text.size());
  size_t i = 0;
  if (!text.empty()) out += text[i++];
  while (i < text.size()) {
    if (text[i] != '%') {
      out += text[i++];
      continue;
    }
    int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
    int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      out.append(text, i, AnsiString::npos);
      break;
    }
    out += char(high * 16 + low);
    i += 3;
  }
  return out;
}

AnsiString MetaRefreshFileName(const AnsiString& url) {
  AnsiString s = DecodePercentEscapes(url);
  if (s.find('/') != AnsiString::npos) {
    size_t p = FindNoCase(s, "file:///");
    if (p != AnsiString::npos) {
      s.erase(p, 8);
    } else if ((p = FindNoCase(s, "file://")) != AnsiString::npos) {
      s.erase(p, 7);
    }
  }
  for (char& c : s) {
    if (c == '|') c = ':';
    else if (c == '/') c = '\\';
  }
  return s;
}

TLinkAction ClassifyLink(const AnsiString& link) {
  TLinkAction action;
  const AnsiString upper = UpperCase(link);
  const size_t colon = link.find(':');
  // A colon at index 0 or 1 is taken as a drive letter's, so "C:\a.wav" is local while "mailto:"
  // with its colon at 6 is not.
  const bool local = colon == AnsiString::npos || colon < 2 || upper.find("FILE:") != AnsiString::npos;
  if (local) {
    // "setup.exe /s" is cut at 9, giving file "setup.exe" and arguments "/s". Without a cut,
    // substr takes the whole link.
    size_t cut = link.find(' ');
    if (cut == AnsiString::npos) cut = link.find('?');
    action.file = link.substr(0, cut);
    if (cut != AnsiString::npos) action.arguments = link.substr(cut + 1, kMaxArguments);
    const AnsiString ext = UpperCase(ExtractFileExt(action.file));
    if (ext.compare(0, 4, ".WAV") == 0) action.kind = TLinkKind::Sound;
    else if (ext.compare(0, 4, ".EXE") == 0) action.kind = TLinkKind::Program;
    return action;
  }
  if (upper.find("MAILTO:") != AnsiString::npos || upper.find("HTTP:") != AnsiString::npos)
    action.kind = TLinkKind::Shell;
  return action;
}

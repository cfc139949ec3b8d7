/*
 * Puts native Windows controls, and a few painted ones, behind classes whose state is kept as
 * named properties. CreateParams turns properties into a window class and styles, and InitWnd
 * sends what needs a live handle_. CNCommand, CNScroll and CNNotify carry user actions back,
 * storing values and firing events. ApplyProperty goes the other way and pushes a changed property
 * into the window, while ReadProperty refreshes a stored value from it. FillGuard and Filling()
 * separate the program's own messages from the user's, and SaveWnd keeps state that a re-created
 * window needs.
 */
#include "ui/StdCtrls_w32.h"

#include "base/LazyProc_w32.h"
#include "ui/ProgressScale.h"

#include <richedit.h>

#include <algorithm>
#include <cstring>

#include "ui/Forms_w32.h"

namespace ui::win {

namespace {

// Takes "\r\n", "\r" and "\n" as one break each. "a\r\n\r\nb" gives "a", "" and "b"; a break at
// the very end adds no empty line, so "a\r\n" gives just "a", and empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t e = text.find_first_of("\r\n", i);
    if (e == std::string::npos) {
      lines.push_back(text.substr(i));
      break;
    }
    lines.push_back(text.substr(i, e - i));
    i = e + ((text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string r;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) r += "\r\n";
    r += lines[i];
  }
  return r;
}

// Hands out the stored list itself, so writing through the result changes the data without
// notifying the control. prop must name an existing nested object, since the pointer is not
// tested.
std::vector<std::string>& StringsOf(TControl* c, const char* prop) {
  return c->GetObject(prop)->List("Strings");
}

DWORD BorderExStyle(TControl* c) {
  return c->Has("BorderStyle") && c->GetEnumIdent("BorderStyle") == "bsSingle" ? WS_EX_CLIENTEDGE : 0;
}

DWORD TabStyle(TControl* c) { return c->Has("TabStop") && c->Bool("TabStop") ? WS_TABSTOP : 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Labels and static texts

void TLabelControl::CreateParams(TCreateParams& p) {
  TControl::CreateParams(p);
  p.SystemClass = "Static";
  // Without SS_NOTIFY a static control sends no STN_CLICKED or STN_DBLCLK, and CNCommand would
  // have nothing to turn into events.
  p.Style |= SS_NOTIFY;
  std::string a = GetEnumIdent("Alignment");
  bool wrap = Has("WordWrap") && Bool("WordWrap");
  if (a == "taCenter") p.Style |= SS_CENTER;
  else if (a == "taRightJustify") p.Style |= SS_RIGHT;
  else p.Style |= wrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
  if (Has("ShowAccelChar") && !Bool("ShowAccelChar")) p.Style |= SS_NOPREFIX;
  // SS_CENTERIMAGE centres a single line and turns wrapping off, so a label that wraps does
  // without it.
  if (Has("Layout") && GetEnumIdent("Layout") == "tlCenter" && !wrap) p.Style |= SS_CENTERIMAGE;
  if (Has("EllipsisPosition")) {
    // The ellipsis styles are values of one bit field, not separate flags, so a single one is
    // picked by index; 0 and values outside 1..3 add nothing.
    static const DWORD ellipsis[] = {0, SS_PATHELLIPSIS, SS_ENDELLIPSIS, SS_WORDELLIPSIS};
    int e = Int("EllipsisPosition");
    if (e > 0 && e < 4) p.Style |= ellipsis[e];
  }
}

void TLabelControl::CNCommand(WORD code) {
  if (code == STN_CLICKED) Click();
  else if (code == STN_DBLCLK) Fire("OnDblClick");
}

bool TLabelControl::ApplyProperty(const std::string& n) {
  if (n == "Caption" && handle_ && Has("AutoSize") && Bool("AutoSize") && !IsLoading()) {
    // The class library sizes an automatic label to its text.
    std::string t = Str("Caption");
    SetWindowTextA(handle_, t.c_str());
    if (!(Has("WordWrap") && Bool("WordWrap"))) {
      HDC dc = GetDC(handle_);
      HGDIOBJ old = SelectObject(dc, FontHandle());
      RECT r{0, 0, 0, 0};
      // An empty caption is measured as one space so that the label keeps the height of a text
      // line. The label's font has to be selected first, since DT_CALCRECT measures with the font
      // in the DC.
      DrawTextA(dc, t.empty() ? " " : t.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
      SelectObject(dc, old);
      ReleaseDC(handle_, dc);
      SetBounds(Left(), Top(), r.right, r.bottom);
    }
    Invalidate();
    return true;
  }
  if (n == "Transparent" || n == "Glow" || n == "GlowSize" || n == "FocusControl") {
    Invalidate();
    return true;
  }
  return false;
}

void TStaticTextControl::CreateParams(TCreateParams& p) {
  TLabelControl::CreateParams(p);
  std::string b = GetEnumIdent("BorderStyle");
  if (b == "sbsSingle") p.Style |= WS_BORDER;
  else if (b == "sbsSunken") p.Style |= SS_SUNKEN;
}

// ---------------------------------------------------------------------------------------------
// Edits

void TEditControl::CreateParams(TCreateParams& p) {
  TControl::CreateParams(p);
  p.SystemClass = "Edit";
  // EditMask().Format makes the shown text from the stored value; EditMask().Text goes the other
  // way in CNCommand and ReadProperty.
  p.Caption = EditMask().Format(Str("Text"));
  p.Style |= ES_AUTOHSCROLL | TabStyle(this);
  p.ExStyle |= BorderExStyle(this);
  if (Int("PasswordChar") != 0) p.Style |= ES_PASSWORD;
  if (Bool("ReadOnly")) p.Style |= ES_READONLY;
  std::string cc = GetEnumIdent("CharCase");
  if (cc == "ecUpperCase") p.Style |= ES_UPPERCASE;
  else if (cc == "ecLowerCase") p.Style |= ES_LOWERCASE;
  if (Has("HideSelection") && !Bool("HideSelection")) p.Style |= ES_NOHIDESEL;
  std::string a = Has("Alignment") ? GetEnumIdent("Alignment") : std::string();
  if (a == "taCenter") p.Style |= ES_CENTER;
  else if (a == "taRightJustify") p.Style |= ES_RIGHT;
  if (Has("NumbersOnly") && Bool("NumbersOnly")) p.Style |= ES_NUMBER;
  if (Has("OEMConvert") && Bool("OEMConvert")) p.Style |= ES_OEMCONVERT;
}

void TEditControl::InitWnd() {
  // EM_LIMITTEXT takes 0 as the system's largest length, so a MaxLength of 0 means no limit of its
  // own, not an edit that accepts nothing.
  SendMessageA(handle_, EM_LIMITTEXT, WPARAM(Int("MaxLength")), 0);
  if (Int("PasswordChar") != 0) SendMessageA(handle_, EM_SETPASSWORDCHAR, WPARAM(Int("PasswordChar")), 0);
  SetTextHint();
}

void TEditControl::SetTextHint() {
  // The grey prompt of an empty edit; the window takes it only as wide text.
  if (!handle_ || !Has("TextHint")) return;
  std::string hint = Str("TextHint");
  // An empty hint is sent just when an earlier one was set, to clear the old prompt.
  if (hint.empty() && !textHintSet_) return;
  // One UTF-16 unit per byte is enough room, and the extra unit keeps the buffer non-empty for an
  // empty hint. A failed conversion returns 0 and leaves an empty prompt.
  std::wstring wide(hint.size() + 1, L'\0');
  int n = MultiByteToWideChar(CP_ACP, 0, hint.data(), int(hint.size()), wide.data(), int(wide.size()));
  wide.resize(size_t(n > 0 ? n : 0));
  constexpr UINT kSetCueBanner = 0x1501;  // EM_SETCUEBANNER
  SendMessageW(handle_, kSetCueBanner, FALSE, LPARAM(wide.c_str()));
  textHintSet_ = true;
}

// Text is stored before the event, so an OnChange handler finds the new value. An EN_CHANGE that
// arrives while Filling() holds is not taken as the user's edit.
void TEditControl::CNCommand(WORD code) {
  if (code != EN_CHANGE || Filling()) return;
  StoreStr("Text", EditMask().Text(WindowText(handle_)));
  Fire("OnChange");
}

TEditMask TEditControl::EditMask() { return Has("EditMask") ? TEditMask(Str("EditMask")) : TEditMask(); }

void TEditControl::WndProc(TMessage& m) {
  if (!MaskInput(m)) TWinControl::WndProc(m);
}

// Returns true when the message has been dealt with here and must not reach the edit; WndProc then
// skips the base class. False leaves it to the usual handling, as for an edit without a mask.
bool TEditControl::MaskInput(TMessage& m) {
  switch (m.Msg) {
    case WM_CHAR:  // control characters other than backspace stay the edit's own (copy, paste)
      if (m.WParam < 0x20 && m.WParam != VK_BACK) return false;
      break;
    case WM_KEYDOWN:
      // Other keys either move the caret without changing text or arrive again as WM_CHAR, so
      // Delete is the one key-down the mask has to handle.
      if (m.WParam != VK_DELETE) return false;
      break;
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
      break;
    default:
      return false;
  }
  if (!handle_ || !Has("EditMask") || Bool("ReadOnly")) return false;
  TEditMask mask = EditMask();
  if (mask.Empty()) return false;
  m.Result = 0;
  // A message handled here does not reach the base WndProc, so the key event is fired from this
  // point. Doing it before the text is read lets the mask see what a handler changed in the edit.
  if ((m.Msg == WM_CHAR || m.Msg == WM_KEYDOWN) && !FireKey(m)) return true;  // a handler took the key
  // From here the mask works on copies of the text and the selection. A selection from 2 to 5
  // becomes start 2 and length 3; both go back to the window at the end.
  std::string shown = WindowText(handle_);
  DWORD s = 0, e = 0;
  SendMessageA(handle_, EM_GETSEL, WPARAM(&s), LPARAM(&e));
  size_t start = s, length = e - s;
  if (m.Msg == WM_CHAR && m.WParam == VK_BACK) {
    mask.Backspace(shown, start, length);
  } else if (m.Msg == WM_CHAR) {
    if (!mask.Type(shown, start, length, char(m.WParam))) MessageBeep(MB_OK);
  } else if (m.Msg == WM_PASTE) {
    // Pasted text goes through the mask as if typed; characters it refuses are dropped.
    std::string clip;
    if (IsClipboardFormatAvailable(CF_TEXT) && OpenClipboard(handle_)) {
      if (HANDLE h = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(h))) {
          clip = p;
          GlobalUnlock(h);
        }
      }
      CloseClipboard();
    }
    for (char c : clip) mask.Type(shown, start, length, c);
  } else {
    // A cut is a copy followed by a delete; the copy must run while the window still holds the
    // selected text.
    if (m.Msg == WM_CUT) Perform(WM_COPY);
    mask.Delete(shown, start, length);
  }
  // Setting the text raises EN_CHANGE, through which CNCommand stores the value and fires
  // OnChange, so input that changed nothing skips it. It also resets the caret, which is why the
  // selection is set afterwards.
  if (shown != WindowText(handle_)) SetWindowTextA(handle_, shown.c_str());
  SendMessageA(handle_, EM_SETSEL, WPARAM(start), LPARAM(start + length));
  return true;
}

// True tells the caller that the change needs nothing more. It is returned without a window too,
// since CreateParams and InitWnd read the stored values once there is one.
bool TEditControl::ApplyProperty(const std::string& n) {
  if (n == "Text") {
    if (handle_) {
      // The class library fires OnChange for a text set by the program too. The new value is
      // the stored one: reading Text here would fetch the window's old text over it.
      std::string t = EditMask().Format(Slot(*FindProp("Text")).s);
      // There is no FillGuard here because the EN_CHANGE is wanted: it makes CNCommand fire
      // OnChange. The comparison keeps an assignment of the same text quiet.
      if (WindowText(handle_) != t) SetWindowTextA(handle_, t.c_str());
    }
    return true;
  }
  if (n == "EditMask") {
    // The text as last stored (the window still shows the old mask) fitted into the new one.
    if (handle_) {
      std::string t = EditMask().Format(Slot(*FindProp("Text")).s);
      if (WindowText(handle_) != t) SetWindowTextA(handle_, t.c_str());
    }
    return true;
  }
  if (n == "MaxLength") {
    if (handle_) SendMessageA(handle_, EM_LIMITTEXT, WPARAM(Int("MaxLength")), 0);
    return true;
  }
  if (n == "ReadOnly") {
    if (handle_) SendMessageA(handle_, EM_SETREADONLY, Bool("ReadOnly"), 0);
    return true;
  }
  if (n == "TextHint") {
    SetTextHint();
    return true;
  }
  if (n == "AutoSelect" || n == "AutoSize") return true;
  return false;
}

// Needs a live handle_, which it does not test. The text passes through the mask, so the slot gets
// the same form that CNCommand stores.
bool TEditControl::ReadProperty(const std::string& n) {
  if (n != "Text") return false;
  const TPropInfo* p = FindProp("Text");
  Slot(*p).s = EditMask().Text(WindowText(handle_));
  return true;
}

int TEditControl::SelStart() {
  DWORD s = 0, e = 0;
  if (handle_) SendMessageA(handle_, EM_GETSEL, WPARAM(&s), LPARAM(&e));
  return int(s);
}

int TEditControl::SelLength() {
  DWORD s = 0, e = 0;
  if (handle_) SendMessageA(handle_, EM_GETSEL, WPARAM(&s), LPARAM(&e));
  return int(e - s);
}

// SetSel(0, -1) sends 0 and -1, which EM_SETSEL takes as the whole text; SetSel(4, 0) sends 4 and
// 4 and just places the caret.
void TEditControl::SetSel(int start, int length) {
  if (handle_) SendMessageA(handle_, EM_SETSEL, WPARAM(start), LPARAM(start + length));
}

// ---------------------------------------------------------------------------------------------
// Memos

void TMemoControl::CreateParams(TCreateParams& p) {
  TEditControl::CreateParams(p);
  p.Caption = JoinLines(StringsOf(this, "Lines"));
  // A multiline edit wraps just when ES_AUTOHSCROLL is missing, so the style inherited from the
  // single-line edit is removed first and given back when WordWrap is off.
  p.Style &= ~DWORD(ES_AUTOHSCROLL | ES_PASSWORD);
  p.Style |= ES_MULTILINE | ES_AUTOVSCROLL;
  if (Bool("WantReturns")) p.Style |= ES_WANTRETURN;
  if (!Bool("WordWrap")) p.Style |= ES_AUTOHSCROLL;
  std::string sb = GetEnumIdent("ScrollBars");
  if (sb == "ssVertical" || sb == "ssBoth") p.Style |= WS_VSCROLL;
  if (sb == "ssHorizontal" || sb == "ssBoth") p.Style |= WS_HSCROLL;
}

void TMemoControl::InitWnd() { TEditControl::InitWnd(); }

// The window may hold newer text than the store, so it is split again before the list is returned.
// Without a window the stored list is the current one.
std::vector<std::string> TMemoControl::Lines() {
  if (handle_) PullLines();
  return StringsOf(this, "Lines");
}

// Assigning to the list notifies nobody; the call of Changed reports the new lines so that the
// window can follow.
void TMemoControl::SetLines(const std::vector<std::string>& lines) {
  TPersistent* s = GetObject("Lines");
  s->List("Strings") = lines;
  s->Changed(*s->FindProp("Strings"));
}

std::string TMemoControl::TextWithBreaks() { return JoinLines(Lines()); }

void TMemoControl::PullLines() {
  if (!handle_) return;
  StoreList("Lines", SplitLines(WindowText(handle_)));
}

void TMemoControl::SaveWnd() { PullLines(); }

// Lines and Text are both stored from one reading of the window, before OnChange fires. The base
// version would store Text alone and run it through the edit mask.
void TMemoControl::CNCommand(WORD code) {
  if (code != EN_CHANGE || Filling()) return;
  std::string t = WindowText(handle_);
  StoreList("Lines", SplitLines(t));
  StoreStr("Text", t);
  Fire("OnChange");
}

void TMemoControl::ItemsChanged(TPersistent& strings) {
  if (!handle_) return;
  std::string t = JoinLines(strings.List("Strings"));
  // When the window already shows these lines it is left alone, which keeps its caret and scroll
  // position.
  if (WindowText(handle_) != t) SetWindowTextA(handle_, t.c_str());
}

bool TMemoControl::ApplyProperty(const std::string& n) {
  if (n == "Text") {  // a memo's text is its lines
    ++storing_;
    StoreList("Lines", SplitLines(Str("Text")));
    --storing_;
    if (handle_) SetWindowTextA(handle_, Str("Text").c_str());
    return true;
  }
  return TEditControl::ApplyProperty(n);
}

bool TMemoControl::ReadProperty(const std::string& n) {
  if (n == "Text") {
    Slot(*FindProp("Text")).s = WindowText(handle_);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Rich edit: riched20's ANSI class where it exists, else msftedit's.

namespace {
// The choice is made on the first call and kept in cls. The library must be loaded before a window
// of its class can be created; with neither library the result is a plain edit, which does not
// know the RTF messages.
const char* RichEditClass() {
  static const char* cls = nullptr;
  if (!cls) {
    if (LoadSystemLibrary("riched20.dll")) cls = "RichEdit20A";
    else if (LoadSystemLibrary("msftedit.dll")) cls = "RICHEDIT50W";
    else cls = "Edit";
  }
  return cls;
}

// Reading position for EM_STREAMIN. text is borrowed, so the string must outlive the message; a
// StreamIn on the stack is enough because SendMessage returns after the stream has ended.
struct StreamIn {
  const std::string* text;
  size_t pos;
};

// Delivers the next piece of text and its size; a piece of 0 bytes ends the stream. With 10000
// bytes and a buffer of 4096 the calls give 4096, 4096, 1808 and then 0. The return value 0 means
// no error.
DWORD CALLBACK StreamInProc(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* got) {
  auto* s = reinterpret_cast<StreamIn*>(cookie);
  size_t n = std::min(size_t(cb), s->text->size() - s->pos);
  std::memcpy(buf, s->text->data() + s->pos, n);
  s->pos += n;
  *got = LONG(n);
  return 0;
}

DWORD CALLBACK StreamOutProc(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* done) {
  reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<char*>(buf), size_t(cb));
  *done = cb;
  return 0;
}
}  // namespace

void TRichEditControl::CreateParams(TCreateParams& p) {
  TMemoControl::CreateParams(p);
  p.SystemClass = RichEditClass();
  p.Style |= ES_SAVESEL;
  if (!Bool("HideScrollBars")) p.Style |= ES_DISABLENOSCROLL;
}

void TRichEditControl::InitWnd() {
  // EM_EXLIMITTEXT reads 0 as its 64K default, so an unset MaxLength is sent as 0x7FFFFFFE to lift
  // that limit.
  SendMessageA(handle_, EM_EXLIMITTEXT, 0, LPARAM(Int("MaxLength") > 0 ? Int("MaxLength") : 0x7FFFFFFE));
  // A rich edit sends no EN_CHANGE until its event mask asks for it; without this line CNCommand
  // would not hear of typing.
  SendMessageA(handle_, EM_SETEVENTMASK, 0, ENM_CHANGE);
  if (!rtf_.empty()) {
    // The guard keeps CNCommand from storing text and firing OnChange while the control is filled
    // from rtf_.
    FillGuard g(this);
    StreamIn s{&rtf_, 0};
    EDITSTREAM es{DWORD_PTR(&s), 0, StreamInProc};
    SendMessageA(handle_, EM_STREAMIN, SF_RTF, LPARAM(&es));
  }
}

// The plain lines are saved in either case. Formatted text is streamed out just when rtf_ already
// holds some, so a control filled with plain text stays plain; InitWnd streams the result into the
// next window.
void TRichEditControl::SaveWnd() {
  TMemoControl::SaveWnd();
  if (!rtf_.empty()) {  // keep the formatting of rich text across re-creation
    std::string out;
    EDITSTREAM es{DWORD_PTR(&out), 0, StreamOutProc};
    SendMessageA(handle_, EM_STREAMOUT, SF_RTF, LPARAM(&es));
    rtf_ = out;
  }
}

void TRichEditControl::CNCommand(WORD code) { TMemoControl::CNCommand(code); }

bool TRichEditControl::LoadRtf(const std::string& rtf) {
  // Stored before the window is asked for: if there is none now, this call returns false, but a
  // later InitWnd can still stream the text in.
  rtf_ = rtf;
  if (!Handle()) return false;
  {
    FillGuard g(this);
    StreamIn s{&rtf_, 0};
    EDITSTREAM es{DWORD_PTR(&s), 0, StreamInProc};
    SendMessageA(handle_, EM_STREAMIN, SF_RTF, LPARAM(&es));
  }
  // CNCommand ignored the changes made under the guard, so Lines has to be fetched explicitly.
  PullLines();
  return true;
}

bool TRichEditControl::LoadFromFile(const std::string& path) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  std::string data;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got) data.append(buf, got);
  CloseHandle(f);
  if (data.compare(0, 5, "{\\rtf") == 0) return LoadRtf(data);
  // Left in place, the old RTF would make SaveWnd and InitWnd go on treating the content as rich
  // text.
  rtf_.clear();
  SetLines(SplitLines(data));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Buttons

bool TButtonControl::IsGraphic() const {
  return InheritsFrom("TSpeedButton") || InheritsFrom("TRzBmpButton");
}

std::string TButtonControl::GlyphProperty() {
  if (Has("Glyph")) return "Glyph";
  if (Has("Bitmaps")) return "Bitmaps.Up";
  return {};
}

void TButtonControl::CreateParams(TCreateParams& p) {
  TControl::CreateParams(p);
  p.SystemClass = "Button";
  p.Style |= TabStyle(this);
  if (IsGraphic()) p.Style &= ~DWORD(WS_TABSTOP);
  p.Style |= ButtonType(Has("Default") && Bool("Default"));
  if (Has("WordWrap") && Bool("WordWrap")) p.Style |= BS_MULTILINE;
  if (Has("Flat") && Bool("Flat")) p.Style |= BS_FLAT;
  // Kind supplies a caption when none was given. The table runs parallel to results in Click and
  // must keep the same order: index 1 is "OK" here and mrOk there.
  if (p.Caption.empty() && Has("Kind")) {
    static const char* const kinds[] = {"", "OK", "Cancel", "&Help", "&Yes", "&No", "&Close",
                                        "Abort", "&Retry", "&Ignore", "&All"};
    int k = Int("Kind");
    if (k > 0 && k < 11) p.Caption = kinds[k];
  }
}

bool TButtonControl::HasButtonStyle() {
  // TButton's Style; TBitBtn's Style of the same name is the older glyph-drawing style.
  const TPropInfo* p = FindProp("Style");
  return p && p->enumType && p->enumType->name == "TCustomButtonStyle";
}

// Button types share one field and cannot be combined, so style and default state are mapped to a
// single value. Style 2 on a default button gives 0xD from major version 6 on and BS_DEFPUSHBUTTON
// below it.
DWORD TButtonControl::ButtonType(bool isDefault) {
  // Command links and split buttons exist from Windows Vista on; older systems show a push button.
  constexpr DWORD kSplitButton = 0xC, kDefSplitButton = 0xD;
  constexpr DWORD kCommandLink = 0xE, kDefCommandLink = 0xF;
  // A glass button draws itself, whatever its style.
  int style = HasButtonStyle() && !InheritsFrom("TAeroButton") ? Int("Style") : 0;
  if (style != 0 && LOBYTE(LOWORD(GetVersion())) >= 6) {
    if (style == 1) return isDefault ? kDefCommandLink : kCommandLink;
    if (style == 2) return isDefault ? kDefSplitButton : kSplitButton;
  }
  return isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButtonControl::SetCommandLinkHint() {
  if (!handle_ || !Has("CommandLinkHint")) return;
  std::string hint = Str("CommandLinkHint");
  if (hint.empty() && !(HasButtonStyle() && Int("Style") == 1)) return;  // only links have notes
  std::wstring wide(hint.size() + 1, L'\0');
  int n = MultiByteToWideChar(CP_ACP, 0, hint.data(), int(hint.size()), wide.data(), int(wide.size()));
  wide.resize(size_t(n > 0 ? n : 0));
  constexpr UINT kSetNote = 0x1609;  // BCM_SETNOTE
  SendMessageW(handle_, kSetNote, 0, LPARAM(wide.c_str()));
}

void TButtonControl::InitWnd() {
  SetCommandLinkHint();
  std::string gp = GlyphProperty();
  if (gp.empty()) return;
  TPersistent* g = GetObject(gp);
  if (!g || !g->HasProp("Data")) return;
  TBitmapData pic;
  if (!pic.LoadFromPictureData(g->Binary("Data"))) return;
  if (Has("NumGlyphs") && Int("NumGlyphs") > 1) {
    // A glyph strip: the first image is the normal look.
    TBitmapData first;
    int n = Int("NumGlyphs"), w = pic.Width() / n;
    HBITMAP all = pic.CreateBitmap();
    HDC dc = GetDC(nullptr);
    HDC src = CreateCompatibleDC(dc), dst = CreateCompatibleDC(dc);
    HBITMAP one = CreateCompatibleBitmap(dc, w, pic.Height());
    HGDIOBJ o1 = SelectObject(src, all), o2 = SelectObject(dst, one);
    BitBlt(dst, 0, 0, w, pic.Height(), src, 0, 0, SRCCOPY);
    // Both bitmaps leave their DCs before LoadFromBitmap and DeleteObject: GDI does not delete a
    // selected bitmap, and reading its bits requires it to be unselected too.
    SelectObject(src, o1);
    SelectObject(dst, o2);
    DeleteDC(src);
    DeleteDC(dst);
    ReleaseDC(nullptr, dc);
    first.LoadFromBitmap(one);
    DeleteObject(one);
    DeleteObject(all);
    pic = first;
  }
  // BM_SETIMAGE does not make the button the owner of the bitmap, so glyph_ keeps the handle and a
  // repeated InitWnd frees the former one.
  if (glyph_) DeleteObject(glyph_);
  glyph_ = pic.CreateBitmap();
  SendMessageA(handle_, BM_SETIMAGE, IMAGE_BITMAP, LPARAM(glyph_));
}

void TButtonControl::SaveWnd() {}

void TButtonControl::CNCommand(WORD code) {
  if (code == BN_CLICKED) Click();
}

// The form's ModalResult is set before the click event runs, so a handler can still change it, for
// example back to 0. The button's own ModalResult goes before the one implied by Kind: Kind 4
// gives mrYes, while 3 and 6 give 0 and leave the form's value alone.
void TButtonControl::Click() {
  TForm* form = ParentForm();
  int mr = Has("ModalResult") ? Int("ModalResult") : 0;
  if (mr == 0 && Has("Kind")) {
    static const int results[] = {0, mrOk, mrCancel, 0, mrYes, mrNo, 0, mrAbort, mrRetry, mrIgnore, 8};
    int k = Int("Kind");
    if (k > 0 && k < 11) mr = results[k];
  }
  if (form && mr != 0) form->ModalResult = mr;
  TControl::Click();
}

bool TButtonControl::ApplyProperty(const std::string& n) {
  if (n == "Style" && HasButtonStyle()) return false;  // a new window of the new kind
  if (n == "ModalResult" || n == "Cancel" || n == "Spacing" || n == "Margin" || n == "Layout" ||
      n == "Style" || n == "GroupIndex" || n == "AllowAllUp" || n == "Transparent" ||
      n == "ElevationRequired" || n == "ImageIndex" || n == "DisabledImageIndex" ||
      n == "HotImageIndex" || n == "PressedImageIndex" || n == "SelectedImageIndex" ||
      n == "StylusHotImageIndex" || n == "ImageAlignment" || n == "Images" || n == "DropDownMenu")
    return true;
  if (n == "CommandLinkHint") {
    SetCommandLinkHint();
    return true;
  }
  if (n == "Default") {
    // Going through ButtonType keeps a command link or split button what it is; a bare
    // BS_DEFPUSHBUTTON would turn it into a push button.
    if (handle_) SendMessageA(handle_, BM_SETSTYLE, ButtonType(Bool("Default")), TRUE);
    return true;
  }
  if (n == "*nested" || n == "Glyph" || n == "Kind" || n == "NumGlyphs") {
    if (handle_) InitWnd();
    return true;
  }
  if (n == "Down") {
    if (handle_) SendMessageA(handle_, BM_SETSTATE, Bool("Down"), 0);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Check boxes and radio buttons (state managed here, as the class library's are)

void TCheckControl::CreateParams(TCreateParams& p) {
  TControl::CreateParams(p);
  p.SystemClass = "Button";
  // These are the non-automatic types: the button reports a click but leaves its mark alone, and
  // CNCommand sets the state through SetChecked. An automatic type would change the mark by itself
  // as well.
  p.Style |= TabStyle(this) | (IsRadio() ? BS_RADIOBUTTON : BS_3STATE);
  if (Bool("WordWrap")) p.Style |= BS_MULTILINE;
  if (GetEnumIdent("AlignmentVertical") == "tlTop") p.Style |= BS_TOP;
}

void TCheckControl::InitWnd() {
  int state = Bool("Checked") ? BST_CHECKED : BST_UNCHECKED;
  if (Has("State") && GetEnumIdent("State") == "cbGrayed") state = BST_INDETERMINATE;
  SendMessageA(handle_, BM_SETCHECK, WPARAM(state), 0);
}

void TCheckControl::CNCommand(WORD code) {
  if (code != BN_CLICKED || Filling()) return;
  if (IsRadio()) {
    if (!Bool("Checked")) SetChecked(true);
    else Click();  // a click on a checked radio button still clicks
  } else {
    SetChecked(!Bool("Checked"));
  }
}

// Checked and State describe one thing, so whichever was set is copied into the other before the
// window is updated. A radio button that becomes checked clears its checked siblings; one being
// cleared touches no others.
bool TCheckControl::ApplyProperty(const std::string& n) {
  if (n == "Checked" || n == "State") {
    bool checked;
    if (n == "State") {
      checked = GetEnumIdent("State") == "cbChecked";
      ++storing_;
      StoreOrd("Checked", checked);
      --storing_;
    } else {
      checked = Bool("Checked");
      if (Has("State")) StoreOrd("State", checked ? 1 : 0);
    }
    if (handle_) InitWnd();
    if (checked && IsRadio()) {
      // One checked radio button per parent.
      if (TWinControl* p = ParentControl())
        for (TControl* c : p->ChildControls())
          if (c != this && c->InheritsFrom("TRzRadioButton") && c->Bool("Checked")) c->SetBool("Checked", false);
    }
    // A state set by the program clicks too. When radio button B takes over from A, A goes off
    // without a click and B clicks once.
    if (!IsLoading() && (!IsRadio() || checked)) Click();
    return true;
  }
  if (n == "Transparent" || n == "HotTrack" || n == "FrameColor" || n == "AllowGrayed") return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// List boxes

void TListBoxControl::CreateParams(TCreateParams& p) {
  TControl::CreateParams(p);
  p.SystemClass = "ListBox";
  p.Caption.clear();
  p.Style |= LBS_NOTIFY | WS_VSCROLL | LBS_HASSTRINGS | TabStyle(this);
  p.ExStyle |= BorderExStyle(this);
  if (!Bool("IntegralHeight")) p.Style |= LBS_NOINTEGRALHEIGHT;
  if (Bool("Sorted")) p.Style |= LBS_SORT;
  if (Bool("MultiSelect")) p.Style |= Bool("ExtendedSelect") ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
  if (Int("Columns") > 0) p.Style |= LBS_MULTICOLUMN | WS_HSCROLL;
}

std::vector<std::string> TListBoxControl::Items() { return StringsOf(this, "Items"); }

void TListBoxControl::SetItems(const std::vector<std::string>& items) {
  TPersistent* s = GetObject("Items");
  s->List("Strings") = items;
  s->Changed(*s->FindProp("Strings"));
}

void TListBoxControl::FillWindow() {
  FillGuard g(this);
  // Redrawing is off during the refill so that rows are not painted one by one; switching it on
  // again does not repaint the list, hence the InvalidateRect.
  SendMessageA(handle_, WM_SETREDRAW, FALSE, 0);
  SendMessageA(handle_, LB_RESETCONTENT, 0, 0);
  for (const auto& s : Items()) SendMessageA(handle_, LB_ADDSTRING, 0, LPARAM(s.c_str()));
  // A sorted list box places strings by itself. Without reading them back, row i of the window and
  // Items()[i] could be different strings.
  if (Bool("Sorted")) {  // the store follows the window's order
    std::vector<std::string> sorted;
    int n = int(SendMessageA(handle_, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      int len = int(SendMessageA(handle_, LB_GETTEXTLEN, WPARAM(i), 0));
      std::string t(size_t(len > 0 ? len : 0) + 1, '\0');
      SendMessageA(handle_, LB_GETTEXT, WPARAM(i), LPARAM(t.data()));
      t.resize(size_t(len > 0 ? len : 0));
      sorted.push_back(t);
    }
    StoreList("Items", sorted);
  }
  SendMessageA(handle_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(handle_, nullptr, TRUE);
}

void TListBoxControl::InitWnd() {
  SendMessageA(handle_, LB_SETITEMHEIGHT, 0, LPARAM(Int("ItemHeight") > 0 ? Int("ItemHeight") : 13));
  // The refill empties the list and its selection, so the selection messages have to follow it. In
  // a multi-select list the selected rows come from selected_, filled by SaveWnd, and ItemIndex
  // just places the caret.
  FillWindow();
  FillGuard g(this);
  int idx = Int("ItemIndex");
  if (MultiSelect()) {
    for (size_t i = 0; i < selected_.size(); ++i)
      if (selected_[i]) SendMessageA(handle_, LB_SETSEL, TRUE, LPARAM(i));
    if (idx >= 0) SendMessageA(handle_, LB_SETCARETINDEX, WPARAM(idx), FALSE);
  } else {
    SendMessageA(handle_, LB_SETCURSEL, WPARAM(idx), 0);
  }
}

// Reads the selection while the window still exists. LB_GETSEL reports failure as a negative
// number, so the test for > 0 counts that as not selected.
void TListBoxControl::SaveWnd() {
  if (!handle_) return;
  int n = int(SendMessageA(handle_, LB_GETCOUNT, 0, 0));
  selected_.assign(size_t(n > 0 ? n : 0), false);
  for (int i = 0; i < n; ++i) selected_[size_t(i)] = SendMessageA(handle_, LB_GETSEL, WPARAM(i), 0) > 0;
  ReadProperty("ItemIndex");
}

// With a window, the window answers. Without one, the i >= 0 test keeps Selected(-1) from being
// true when ItemIndex is -1, and in a multi-select list a row past the end of selected_ counts as
// unselected.
bool TListBoxControl::Selected(int i) {
  if (handle_) return SendMessageA(handle_, LB_GETSEL, WPARAM(i), 0) > 0;
  if (!MultiSelect()) return i >= 0 && i == ItemIndex();
  return i >= 0 && size_t(i) < selected_.size() && selected_[size_t(i)];
}

// selected_ grows on demand: SetSelected(5, true) on an empty vector makes 6 entries with the last
// one set. In a single-select list, clearing a row that is not the current one does nothing.
void TListBoxControl::SetSelected(int i, bool v) {
  if (i < 0) return;
  if (!MultiSelect()) {
    if (v) SetItemIndex(i);
    else if (ItemIndex() == i) SetItemIndex(-1);
    return;
  }
  if (selected_.size() <= size_t(i)) selected_.resize(size_t(i) + 1, false);
  selected_[size_t(i)] = v;
  if (handle_) SendMessageA(handle_, LB_SETSEL, v, LPARAM(i));
}

void TListBoxControl::CNCommand(WORD code) {
  if (Filling()) return;
  if (code == LBN_SELCHANGE) {
    ReadProperty("ItemIndex");
    Click();
  } else if (code == LBN_DBLCLK) {
    Fire("OnDblClick");
  }
}

void TListBoxControl::ItemsChanged(TPersistent&) {
  selected_.clear();
  if (handle_) {
    FillWindow();
    FillGuard g(this);
    if (!MultiSelect()) SendMessageA(handle_, LB_SETCURSEL, WPARAM(Int("ItemIndex")), 0);
  }
}

bool TListBoxControl::ApplyProperty(const std::string& n) {
  if (n == "ItemIndex") {
    if (handle_) {
      FillGuard g(this);
      if (MultiSelect()) {
        // In a multi-select list LB_SETSEL with index -1 addresses all rows, so the former
        // selection is dropped before the new row is set.
        SendMessageA(handle_, LB_SETSEL, FALSE, -1);
        if (Int("ItemIndex") >= 0) SendMessageA(handle_, LB_SETSEL, TRUE, LPARAM(Int("ItemIndex")));
      } else {
        SendMessageA(handle_, LB_SETCURSEL, WPARAM(Int("ItemIndex")), 0);
      }
    }
    return true;
  }
  if (n == "ItemHeight") {
    if (handle_) SendMessageA(handle_, LB_SETITEMHEIGHT, 0, LPARAM(Int("ItemHeight")));
    return true;
  }
  if (n == "Flat" || n == "AllowGrayed" || n == "ShowGlyphs" || n == "FileEdit" || n == "DirLabel" ||
      n == "FileList")
    return true;
  return false;
}

// In a multi-select list the caret row stands for ItemIndex. The caret stays on a row even when
// nothing is selected, so a selection count of 0 is turned into -1.
bool TListBoxControl::ReadProperty(const std::string& n) {
  if (n != "ItemIndex") return false;
  int idx = MultiSelect() ? int(SendMessageA(handle_, LB_GETCARETINDEX, 0, 0))
                          : int(SendMessageA(handle_, LB_GETCURSEL, 0, 0));
  if (MultiSelect() && idx >= 0 && SendMessageA(handle_, LB_GETSELCOUNT, 0, 0) == 0) idx = -1;
  Slot(*FindProp("ItemIndex")).ord = idx < 0 ? -1 : idx;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Check list box

void TCheckListBoxControl::CreateParams(TCreateParams& p) {
  TListBoxControl::CreateParams(p);
  p.Style |= LBS_OWNERDRAWFIXED;
}

// checked_ is the master copy and the item data mirrors it in the window. The vector grows to
// reach i, with new entries unchecked, and just the rectangle of that row is repainted.
void TCheckListBoxControl::SetChecked(int i, bool v) {
  if (i < 0) return;
  if (checked_.size() <= size_t(i)) checked_.resize(size_t(i) + 1, false);
  checked_[size_t(i)] = v;
  if (handle_) {
    SendMessageA(handle_, LB_SETITEMDATA, WPARAM(i), v ? 1 : 0);
    RECT r;
    if (SendMessageA(handle_, LB_GETITEMRECT, WPARAM(i), LPARAM(&r)) != LB_ERR) InvalidateRect(handle_, &r, TRUE);
  }
}

// The path for mouse and Space, so it fires OnClickCheck, which SetChecked does not. Indexes
// outside the list are ignored.
void TCheckListBoxControl::ToggleChecked(int i) {
  if (i < 0 || i >= int(Items().size())) return;
  SetChecked(i, !Checked(i));
  Fire("OnClickCheck");
}

// The vector is fitted before the base class refills the window, so that drawing finds a state for
// the rows. The refill makes new items without their item data, so PublishChecks has to come last.
void TCheckListBoxControl::ItemsChanged(TPersistent& s) {
  checked_.resize(s.List("Strings").size(), false);
  TListBoxControl::ItemsChanged(s);
  PublishChecks();
}

void TCheckListBoxControl::InitWnd() {
  TListBoxControl::InitWnd();
  PublishChecks();
}

void TCheckListBoxControl::PublishChecks() {
  if (!handle_) return;
  int n = int(SendMessageA(handle_, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) SendMessageA(handle_, LB_SETITEMDATA, WPARAM(i), Checked(i) ? 1 : 0);
}

void TCheckListBoxControl::CNDrawItem(DRAWITEMSTRUCT* di) {
  // An empty list box can send itemID -1 to have its focus shown; there is no row to paint then.
  if (int(di->itemID) < 0) return;
  HDC dc = di->hDC;
  RECT r = di->rcItem;
  bool sel = di->itemState & ODS_SELECTED;
  HBRUSH bg = CreateSolidBrush(sel ? GetSysColor(COLOR_HIGHLIGHT) : ColorToRGB(Color()));
  FillRect(dc, &r, bg);
  DeleteObject(bg);
  int h = r.bottom - r.top;
  // For a row 16 high at left 0, box is min(14, 13) = 13; it sits 1 pixel below the top from x = 2
  // to 15, and the text starts at 19.
  int box = std::min(h - 2, 13);
  RECT b{r.left + 2, r.top + (h - box) / 2, r.left + 2 + box, r.top + (h - box) / 2 + box};
  DrawFrameControl(dc, &b, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (Checked(int(di->itemID)) ? DFCS_CHECKED : 0));
  std::vector<std::string> items = StringsOf(this, "Items");
  std::string t = di->itemID < items.size() ? items[di->itemID] : std::string();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ColorToRGB(Font().color));
  RECT tr{b.right + 4, r.top, r.right, r.bottom};
  DrawTextA(dc, t.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (di->itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
}

void TCheckListBoxControl::WndProc(TMessage& m) {
  if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) {
    int x = short(LOWORD(m.LParam));
    // The row is looked up before the list reacts to the press, so the toggle goes to the row that
    // was under the mouse. A nonzero high word means the point lay outside the client area. The
    // second press of a fast pair arrives as WM_LBUTTONDBLCLK, so both messages toggle.
    LRESULT hit = SendMessageA(handle_, LB_ITEMFROMPOINT, 0, m.LParam);
    TListBoxControl::WndProc(m);
    if (!HIWORD(hit) && x < 18 && Enabled()) ToggleChecked(LOWORD(hit));
    return;
  }
  if (m.Msg == WM_KEYDOWN && m.WParam == VK_SPACE) {
    int i = int(SendMessageA(handle_, LB_GETCURSEL, 0, 0));
    if (i >= 0 && Enabled()) ToggleChecked(i);
    return;
  }
  TListBoxControl::WndProc(m);
}

// ---------------------------------------------------------------------------------------------
// Combo boxes

void TComboBoxControl::CreateParams(TCreateParams& p) {
  TControl::CreateParams(p);
  p.SystemClass = "ComboBox";
  p.Caption.clear();
  p.Style |= WS_VSCROLL | CBS_AUTOHSCROLL | TabStyle(this);
  std::string st = GetEnumIdent("Style");
  if (st == "csDropDownList") p.Style |= CBS_DROPDOWNLIST;
  else if (st == "csSimple") p.Style |= CBS_SIMPLE;
  else p.Style |= CBS_DROPDOWN;
  if (Bool("Sorted")) p.Style |= CBS_SORT;
  // The window height of a drop-down combo includes the opened list. Height 21, DropDownCount 8
  // and ItemHeight 13 give 21 + 8 * 13 + 2 = 127; the lower limits leave room for one row when the
  // properties are 0.
  if (st != "csSimple") p.Height = Height() + std::max(Int("DropDownCount"), 1) * std::max(Int("ItemHeight"), 13) + 2;
}

std::vector<std::string> TComboBoxControl::Items() { return StringsOf(this, "Items"); }

void TComboBoxControl::SetItems(const std::vector<std::string>& items) {
  TPersistent* s = GetObject("Items");
  s->List("Strings") = items;
  s->Changed(*s->FindProp("Strings"));
}

void TComboBoxControl::InitWnd() {
  FillGuard g(this);
  SendMessageA(handle_, CB_RESETCONTENT, 0, 0);
  for (const auto& s : Items()) SendMessageA(handle_, CB_ADDSTRING, 0, LPARAM(s.c_str()));
  if (Int("MaxLength") > 0) SendMessageA(handle_, CB_LIMITTEXT, WPARAM(Int("MaxLength")), 0);
  int idx = Int("ItemIndex");
  if (idx >= 0) SendMessageA(handle_, CB_SETCURSEL, WPARAM(idx), 0);
  if (!IsDropDownList() && (idx < 0 || Str("Text") != Items()[size_t(idx)])) SetWindowTextA(handle_, Str("Text").c_str());
}

void TComboBoxControl::UpdateWindowPosCombo() {}

void TComboBoxControl::CNCommand(WORD code) {
  if (Filling()) return;
  if (code == CBN_SELCHANGE) {
    // At CBN_SELCHANGE the edit part still shows the former text, so Text is taken from the items
    // and not from the window. An index of -1 gives an empty Text.
    int idx = int(SendMessageA(handle_, CB_GETCURSEL, 0, 0));
    std::vector<std::string> items = Items();
    StoreOrd("ItemIndex", idx);
    StoreStr("Text", idx >= 0 && size_t(idx) < items.size() ? items[size_t(idx)] : std::string());
    Selected();
    Click();
    if (!Fire("OnSelect")) Fire("OnChange");
  } else if (code == CBN_EDITCHANGE) {
    StoreStr("Text", WindowText(handle_));
    // CB_FINDSTRINGEXACT ignores case and returns -1 when nothing matches, so typed text that is
    // no item sets ItemIndex to -1.
    int idx = int(SendMessageA(handle_, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(Str("Text").c_str())));
    StoreOrd("ItemIndex", idx);
    Fire("OnChange");
  } else if (code == CBN_DROPDOWN) {
    Fire("OnDropDown");
  } else if (code == CBN_CLOSEUP) {
    Fire("OnCloseUp");
  }
}

void TComboBoxControl::ItemsChanged(TPersistent&) {
  if (handle_) InitWnd();
}

bool TComboBoxControl::ApplyProperty(const std::string& n) {
  // The new value is the stored one: reading the property would fetch the window's old state
  // over it.
  if (n == "ItemIndex") {
    std::vector<std::string> items = Items();
    int idx = int(Slot(*FindProp("ItemIndex")).ord);
    ++storing_;
    StoreStr("Text", idx >= 0 && size_t(idx) < items.size() ? items[size_t(idx)] : std::string());
    --storing_;
    if (handle_) {
      FillGuard g(this);
      SendMessageA(handle_, CB_SETCURSEL, WPARAM(idx), 0);
    }
    return true;
  }
  if (n == "Text") {
    std::string t = Slot(*FindProp("Text")).s;
    // The first equal item wins, and case counts here. Without a match CB_SETCURSEL gets -1, which
    // also empties the edit part, so the text has to be set after that message.
    int idx = -1;
    std::vector<std::string> items = Items();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == t) {
        idx = int(i);
        break;
      }
    ++storing_;
    StoreOrd("ItemIndex", idx);
    --storing_;
    if (handle_) {
      FillGuard g(this);
      SendMessageA(handle_, CB_SETCURSEL, WPARAM(idx), 0);
      if (!IsDropDownList()) SetWindowTextA(handle_, t.c_str());
    }
    return true;
  }
  if (n == "MaxLength") {
    if (handle_) SendMessageA(handle_, CB_LIMITTEXT, WPARAM(Int("MaxLength")), 0);
    return true;
  }
  if (n == "AutoComplete" || n == "AutoDropDown" || n == "DirList" || n == "FileList" || n == "TextCase")
    return true;
  return false;
}

bool TComboBoxControl::ReadProperty(const std::string& n) {
  if (n == "Text") {
    Slot(*FindProp("Text")).s = WindowText(handle_);
    return true;
  }
  if (n == "ItemIndex") {
    Slot(*FindProp("ItemIndex")).ord = int(SendMessageA(handle_, CB_GETCURSEL, 0, 0));
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Group box and panel

void TGroupBoxControl::CreateParams(TCreateParams& p) {
  TControl::CreateParams(p);
  p.SystemClass = "Button";
  p.Style |= BS_GROUPBOX | WS_CLIPCHILDREN;
  p.ExStyle |= WS_EX_CONTROLPARENT;
}

void TGroupBoxControl::WndProc(TMessage& m) {
  if (m.Msg == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(handle_, &r);
    FillBackground(reinterpret_cast<HDC>(m.WParam), r, Color());
    m.Result = 1;
    return;
  }
  if (m.Msg == WM_NCHITTEST) {  // the group box lets its children get the mouse
    // A native group box answers HTTRANSPARENT, which would pass the mouse on to the window
    // beneath.
    m.Result = HTCLIENT;
    return;
  }
  TWinControl::WndProc(m);
}

TPanelControl::TPanelControl(const TClassInfo& cls, TComponent* owner) : TWinControl(cls, owner) {
  // A Flash frame is a panel without bevels.
  if (InheritsFrom("TFlashFrame")) StoreOrd("BevelOuter", 0);
}

void TPanelControl::CreateParams(TCreateParams& p) {
  TControl::CreateParams(p);
  p.Style |= WS_CLIPCHILDREN;
  p.ExStyle |= WS_EX_CONTROLPARENT;
  if (GetEnumIdent("BorderStyle") == "bsSingle") p.Style |= WS_BORDER;
}

// Works inward on one rectangle: outer bevel, BorderWidth, inner bevel, and the rest holds the
// caption. BevelWidth 1 with both bevels drawn and BorderWidth 2 puts the caption area 1 + 2 + 1 =
// 4 pixels from the edge.
void TPanelControl::Paint(HDC dc, const RECT& client) {
  FillBackground(dc, client, Color());
  RECT r = client;
  auto bevel = [&](const std::string& kind) {
    if (kind == "bvNone") return;
    int w = std::max(Int("BevelWidth"), 1);
    for (int i = 0; i < w; ++i) {
      if (kind == "bvLowered") DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
      else if (kind == "bvRaised") DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
      else InflateRect(&r, -1, -1);
    }
  };
  bevel(GetEnumIdent("BevelOuter"));
  InflateRect(&r, -Int("BorderWidth"), -Int("BorderWidth"));
  bevel(GetEnumIdent("BevelInner"));
  std::string cap = Str("Caption");
  if (cap.empty() || (Has("ShowCaption") && !Bool("ShowCaption"))) return;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Enabled() ? Font().color : TColor(clSystemColor | COLOR_GRAYTEXT)));
  UINT fmt = DT_WORDBREAK | DT_NOPREFIX;
  std::string a = GetEnumIdent("Alignment");
  fmt |= a == "taCenter" ? DT_CENTER : a == "taRightJustify" ? DT_RIGHT : DT_LEFT;
  // DT_CALCRECT overwrites its rectangle, so it gets a copy. The height is measured because
  // DT_VCENTER works just for single-line text; a centred caption 20 high in 60 free pixels starts
  // 20 down.
  RECT calc = r;
  DrawTextA(dc, cap.c_str(), -1, &calc, fmt | DT_CALCRECT);
  int th = calc.bottom - calc.top;
  std::string va = GetEnumIdent("VerticalAlignment");
  RECT tr = r;
  if (va == "tlCenter") tr.top = r.top + (r.bottom - r.top - th) / 2;
  else if (va == "tlBottom") tr.top = r.bottom - th;
  DrawTextA(dc, cap.c_str(), -1, &tr, fmt);
}

bool TPanelControl::ApplyProperty(const std::string& n) {
  if (n == "BorderStyle") return false;
  Invalidate();
  return n != "Caption" ? true : (Invalidate(), true);
}

// ---------------------------------------------------------------------------------------------
// Image, shape, bevel, gauge

std::string TImageControl::PictureProperty() const {
  return FindProp("Picture") ? "Picture" : FindProp("PngImage") ? "PngImage" : "";
}

const TBitmapData& TImageControl::Picture() {
  if (!picLoaded_) {
    // Set before loading, so a missing or unreadable picture is tried once and not again at each
    // paint.
    picLoaded_ = true;
    std::string pp = PictureProperty();
    if (!pp.empty())
      if (TPersistent* p = GetObject(pp); p && p->HasProp("Data")) pic_.LoadFromPictureData(p->Binary("Data"));
  }
  return pic_;
}

void TImageControl::SetPicture(const TBitmapData& pic) {
  pic_ = pic;
  picLoaded_ = true;
  if (Bool("AutoSize") && !pic_.Empty()) SetBounds(Left(), Top(), pic_.Width(), pic_.Height());
  Invalidate();
}

bool TImageControl::LoadFromFile(const std::string& path) {
  TBitmapData pic;
  if (!pic.LoadFromFile(path)) return false;
  SetPicture(pic);
  return true;
}

void TImageControl::NestedChanged(TPersistent& nested, const TPropInfo& p) {
  if (storing_ == 0 && p.name == "Data") {
    // The cached pic_ is out of date now; clearing the flag makes Picture() decode the new data
    // before the size is taken from it.
    picLoaded_ = false;
    Picture();
    if (Has("AutoSize") && Bool("AutoSize") && !pic_.Empty() && !IsLoading())
      SetBounds(Left(), Top(), pic_.Width(), pic_.Height());
    Invalidate();
    return;
  }
  TControl::NestedChanged(nested, p);
}

bool TImageControl::ApplyProperty(const std::string& n) {
  Invalidate();
  return n != "AutoSize" || (Bool("AutoSize") && !Picture().Empty() &&
                             (SetBounds(Left(), Top(), pic_.Width(), pic_.Height()), true)) || true;
}

void TImageControl::Paint(HDC dc, const RECT& client) {
  PaintUnderneath(dc);
  const TBitmapData& pic = Picture();
  if (pic.Empty()) return;
  RECT dst{0, 0, pic.Width(), pic.Height()};
  int cw = client.right, ch = client.bottom;
  bool stretch = Has("Stretch") && Bool("Stretch");
  bool proportional = Has("Proportional") && Bool("Proportional");
  if (!Has("Stretch")) stretch = true;  // those fill their bounds
  // Without Stretch, Proportional just shrinks a picture that is too large; with both it enlarges
  // too. A 200 x 100 picture in 100 x 100 has s = min(0.5, 1) = 0.5 and becomes 100 x 50, and
  // Center then moves it down by 25.
  if (stretch || (proportional && (pic.Width() > cw || pic.Height() > ch))) {
    if (proportional) {
      double sx = double(cw) / pic.Width(), sy = double(ch) / pic.Height(), s = std::min(sx, sy);
      dst = {0, 0, int(pic.Width() * s), int(pic.Height() * s)};
    } else {
      dst = {0, 0, cw, ch};
    }
  }
  if (Has("Center") && Bool("Center")) OffsetRect(&dst, (cw - dst.right) / 2, (ch - dst.bottom) / 2);
  pic.Draw(dc, dst, Enabled() ? 255 : 128);
}

void TShapeControl::Paint(HDC dc, const RECT& client) {
  PaintUnderneath(dc);
  TPersistent* pen = GetObject("Pen");
  TPersistent* brush = GetObject("Brush");
  int pw = int(pen->GetOrd("Width"));
  std::string ps = pen->GetEnumIdent("Style");
  HPEN hp = ps == "psClear" ? HPEN(GetStockObject(NULL_PEN))
                            : CreatePen(ps == "psDash" ? PS_DASH : ps == "psDot" ? PS_DOT : PS_SOLID, pw,
                                        ColorToRGB(TColor(pen->GetOrd("Color"))));
  HBRUSH hb = brush->GetEnumIdent("Style") == "bsClear" ? HBRUSH(GetStockObject(NULL_BRUSH))
                                                        : CreateSolidBrush(ColorToRGB(TColor(brush->GetOrd("Color"))));
  HGDIOBJ op = SelectObject(dc, hp), ob = SelectObject(dc, hb);
  // The pen is centred on the outline, so the shape is inset by about half its width. Width 3 in a
  // client area of 100 x 50 gives x = 1, w = 98 and h = 48.
  int x = pw / 2, y = pw / 2, w = client.right - pw + 1, h = client.bottom - pw + 1;
  std::string st = GetEnumIdent("Shape");
  if (st == "stSquare" || st == "stRoundSquare" || st == "stCircle") {
    int s = std::min(w, h);
    x += (w - s) / 2;
    y += (h - s) / 2;
    w = h = s;
  }
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  if (st == "stEllipse" || st == "stCircle") Ellipse(dc, x, y, x + w, y + h);
  else if (st == "stRoundRect" || st == "stRoundSquare") RoundRect(dc, x, y, x + w, y + h, std::min(w, h) / 4, std::min(w, h) / 4);
  else Rectangle(dc, x, y, x + w, y + h);
  // The old pen and brush go back first, since a selected object cannot be deleted. The clear
  // styles use stock objects, which were not created here and are not deleted.
  SelectObject(dc, op);
  SelectObject(dc, ob);
  if (ps != "psClear") DeleteObject(hp);
  if (brush->GetEnumIdent("Style") != "bsClear") DeleteObject(hb);
}

void TBevelControl::Paint(HDC dc, const RECT& client) {
  PaintUnderneath(dc);
  bool lowered = GetEnumIdent("Style") == "bsLowered";
  COLORREF c1 = GetSysColor(lowered ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
  COLORREF c2 = GetSysColor(lowered ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
  int w = client.right, h = client.bottom;
  // LineTo leaves out its end point, so a line from 0 to w covers 0 to w - 1. In bsBox the c1
  // lines therefore stop short of the last column and row, which belong to c2.
  auto line = [&](COLORREF c, int x1, int y1, int x2, int y2) {
    HPEN p = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ o = SelectObject(dc, p);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, o);
    DeleteObject(p);
  };
  std::string s = GetEnumIdent("Shape");
  if (s == "bsBox") {
    line(c1, 0, 0, w - 1, 0); line(c1, 0, 0, 0, h - 1);
    line(c2, w - 1, 0, w - 1, h); line(c2, 0, h - 1, w, h - 1);
  } else if (s == "bsFrame") {
    line(c1, 0, 0, w - 1, 0); line(c1, 0, 0, 0, h - 1); line(c1, w - 2, 0, w - 2, h - 1); line(c1, 0, h - 2, w - 1, h - 2);
    line(c2, 1, 1, w - 2, 1); line(c2, 1, 1, 1, h - 2); line(c2, w - 1, 0, w - 1, h); line(c2, 0, h - 1, w, h - 1);
  } else if (s == "bsTopLine") {
    line(c1, 0, 0, w, 0); line(c2, 0, 1, w, 1);
  } else if (s == "bsBottomLine") {
    line(c1, 0, h - 2, w, h - 2); line(c2, 0, h - 1, w, h - 1);
  } else if (s == "bsLeftLine") {
    line(c1, 0, 0, 0, h); line(c2, 1, 0, 1, h);
  } else if (s == "bsRightLine") {
    line(c1, w - 2, 0, w - 2, h); line(c2, w - 1, 0, w - 1, h);
  }
}

void TGaugeControl::Paint(HDC dc, const RECT& client) {
  RECT r = client;
  FillBackground(dc, r, TColor(GetOrd("BackColor")));
  if (GetEnumIdent("BorderStyle") == "bsSingle") {
    FrameRect(dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
    InflateRect(&r, -1, -1);
  }
  int mn = Int("MinValue"), mx = Int("MaxValue"), pos = Int("Progress");
  // PercentDone stays within 0..100, so the fill cannot leave r, and an empty range shows as full.
  // Progress 50 in 0 to 200 is 25 percent and fills 30 of 120 pixels.
  int percent = PercentDone(pos, mn, mx);
  std::string kind = GetEnumIdent("Kind");
  RECT fill = r;
  if (kind == "gkVerticalBar") fill.top = r.bottom - (r.bottom - r.top) * percent / 100;
  else if (kind != "gkText") fill.right = r.left + (r.right - r.left) * percent / 100;
  if (kind != "gkText") FillBackground(dc, fill, TColor(GetOrd("ForeColor")));
  if (Bool("ShowText")) {
    std::string t = std::to_string(percent) + "%";
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(Font().color));
    DrawTextA(dc, t.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

// ---------------------------------------------------------------------------------------------
// Progress bar, track bar, up-down, animation

void TProgressBarControl::CreateParams(TCreateParams& p) {
  InitCommonControlClasses(ICC_PROGRESS_CLASS);
  TControl::CreateParams(p);
  p.SystemClass = PROGRESS_CLASSA;
  if (Bool("Smooth")) p.Style |= PBS_SMOOTH;
  if (GetEnumIdent("Orientation") == "pbVertical") p.Style |= PBS_VERTICAL;
  if (GetEnumIdent("Style") == "pbstMarquee") p.Style |= PBS_MARQUEE;
}

// The paused and error states exist from Vista on (XP's headers lack them); older systems
// ignore the message.
#ifndef PBM_SETSTATE
#define PBM_SETSTATE (WM_USER + 16)
#define PBST_ERROR 0x0002
#define PBST_PAUSED 0x0003
#endif

void TProgressBarControl::InitWnd() {
  // The range goes first, because the bar holds a position within the range it has at that moment.
  SendMessageA(handle_, PBM_SETRANGE32, WPARAM(Int("Min")), LPARAM(Int("Max")));
  SendMessageA(handle_, PBM_SETSTEP, WPARAM(Int("Step")), 0);
  SendMessageA(handle_, PBM_SETPOS, WPARAM(Int("Position")), 0);
  if (GetEnumIdent("Style") == "pbstMarquee") SendMessageA(handle_, PBM_SETMARQUEE, TRUE, LPARAM(Int("MarqueeInterval")));
  if (TColor(GetOrd("BarColor")) != clDefault) SendMessageA(handle_, PBM_SETBARCOLOR, 0, LPARAM(ColorToRGB(TColor(GetOrd("BarColor")))));
  if (TColor(GetOrd("BackgroundColor")) != clDefault) SendMessageA(handle_, PBM_SETBKCOLOR, 0, LPARAM(ColorToRGB(TColor(GetOrd("BackgroundColor")))));
  int st = Int("State");
  if (st) SendMessageA(handle_, PBM_SETSTATE, st == 1 ? PBST_ERROR : PBST_PAUSED, 0);
}

bool TProgressBarControl::ApplyProperty(const std::string& n) {
  if (n == "Position" || n == "Min" || n == "Max" || n == "Step" || n == "BarColor" || n == "BackgroundColor" ||
      n == "State" || n == "MarqueeInterval") {
    if (handle_) InitWnd();
    return true;
  }
  return n == "SmoothReverse";
}

void TTrackBarControl::CreateParams(TCreateParams& p) {
  InitCommonControlClasses(ICC_BAR_CLASSES);
  TControl::CreateParams(p);
  p.SystemClass = TRACKBAR_CLASSA;
  p.Caption.clear();
  p.Style |= TabStyle(this);
  bool vertical = GetEnumIdent("Orientation") == "trVertical";
  p.Style |= vertical ? TBS_VERT : TBS_HORZ;
  std::string ts = GetEnumIdent("TickStyle");
  if (ts == "tsNone") p.Style |= TBS_NOTICKS;
  else if (ts == "tsAuto") p.Style |= TBS_AUTOTICKS;
  std::string tm = GetEnumIdent("TickMarks");
  if (tm == "tmBoth") p.Style |= TBS_BOTH;
  else if (tm == "tmTopLeft") p.Style |= vertical ? TBS_LEFT : TBS_TOP;
  if (Bool("ShowSelRange")) p.Style |= TBS_ENABLESELRANGE;
}

void TTrackBarControl::InitWnd() {
  FillGuard g(this);
  // The range precedes the position, which the control would otherwise clamp to the old limits.
  // FALSE puts off the redraw until TBM_SETPOS asks for it.
  SendMessageA(handle_, TBM_SETRANGEMIN, FALSE, LPARAM(Int("Min")));
  SendMessageA(handle_, TBM_SETRANGEMAX, FALSE, LPARAM(Int("Max")));
  SendMessageA(handle_, TBM_SETTICFREQ, WPARAM(Int("Frequency")), 0);
  SendMessageA(handle_, TBM_SETLINESIZE, 0, LPARAM(Int("LineSize")));
  SendMessageA(handle_, TBM_SETPAGESIZE, 0, LPARAM(Int("PageSize")));
  SendMessageA(handle_, TBM_SETSEL, FALSE, MAKELPARAM(Int("SelStart"), Int("SelEnd")));
  SendMessageA(handle_, TBM_SETPOS, TRUE, LPARAM(Int("Position")));
}

void TTrackBarControl::CNScroll(UINT, WORD) {
  int pos = int(SendMessageA(handle_, TBM_GETPOS, 0, 0));
  // A drag can send several messages for one position, and repeats must not fire OnChange. Reading
  // the property would go through ReadProperty and copy the window's position into the slot, so
  // the two would compare equal.
  if (pos == Slot(*FindProp("Position")).ord) return;  // the store, not the window
  StoreOrd("Position", pos);
  Fire("OnChange");
}

bool TTrackBarControl::ApplyProperty(const std::string& n) {
  if (n == "Orientation" || n == "TickStyle" || n == "TickMarks" || n == "ShowSelRange") return false;
  if (handle_) InitWnd();
  if (n == "Position" && !IsLoading()) Fire("OnChange");
  return true;
}

bool TTrackBarControl::ReadProperty(const std::string& n) {
  if (n != "Position") return false;
  Slot(*FindProp("Position")).ord = int(SendMessageA(handle_, TBM_GETPOS, 0, 0));
  return true;
}

void TUpDownControl::CreateParams(TCreateParams& p) {
  InitCommonControlClasses(ICC_UPDOWN_CLASS);
  TControl::CreateParams(p);
  p.SystemClass = UPDOWN_CLASSA;
  p.Caption.clear();
  p.Style |= UDS_SETBUDDYINT;
  if (GetEnumIdent("AlignButton") == "udLeft") p.Style |= UDS_ALIGNLEFT;
  else if (GetRef("Associate")) p.Style |= UDS_ALIGNRIGHT;
  if (Bool("ArrowKeys")) p.Style |= UDS_ARROWKEYS;
  if (GetEnumIdent("Orientation") == "udHorizontal") p.Style |= UDS_HORZ;
  if (!Bool("Thousands")) p.Style |= UDS_NOTHOUSANDS;
  if (Bool("Wrap")) p.Style |= UDS_WRAP;
}

void TUpDownControl::InitWnd() {
  FillGuard g(this);
  SendMessageA(handle_, UDM_SETRANGE32, WPARAM(Int("Min")), LPARAM(Int("Max")));
  // A single entry starting at second 0 keeps the step the same however long an arrow is held; an
  // Increment below 1 is raised to 1.
  UDACCEL acc{0, UINT(std::max(Int("Increment"), 1))};
  SendMessageA(handle_, UDM_SETACCEL, 1, LPARAM(&acc));
  // The buddy is attached before the position is sent, because UDS_SETBUDDYINT writes the number
  // into the buddy's text when the position is set.
  if (auto* buddy = dynamic_cast<TControl*>(GetRef("Associate")))
    if (HWND b = buddy->Handle()) SendMessageA(handle_, UDM_SETBUDDY, WPARAM(b), 0);
  SendMessageA(handle_, UDM_SETPOS32, 0, LPARAM(Int("Position")));
}

void TUpDownControl::CNScroll(UINT, WORD) {
  StoreOrd("Position", int(SendMessageA(handle_, UDM_GETPOS32, 0, 0)));
  Fire("OnClick");
}

// UDN_DELTAPOS arrives before the position changes, and a nonzero answer refuses the step. allow
// starts as true, so the step goes through unless a handler clears it.
LRESULT TUpDownControl::CNNotify(NMHDR* hdr) {
  if (hdr->code != UDN_DELTAPOS || Filling()) return 0;
  bool allow = true;
  TEventArgs a;
  a.allow = &allow;
  Fire("OnChanging", a);
  return allow ? 0 : 1;
}

bool TUpDownControl::ApplyProperty(const std::string& n) {
  if (n == "Position" || n == "Min" || n == "Max" || n == "Increment" || n == "Associate") {
    if (handle_) InitWnd();
    return true;
  }
  return false;
}

bool TUpDownControl::ReadProperty(const std::string& n) {
  if (n != "Position") return false;
  Slot(*FindProp("Position")).ord = int(SendMessageA(handle_, UDM_GETPOS32, 0, 0));
  return true;
}

void TAnimateControl::CreateParams(TCreateParams& p) {
  InitCommonControlClasses(ICC_ANIMATE_CLASS);
  TControl::CreateParams(p);
  p.SystemClass = ANIMATE_CLASSA;
  p.Caption.clear();
  if (Bool("Center")) p.Style |= ACS_CENTER;
  if (Bool("Transparent")) p.Style |= ACS_TRANSPARENT;
  if (Bool("Timers")) p.Style |= ACS_TIMER;
}

// CommonAVI values 1 to 8 pick a clip from the resources of shell32.dll and go before FileName;
// the library is mapped as data because just its resources are needed. Other values fall back to
// the file, and an empty name fails.
bool TAnimateControl::Open() {
  if (!handle_) return false;
  static const int clips[] = {0, 150, 151, 152, 160, 161, 162, 163, 164};
  int avi = Int("CommonAVI");
  if (avi > 0 && avi < 9) {
    HMODULE shell = LoadLibraryExA("shell32.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    return shell && SendMessageA(handle_, ACM_OPENA, WPARAM(shell), LPARAM(MAKEINTRESOURCEA(clips[avi]))) != 0;
  }
  std::string f = Str("FileName");
  return !f.empty() && SendMessageA(handle_, ACM_OPENA, 0, LPARAM(f.c_str())) != 0;
}

void TAnimateControl::InitWnd() {
  // StartFrame and StopFrame count from 1 but the control from 0, so 3 and 10 play frames 2 to 9.
  // StopFrame 0 becomes 0xFFFF, the end of the clip, and Repetitions 0 becomes -1, which repeats
  // without end.
  if (Open() && Bool("Active"))
    SendMessageA(handle_, ACM_PLAY, WPARAM(Int("Repetitions") > 0 ? Int("Repetitions") : -1),
                 MAKELPARAM(std::max(Int("StartFrame") - 1, 0), Int("StopFrame") > 0 ? Int("StopFrame") - 1 : 0xFFFF));
}

// Plays the whole clip without end, whatever StartFrame, StopFrame and Repetitions say. Without a
// window or a clip that opens it returns false and OnStart is not fired.
bool TAnimateControl::Play() {
  ++storing_;
  StoreOrd("Active", 1);
  --storing_;
  if (!Handle() || !Open()) return false;
  SendMessageA(handle_, ACM_PLAY, WPARAM(-1), MAKELPARAM(0, 0xFFFF));
  Fire("OnStart");
  return true;
}

void TAnimateControl::Stop() {
  StoreOrd("Active", 0);
  if (handle_) SendMessageA(handle_, ACM_STOP, 0, 0);
  Fire("OnStop");
}

bool TAnimateControl::ApplyProperty(const std::string& n) {
  if (n == "Active" || n == "CommonAVI" || n == "FileName" || n == "StartFrame" || n == "StopFrame" ||
      n == "Repetitions") {
    if (handle_) InitWnd();
    // InitWnd can start playback but sends no stop, so switching Active off needs its own message.
    if (n == "Active" && handle_ && !Bool("Active")) SendMessageA(handle_, ACM_STOP, 0, 0);
    return true;
  }
  return n == "AutoSize";
}

}  // namespace ui::win

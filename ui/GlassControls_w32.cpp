/*
 * Draws buttons, labels and pictures that suit both a plain form and the glass margins of a
 * composited one, and hosts a Flash movie in a panel. IsOnGlass decides which case holds, from the
 * system state behind GlassSystem() and the form's GlassFrame properties; the painting and the
 * DoubleBuffered settings follow its answer. Pictures are decoded from properties at first use and
 * kept until the property changes. TVistaGlassComponent passes its margins to the owner form and
 * reads them back, with a counter that stops the two from calling each other. The Flash frame
 * leaves playback to a TFlashPlayer, which reaches Windows through a replaceable system object.
 */
#include "ui/GlassControls_w32.h"

#include <ole2.h>
#include <uxtheme.h>

#include <cstring>

#include "base/LazyProc_w32.h"
#include "base/OSError_w32.h"
#include "ui/Dib_w32.h"
#include "ui/Forms_w32.h"

namespace ui::win {

namespace {

// Theme parts, states and properties (vsstyle.h / vssym32.h values).
constexpr int kBpPushButton = 1;
enum { kPbsNormal = 1, kPbsHot = 2, kPbsPressed = 3, kPbsDisabled = 4, kPbsDefaulted = 5 };
constexpr int kTmtTextColor = 3803;

// DrawThemeTextEx's options (Vista and later; resolved at run time).
struct TThemeTextOptions {
  // A pointer to this structure goes straight to uxtheme, so field order and sizes must match the
  // system's own layout. dwSize has to hold the full size.
  DWORD dwSize;
  DWORD dwFlags;
  COLORREF crText, crBorder, crShadow;
  int iTextShadowType;
  POINT ptShadowOffset;
  int iBorderSize, iFontPropId, iColorPropId, iStateId;
  BOOL fApplyOverlay;
  int iGlowSize;
  void* pfnDrawTextCallback;
  LPARAM lParam;
};
// A flag marks its field in the options as valid; fields without their flag are ignored.
constexpr DWORD kDttTextColor = 1, kDttGlowSize = 0x800, kDttComposited = 0x2000;
using DrawThemeTextExFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, LPRECT,
                                           const TThemeTextOptions*);

// Looked up once and remembered, even when null. DrawCompositedText then returns false and its
// callers draw with DrawTextA instead.
DrawThemeTextExFn ThemeTextEx() {
  static DrawThemeTextExFn fn = [] {
    HMODULE m = GetModuleHandleA("uxtheme.dll");
    return m ? reinterpret_cast<DrawThemeTextExFn>(reinterpret_cast<void*>(GetProcAddress(m, "DrawThemeTextEx")))
             : nullptr;
  }();
  return fn;
}

std::wstring Wide(const std::string& s) {
  // The first call only counts. As the length is passed explicitly, n includes no terminator, and
  // empty input gives 0 and an empty string.
  int n = MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring w(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), w.data(), n);
  return w;
}

// Composited text (glass keeps its alpha); false when the system has no such drawing.
bool DrawCompositedText(HWND wnd, HDC dc, const std::string& text, RECT& r, UINT flags,
                        COLORREF color, int glowSize) {
  DrawThemeTextExFn fn = ThemeTextEx();
  if (!fn) return false;
  // The theme is opened only because the call needs a handle: part and state are 0, and the colour
  // comes from the options.
  HTHEME theme = OpenThemeData(wnd, L"WINDOW");
  if (!theme) return false;
  TThemeTextOptions o{};
  o.dwSize = sizeof o;
  o.dwFlags = kDttComposited | kDttTextColor | (glowSize > 0 ? kDttGlowSize : 0);
  o.crText = color;
  o.iGlowSize = glowSize;
  std::wstring w = Wide(text);
  HRESULT hr = fn(theme, dc, 0, 0, w.c_str(), int(w.size()), flags, &r, &o);
  CloseThemeData(theme);
  return SUCCEEDED(hr);
}

bool Designing(TComponent& c) { return (c.ComponentState() & csDesigning) != 0; }

// The control's place in its form's client area.
TBounds BoundsInForm(TControl& c) {
  // Adds up the offsets of the parents below the form. A button at 10, 5 in a panel at 100, 20
  // gives 110, 25; the size stays unchanged.
  TBounds b{c.Left(), c.Top(), c.Width(), c.Height()};
  for (TWinControl* p = c.ParentControl(); p && !dynamic_cast<TForm*>(p); p = p->ParentControl()) {
    b.left += p->Left();
    b.top += p->Top();
  }
  return b;
}

bool UiHides(HWND wnd, WORD flag) {
  return wnd && (SendMessageA(wnd, WM_QUERYUISTATE, 0, 0) & flag) != 0;
}

// Windows sends one WM_MOUSELEAVE per request, so this must be called again at each entry, or the
// hot look would stay on after the mouse has gone.
void TrackLeave(HWND wnd) {
  TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, wnd, 0};
  TrackMouseEvent(&t);
}

// Every single "&" goes, "&&" becomes "&".
std::string WithoutAccelerators(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      // "Save && &Exit" becomes "Save & Exit": the pair yields one "&" and skips its second half,
      // while the single one before "E" is dropped. A lone "&" at the end goes too.
      if (i + 1 < s.size() && s[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

// Null means the real system. The pointer is not owned.
TGlassSystem* g_system = nullptr;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The seam and the glass decision

bool TGlassSystem::VistaOrLater() { return LOBYTE(LOWORD(GetVersion())) >= 6; }

// Both are needed: a visual style may be on for the desktop while this program runs without it.
bool TGlassSystem::ThemesActive() { return IsThemeActive() && IsAppThemed(); }

bool TGlassSystem::CompositionEnabled() {
  // Loaded once and kept. Without the library or its function the answer is false, so callers take
  // the ordinary drawing path.
  static HMODULE dwm = LoadSystemLibrary("dwmapi.dll");
  if (!dwm) return false;
  using Fn = HRESULT(WINAPI*)(BOOL*);
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmIsCompositionEnabled")));
  BOOL on = FALSE;
  return fn && SUCCEEDED(fn(&on)) && on;
}

int TGlassSystem::DpiX(HDC dc) { return GetDeviceCaps(dc, LOGPIXELSX); }

HMODULE TGlassSystem::ResourceModule() { return GetModuleHandleA(nullptr); }

TGlassSystem& GlassSystem() {
  static TGlassSystem real;
  return g_system ? *g_system : real;
}

// The object must stay alive until another one, or null for the real system, is set here.
void SetGlassSystem(TGlassSystem* system) { g_system = system; }

TGlassFrame FormGlassFrame(TControl& c) {
  TGlassFrame g;
  // The control may be the form itself, which is then asked directly. Without a form or its glass
  // properties the result is a default TGlassFrame.
  TForm* f = dynamic_cast<TForm*>(&c) ? static_cast<TForm*>(&c) : c.ParentForm();
  if (!f || !f->HasProp("GlassFrame.Enabled")) return g;
  g.enabled = f->GetBool("GlassFrame.Enabled");
  g.sheet = f->GetBool("GlassFrame.SheetOfGlass");
  g.left = int(f->GetOrd("GlassFrame.Left"));
  g.top = int(f->GetOrd("GlassFrame.Top"));
  g.right = int(f->GetOrd("GlassFrame.Right"));
  g.bottom = int(f->GetOrd("GlassFrame.Bottom"));
  return g;
}

bool IsOnGlass(TControl& c) {
  TGlassSystem& sys = GlassSystem();
  // Nothing counts as glass in the designer. The margins matter only with both themes and
  // composition on.
  if (Designing(c) || !sys.ThemesActive() || !sys.CompositionEnabled()) return false;
  TForm* f = c.ParentForm();
  if (!f) return false;
  return LiesOnGlass(BoundsInForm(c), f->ClientWidth(), f->ClientHeight(), FormGlassFrame(c));
}

COLORREF GlassCaptionColor(bool active) {
  return GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
}

// ---------------------------------------------------------------------------------------------
// PNG images

TPngImage PngFromProperty(TPersistent* owner, std::string_view prop) {
  if (!owner || !owner->HasProp(prop)) return {};
  TPersistent* g = owner->GetObject(prop);
  if (!g || !g->HasProp("Data")) return {};
  const std::vector<uint8_t>& d = g->Binary("Data");
  // Data that starts with byte 9 and "TPngImage" passes the test below and gives pos = 10. A bare
  // PNG starts with byte 137, which is outside 1 to 63, so pos stays 0.
  size_t pos = 0;
  // Picture data names its graphic class first; a graphic's own data does not.
  if (d.size() > 2 && d[0] > 0 && d[0] < 64 && d[1] == 'T' && size_t(d[0]) + 1 < d.size()) pos = d[0] + 1u;
  // The picture may start at pos or four bytes later; the first offset that decodes wins.
  for (size_t skip : {size_t(0), size_t(4)}) {
    // Keeps the remaining length above zero, so the subtraction below cannot wrap round.
    if (pos + skip >= d.size()) break;
    try {
      return DecodePngImage(d.data() + pos + skip, d.size() - pos - skip);
    } catch (const EPictureError&) {  // not PNG data here; the next layout or nothing
    }
  }
  return {};
}

TPngImage PngFromResource(HMODULE module, const char* name) {
  HRSRC res = FindResourceA(module, name, MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (!res) return {};
  HGLOBAL h = LoadResource(module, res);
  // The locked bytes belong to the loaded module and are not freed here.
  const void* p = h ? LockResource(h) : nullptr;
  if (!p) return {};
  try {
    return DecodePngImage(static_cast<const uint8_t*>(p), SizeofResource(module, res));
  } catch (const EPictureError&) {  // a damaged resource draws nothing
    return {};
  }
}

namespace {
void DrawBitmap32(const TBitmap32& b, HDC dc, const RECT& r) {
  if (b.width == 0 || b.height == 0) return;
  TBitmapData d;
  d.SetPixels(b.width, b.height, b.pixels, b.hasAlpha);
  d.Draw(dc, r);
}
}  // namespace

void DrawPng(const TPngImage& image, HDC dc, const RECT& r, TPngDrawOptions options) {
  if (!image.Empty()) DrawBitmap32(RenderPng(image, options), dc, r);
}

void DrawPngDarker(const TPngImage& image, HDC dc, const RECT& r, int amount) {
  if (!image.Empty()) DrawBitmap32(PngToBitmap(PngDarker(image, amount)), dc, r);
}

void DrawPngLighter(const TPngImage& image, HDC dc, const RECT& r, int amount) {
  if (!image.Empty()) DrawBitmap32(PngToBitmap(PngLighter(image, amount)), dc, r);
}

// ---------------------------------------------------------------------------------------------
// TAeroPngButton

namespace {
// Indexed by TImageSlot, so the order must follow that enum, as must kSuffix in LoadBackImages.
const char* const kImageProps[4] = {"PngImage", "PngImageDisabled", "PngImageDown", "PngImageHot"};
}

void TAeroPngButtonControl::CreateParams(TCreateParams& p) {
  TControl::CreateParams(p);
  p.Caption.clear();
  // Dialog navigation with Tab stops only at windows with this style.
  if (Has("TabStop") && Bool("TabStop")) p.Style |= WS_TABSTOP;
}

void TAeroPngButtonControl::Loaded() {
  TWinControl::Loaded();
  UpdateDoubleBuffered();
}

void TAeroPngButtonControl::SetParent(TComponent* parent) {
  TWinControl::SetParent(parent);
  UpdateDoubleBuffered();
}

// Off on glass, on elsewhere. Loading and a new parent can both change the answer, so Loaded and
// SetParent call this after the base has done its part.
void TAeroPngButtonControl::UpdateDoubleBuffered() {
  if (Has("DoubleBuffered")) StoreOrd("DoubleBuffered", IsOnGlass(*this) ? 0 : 1);
}

const TPngImage& TAeroPngButtonControl::Image(TImageSlot slot) {
  // An empty result is remembered as well, so a missing picture is not looked up at each paint.
  // With fixedImages_ set the properties are not read at all.
  if (!fixedImages_ && !imageRead_[slot]) {
    images_[slot] = PngFromProperty(this, kImageProps[slot]);
    imageRead_[slot] = true;
  }
  return images_[slot];
}

void TAeroPngButtonControl::ImagesChanged() {
  imageRead_.fill(false);
  const TPngImage& normal = Image(Normal);
  // The extra 4 leave two pixels on each side, which Paint takes off again: a 24 x 24 picture
  // gives a 28 x 28 button and is drawn at its own size.
  if (!normal.Empty()) SetBounds(Left(), Top(), normal.width + 4, normal.height + 4);
  Invalidate();
}

void TAeroPngButtonControl::NestedChanged(TPersistent& nested, const TPropInfo& p) {
  if (storing_ == 0 && !fixedImages_)
    for (const char* prop : kImageProps)
      if (Has(prop) && GetObject(prop) == &nested) {
        // The nested object is matched by identity; a change in one picture drops the whole cache.
        ImagesChanged();
        return;
      }
  TWinControl::NestedChanged(nested, p);
}

bool TAeroPngButtonControl::ApplyProperty(const std::string&) {
  Invalidate();
  return true;
}

// Chooses between the caption colour on a form that paints its own margins, the theme's parent
// background on glass, and otherwise whatever lies under the button.
void TAeroPngButtonControl::PaintBackground(HDC dc, const RECT& client) {
  TGlassSystem& sys = GlassSystem();
  TWinControl* parent = ParentControl();
  if (parent && sys.VistaOrLater() && sys.ThemesActive() && !Designing(*this)) {
    if (!sys.CompositionEnabled()) {
      // The wizard form paints its glass margins in the caption colours without composition.
      TForm* form = ParentForm();
      const bool* active = form && parent == form ? form->PublishedWindowIsActive() : nullptr;
      if (active) {
        TGlassFrame g = FormGlassFrame(*this);
        // Set only in this local copy: without composition the margins still count, whether or not
        // the form's frame is enabled.
        g.enabled = true;
        if (LiesOnGlass(BoundsInForm(*this), form->ClientWidth(), form->ClientHeight(), g)) {
          HBRUSH b = CreateSolidBrush(GlassCaptionColor(*active));
          FillRect(dc, &client, b);
          DeleteObject(b);
          return;
        }
      }
    } else if (parent->Has("DoubleBuffered") && parent->Bool("DoubleBuffered") && IsOnGlass(*this)) {
      RECT r = client;
      DrawThemeParentBackground(handle_, dc, &r);
      return;
    }
  }
  PaintUnderneath(dc);
}

void TAeroPngButtonControl::Paint(HDC dc, const RECT& client) {
  PaintBackground(dc, client);
  const TPngImage& normal = Image(Normal);
  if (Designing(*this) && normal.Empty()) {
    HPEN pen = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen), oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, client.left, client.top, client.right, client.bottom);
    SelectObject(dc, oldBrush);
    // Selecting the old pen back returns ours, which may be deleted only once it is out of the dc.
    // The stock brush is not ours to delete.
    DeleteObject(SelectObject(dc, old));
  }
  RECT r = client;
  InflateRect(&r, -2, -2);
  lastLook_ = TLook::None;
  // The background is already painted, so a hidden button leaves no trace of its picture.
  if (!Visible() && !Designing(*this)) return;
  // Draws the slot's own picture and returns true, or returns false so that the caller derives the
  // look from the normal picture.
  auto own = [&](TImageSlot slot) {
    const TPngImage& img = Image(slot);
    if (img.Empty()) return false;
    DrawPng(img, dc, r);
    lastLook_ = TLook::Own;
    return true;
  };
  // Disabled goes before pressed and pressed before hot, so a button held down under the mouse
  // shows the pressed look. Without a normal picture nothing is drawn, even if other slots have
  // one.
  if (normal.Empty()) {
    lastLook_ = TLook::Plain;
  } else if (!Enabled()) {
    // The comma keeps both actions under the if: lastLook_ becomes Greyed only when the fallback
    // was drawn.
    if (!own(Disabled)) DrawPng(normal, dc, r, {.greyed = true}), lastLook_ = TLook::Greyed;
  } else if (pressed_) {
    if (!own(Down)) DrawPngDarker(normal, dc, r, kPngStateShade), lastLook_ = TLook::Darker;
  } else if (mouseInside_) {
    if (!own(Hot)) DrawPngLighter(normal, dc, r, kPngStateShade), lastLook_ = TLook::Lighter;
  } else {
    own(Normal);
  }
  if (handle_ && GetFocus() == handle_ && !UiHides(handle_, UISF_HIDEFOCUS)) {
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, ColorToRGB(Color()));
    DrawFocusRect(dc, &client);
  }
}

void TAeroPngButtonControl::SetPressed(bool pressed) {
  // Mouse moves during a press call this repeatedly; only a real change repaints.
  if (pressed_ == pressed) return;
  pressed_ = pressed;
  Invalidate();
}

void TAeroPngButtonControl::WndProc(TMessage& m) {
  auto inside = [&] {
    // Coordinates are signed, since a captured mouse can be left of or above the window. A low
    // word of 65531 must be read as -5, which is outside.
    POINT pt{short(LOWORD(m.LParam)), short(HIWORD(m.LParam))};
    RECT cr;
    GetClientRect(handle_, &cr);
    return PtInRect(&cr, pt) != FALSE;
  };
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A press takes the focus first; only a button that then has it starts tracking.
      if (Enabled()) {
        SetFocus();
        if (GetFocus() == handle_) {
          tracking_ = true;
          SetPressed(true);
          // Capture brings the button-up here even when the mouse is let go outside the window.
          SetCapture(handle_);
        }
      }
      DefaultHandler(m);
      if (handle_) FireMouse(m);
      return;
    case WM_MOUSEMOVE: {
      const bool in = inside();
      if (!Designing(*this) && in != mouseInside_) {
        mouseInside_ = in;
        if (in) TrackLeave(handle_);
        Invalidate();
      }
      // Dragging out lifts the button and dragging back presses it again; tracking_ stays set
      // until the release.
      if (tracking_ && GetCapture() == handle_) SetPressed(in);
      DefaultHandler(m);
      FireMouse(m);
      return;
    }
    case WM_MOUSELEAVE:
      // During a captured press WM_MOUSEMOVE keeps mouseInside_ up to date, so the leave message
      // is ignored.
      if (mouseInside_ && GetCapture() != handle_) {
        mouseInside_ = false;
        Invalidate();
      }
      return;
    case WM_LBUTTONUP: {
      // Worked out first, because tracking_ is cleared below.
      const bool click = tracking_ && inside();
      if (tracking_) {
        // Must come before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that branch
        // would otherwise still see a press in progress.
        tracking_ = false;
        SetPressed(false);
        if (GetCapture() == handle_) ReleaseCapture();
      }
      DefaultHandler(m);
      if (click) Click();
      // The click handler may have closed the form and destroyed this window.
      if (handle_) FireMouse(m);
      return;
    }
    case WM_CAPTURECHANGED:
      // Capture taken away mid-press (a box came up): the press ends without a click.
      if (tracking_ && HWND(m.LParam) != handle_ && GetKeyState(VK_SPACE) >= 0) {
        // A press made with the space bar is kept: GetKeyState is negative while the key is down,
        // and such a press does not depend on the capture.
        tracking_ = false;
        SetPressed(false);
      }
      break;
    case WM_GETDLGCODE:
      m.Result = DLGC_BUTTON | DLGC_WANTCHARS;
      return;
    case WM_KEYDOWN:
      if (!FireKey(m)) return;
      // Enter clicks as the key goes down; Space presses here and clicks when it is let go.
      if (m.WParam == VK_RETURN) {
        Click();
        return;
      }
      if (m.WParam == VK_SPACE && Enabled()) {
        SetPressed(true);
        tracking_ = true;
        return;
      }
      break;
    case WM_KEYUP:
      if (!FireKey(m)) return;
      if (m.WParam == VK_SPACE && tracking_) {
        tracking_ = false;
        SetPressed(false);
        Click();
        return;
      }
      break;
    case WM_ENABLE:
      if (!m.WParam) {
        // Disabling in the middle of a press drops it without a click. pressed_ is set directly
        // because the repaint follows anyway.
        tracking_ = false;
        pressed_ = false;
      }
      Invalidate();
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Invalidate();
      break;
  }
  TWinControl::WndProc(m);
}

// ---------------------------------------------------------------------------------------------
// TAeroBackButton

void TAeroBackButtonControl::CreateWnd() {
  TAeroPngButtonControl::CreateWnd();
  // The pictures are chosen by the window's resolution, so they can be loaded only once it exists.
  if (handle_) LoadBackImages();
}

void TAeroBackButtonControl::LoadBackImages() {
  HDC dc = GetDC(handle_);
  const int dpi = GlassSystem().DpiX(dc);
  ReleaseDC(handle_, dc);
  // 120 dpi is 96 x 1.25, the 125 percent setting. Higher values such as 144 take the 125 set too.
  const std::string base = dpi >= 120 ? "AEROBUTTONS_BACK_125" : "AEROBUTTONS_BACK_100";
  // In slot order; at 120 dpi the last name becomes "AEROBUTTONS_BACK_125_HOT".
  static const char* const kSuffix[4] = {"", "_DISABLED", "_DOWN", "_HOT"};
  std::array<TPngImage, 4> loaded;
  HMODULE module = GlassSystem().ResourceModule();
  for (int i = 0; i < 4; ++i) loaded[size_t(i)] = PngFromResource(module, (base + kSuffix[i]).c_str());
  // A program without the pictures keeps the designed images.
  if (loaded[Normal].Empty()) return;
  images_ = std::move(loaded);
  // From now on the picture properties are ignored. If one of the other three pictures is absent,
  // its slot stays empty and Paint derives that look from the normal one.
  fixedImages_ = true;
  SetBounds(Left(), Top(), images_[Normal].width + 4, images_[Normal].height + 4);
  Invalidate();
}

// ---------------------------------------------------------------------------------------------
// TAeroButton

void TAeroButtonControl::CreateParams(TCreateParams& p) {
  TButtonControl::CreateParams(p);
  // Read before the next line overwrites it: the default style and owner drawing are values of the
  // same low bits, so a button cannot carry both.
  isDefault_ = (p.Style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  p.Style = (p.Style & ~DWORD(BS_TYPEMASK)) | BS_OWNERDRAW;
}

void TAeroButtonControl::Loaded() {
  TButtonControl::Loaded();
  UpdateDoubleBuffered();
}

void TAeroButtonControl::SetParent(TComponent* parent) {
  TButtonControl::SetParent(parent);
  UpdateDoubleBuffered();
}

void TAeroButtonControl::UpdateDoubleBuffered() {
  if (Has("DoubleBuffered")) StoreOrd("DoubleBuffered", IsOnGlass(*this) ? 0 : 1);
}

void TAeroButtonControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case BM_SETSTYLE: {
      // The system's default-button handling would make it a plain push button again.
      const bool def = (m.WParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
      // The type bits are forced back to owner drawing and the default state lives on in
      // isDefault_. Redrawing by the system is switched off; the button repaints only if that
      // state changed.
      m.WParam = (m.WParam & ~WPARAM(BS_TYPEMASK)) | BS_OWNERDRAW;
      m.LParam = FALSE;
      const bool changed = def != isDefault_;
      isDefault_ = def;
      TButtonControl::WndProc(m);
      if (changed) Invalidate();
      return;
    }
    case WM_LBUTTONDBLCLK:
      m.Msg = WM_LBUTTONDOWN;  // a double click is a second press
      break;
    case WM_MOUSEMOVE:
      // Only the themed look has a hot state, so without themes no repaint is needed.
      if (!mouseInside_ && GlassSystem().ThemesActive()) {
        mouseInside_ = true;
        TrackLeave(handle_);
        Invalidate();
      }
      break;
    case WM_MOUSELEAVE:
      if (mouseInside_) {
        mouseInside_ = false;
        Invalidate();
      }
      break;
    case WM_ERASEBKGND:
      // Reported as erased, since the drawing code fills the button itself; a separate erase would
      // flicker.
      m.Result = 1;
      return;
    case WM_SYSKEYDOWN:
    case WM_UPDATEUISTATE:
    case WM_SETFONT:
    case WM_ENABLE:
      // The base runs first, so that the repaint shows the new state.
      TButtonControl::WndProc(m);
      Invalidate();
      return;
  }
  TButtonControl::WndProc(m);
}

void TAeroButtonControl::CNDrawItem(DRAWITEMSTRUCT* di) {
  // Asked at each drawing, so a change in composition takes effect with the next paint.
  if (IsOnGlass(*this))
    DrawGlassButton(*di);
  else
    DrawButton(*di);
}

namespace {

struct TButtonLook {
  bool selected, focused, showFocus, hideAccel;
  int state;
  std::string caption;
  UINT textFlags;
};

TButtonLook LookOf(TControl& c, const DRAWITEMSTRUCT& di, bool isDefault, bool mouseInside) {
  TButtonLook l{};
  l.selected = (di.itemState & ODS_SELECTED) != 0;
  l.focused = (di.itemState & ODS_FOCUS) != 0;
  l.showFocus = !UiHides(di.hwndItem, UISF_HIDEFOCUS) && !(di.itemState & ODS_NOFOCUSRECT);
  l.hideAccel = UiHides(di.hwndItem, UISF_HIDEACCEL) || (di.itemState & ODS_NOACCEL);
  // The first match wins: a disabled default button under the mouse is drawn disabled. A focused
  // button looks like a default one even if it is not.
  l.state = !c.Enabled() ? kPbsDisabled
            : l.selected ? kPbsPressed
            : mouseInside ? kPbsHot
            : (isDefault || l.focused) ? kPbsDefaulted
                                        : kPbsNormal;
  // With accelerators hidden, "&Next" turns into "Next" here, and DT_NOPREFIX below makes
  // DrawTextA show any "&" that is left as a plain character.
  l.caption = l.hideAccel ? WithoutAccelerators(c.Caption()) : c.Caption();
  const bool wrap = c.Has("WordWrap") && c.Bool("WordWrap");
  l.textFlags = DT_CENTER | (wrap ? DT_WORDBREAK : DT_SINGLELINE) | (l.hideAccel ? DT_NOPREFIX : 0);
  return l;
}

// The text centred vertically in r.
void CentredText(HDC dc, const std::string& text, RECT r, UINT flags) {
  // Measured on a copy, as DT_CALCRECT changes the rectangle. Text 14 high in a box from 0 to 30
  // gets top 8 and bottom 22. DT_VCENTER would not do, as it works for single lines only.
  RECT m = r;
  DrawTextA(dc, text.c_str(), int(text.size()), &m, flags | DT_CALCRECT);
  const int h = m.bottom - m.top;
  r.top += (r.bottom - r.top - h) / 2;
  r.bottom = r.top + h;
  DrawTextA(dc, text.c_str(), int(text.size()), &r, flags);
}

}  // namespace

void TAeroButtonControl::DrawButton(const DRAWITEMSTRUCT& di) {
  lastPath_ = TDrawPath::Button;
  TButtonLook l = LookOf(*this, di, isDefault_, mouseInside_);
  HDC dc = di.hDC;
  RECT rc = di.rcItem;
  HGDIOBJ oldFont = SelectObject(dc, FontHandle());
  SetBkMode(dc, TRANSPARENT);
  HTHEME theme = GlassSystem().ThemesActive() ? OpenThemeData(handle_, L"BUTTON") : nullptr;
  if (theme) {
    // Themed buttons have see-through corners, so the parent's background must be there first.
    DrawThemeParentBackground(handle_, dc, &rc);
    DrawThemeBackground(theme, dc, kBpPushButton, l.state, &rc, nullptr);
    RECT content = rc;
    GetThemeBackgroundContentRect(theme, dc, kBpPushButton, l.state, &rc, &content);
    // Stays in use if the theme names no text colour for this state.
    COLORREF text = GetSysColor(COLOR_BTNTEXT);
    GetThemeColor(theme, kBpPushButton, l.state, kTmtTextColor, &text);
    SetTextColor(dc, text);
    CentredText(dc, l.caption, content, l.textFlags);
    if (l.showFocus && isDefault_ && l.focused) DrawFocusRect(dc, &content);
    CloseThemeData(theme);
  } else {
    RECT r = rc;
    if (isDefault_ || l.focused) {
      FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
      // The dark frame takes the outermost pixel, and the button is drawn inside it.
      InflateRect(&r, -1, -1);
    }
    if (l.selected) {
      HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
      HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_BTNFACE));
      Rectangle(dc, r.left, r.top, r.right, r.bottom);
      SelectObject(dc, oldBrush);
      // Only the pen was created here; the brush belongs to the system and must not be deleted.
      DeleteObject(SelectObject(dc, oldPen));
      InflateRect(&r, -1, -1);
    } else {
      DrawFrameControl(dc, &r, DFC_BUTTON,
                       DFCS_BUTTONPUSH | ((di.itemState & ODS_DISABLED) ? DFCS_INACTIVE : 0));
    }
    if (!Enabled()) {
      RECT e = r;
      // The embossed look: a light copy one pixel down and to the right, then the grey text over
      // it.
      OffsetRect(&e, 1, 1);
      SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
      CentredText(dc, l.caption, e, l.textFlags);
      SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    } else {
      SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    }
    CentredText(dc, l.caption, r, l.textFlags);
    if (l.showFocus && isDefault_ && l.focused) {
      // Measured from the full rectangle, so the focus mark stays put whether or not the frame has
      // shrunk r.
      RECT f = rc;
      InflateRect(&f, -4, -4);
      DrawFocusRect(dc, &f);
    }
  }
  SelectObject(dc, oldFont);
}

void TAeroButtonControl::DrawGlassButton(const DRAWITEMSTRUCT& di) {
  lastPath_ = TDrawPath::Glass;
  TButtonLook l = LookOf(*this, di, isDefault_, mouseInside_);
  const int w = di.rcItem.right - di.rcItem.left, h = di.rcItem.bottom - di.rcItem.top;
  if (w <= 0 || h <= 0) return;
  void* bits = nullptr;
  // The button is put together in a 32-bit bitmap, because glass needs an alpha value with each
  // pixel.
  HBITMAP bmp = CreateTopDownDib32(di.hDC, w, h, &bits);
  if (!bmp) return;
  HDC mem = CreateCompatibleDC(di.hDC);
  HGDIOBJ oldBmp = SelectObject(mem, bmp), oldFont = SelectObject(mem, FontHandle());
  // Four bytes a pixel: a 75 x 25 button clears 7500 bytes. This must precede the drawing, as a
  // new bitmap's content would show wherever the button does not paint.
  std::memset(bits, 0, size_t(w) * size_t(h) * 4);  // black: transparent on glass
  RECT rc{0, 0, w, h};
  SetBkMode(mem, TRANSPARENT);
  HTHEME theme = OpenThemeData(handle_, L"BUTTON");
  RECT content = rc;
  COLORREF text = GetSysColor(COLOR_BTNTEXT);
  if (theme) {
    DrawThemeBackground(theme, mem, kBpPushButton, l.state, &rc, nullptr);
    GetThemeBackgroundContentRect(theme, mem, kBpPushButton, l.state, &rc, &content);
    GetThemeColor(theme, kBpPushButton, l.state, kTmtTextColor, &text);
    CloseThemeData(theme);
  } else {
    DrawFrameControl(mem, &rc, DFC_BUTTON, DFCS_BUTTONPUSH | (l.selected ? DFCS_PUSHED : 0));
  }
  // The height is measured with plain DrawTextA, and the same centring is used for both ways of
  // drawing the text.
  RECT measured = content;
  DrawTextA(mem, l.caption.c_str(), int(l.caption.size()), &measured, l.textFlags | DT_CALCRECT);
  RECT tr = content;
  tr.top += (content.bottom - content.top - (measured.bottom - measured.top)) / 2;
  tr.bottom = tr.top + (measured.bottom - measured.top);
  if (!DrawCompositedText(handle_, mem, l.caption, tr, l.textFlags, text, 0)) {
    SetTextColor(mem, text);
    DrawTextA(mem, l.caption.c_str(), int(l.caption.size()), &tr, l.textFlags);
  }
  if (l.showFocus && isDefault_ && l.focused) DrawFocusRect(mem, &content);
  // SRCCOPY replaces the whole rectangle, so the clear pixels round the button are carried over
  // too.
  BitBlt(di.hDC, di.rcItem.left, di.rcItem.top, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, oldFont);
  // A bitmap cannot be deleted while it is selected, so the old objects go back in first.
  SelectObject(mem, oldBmp);
  DeleteDC(mem);
  DeleteObject(bmp);
}

// ---------------------------------------------------------------------------------------------
// TGlowLabel

namespace {
THorzAlign AlignOf(TControl& c) {
  std::string a = c.GetEnumIdent("Alignment");
  return a == "taRightJustify" ? THorzAlign::Right : a == "taCenter" ? THorzAlign::Center : THorzAlign::Left;
}
TVertLayout LayoutOf(TControl& c) {
  if (!c.Has("Layout")) return TVertLayout::Top;
  std::string l = c.GetEnumIdent("Layout");
  return l == "tlBottom" ? TVertLayout::Bottom : l == "tlCenter" ? TVertLayout::Center : TVertLayout::Top;
}
}  // namespace

void TGlowLabelControl::CreateParams(TCreateParams& p) {
  TControl::CreateParams(p);
  p.SystemClass.clear();
  p.ClassName = ClassName();
}

void TGlowLabelControl::Loaded() {
  TLabelControl::Loaded();
  // The designer sized the label with its glow already.
  lastMargin_ = Has("AutoSize") && Bool("AutoSize") ? GlowMarginNow() : 0;
  // lastMargin_ has to be set before this, because AdjustBounds takes it for the margin that the
  // present bounds already include.
  AdjustBounds();
}

void TGlowLabelControl::DoDrawText(HDC dc, RECT& r, UINT flags, bool calc) {
  std::string text = Caption();
  const bool accel = !Has("ShowAccelChar") || Bool("ShowAccelChar");
  // An empty caption, or a single "&" that would be taken for a prefix, is measured as if it had a
  // space, so the label keeps the height of a line.
  if (calc && (text.empty() || (accel && text == "&"))) text += ' ';
  if (!accel) flags |= DT_NOPREFIX;
  if (calc) {
    // Measuring ends here, without the glow shift; AdjustBounds accounts for the margin
    // separately.
    DrawTextA(dc, text.c_str(), int(text.size()), &r, flags | DT_CALCRECT);
    return;
  }
  const int margin = GlowMarginNow();
  if (margin > 0) {
    int dx = 0, dy = 0;
    GlowTextOffset(margin, AlignOf(*this), LayoutOf(*this), dx, dy);
    OffsetRect(&r, dx, dy);
  }
  SetBkMode(dc, TRANSPARENT);
  const COLORREF color = ColorToRGB(Font().color);
  if (IsOnGlass(*this) &&
      DrawCompositedText(handle_, dc, text, r, flags, color, margin > 0 ? Int("GlowSize") : 0))
    return;
  if (!Enabled()) {
    RECT e = r;
    OffsetRect(&e, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextA(dc, text.c_str(), int(text.size()), &e, flags);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
  } else {
    SetTextColor(dc, color);
  }
  DrawTextA(dc, text.c_str(), int(text.size()), &r, flags);
}

namespace {
UINT LabelFlags(TControl& c) {
  const bool wrap = c.Has("WordWrap") && c.Bool("WordWrap");
  THorzAlign a = AlignOf(c);
  // AdjustBounds measures with the same flags that Paint draws with, so the size found fits the
  // text as drawn.
  UINT f = (wrap ? DT_WORDBREAK : 0) | DT_EXPANDTABS |
           (a == THorzAlign::Right ? DT_RIGHT : a == THorzAlign::Center ? DT_CENTER : DT_LEFT);
  if (c.Has("EllipsisPosition")) {
    static const UINT kEllipsis[] = {0, DT_PATH_ELLIPSIS, DT_END_ELLIPSIS, DT_WORD_ELLIPSIS};
    int e = c.Int("EllipsisPosition");
    // 0 means no ellipsis, and a value outside the table is ignored.
    if (e > 0 && e < 4) f |= kEllipsis[e];
  }
  return f;
}
}  // namespace

void TGlowLabelControl::Paint(HDC dc, const RECT& client) {
  if (Has("Transparent") && Bool("Transparent"))
    PaintUnderneath(dc);
  else
    FillBackground(dc, client, Color());
  const UINT flags = LabelFlags(*this);
  RECT r = client;
  TVertLayout layout = LayoutOf(*this);
  if (layout != TVertLayout::Top) {
    RECT m = client;
    DoDrawText(dc, m, flags, true);
    // In a client 40 high, text 14 high leaves 26 free: bottom layout starts at 26, centre layout
    // at 13.
    const int h = m.bottom - m.top, free = client.bottom - client.top - h;
    r.top += layout == TVertLayout::Bottom ? free : free / 2;
    r.bottom = r.top + h;
  }
  DoDrawText(dc, r, flags, false);
}

void TGlowLabelControl::AdjustBounds() {
  // While loading, the bounds from the file stand; Loaded calls this again.
  if (!(Has("AutoSize") && Bool("AutoSize")) || IsLoading()) return;
  const bool wrap = Has("WordWrap") && Bool("WordWrap");
  const int margin = GlowMarginNow();
  // The screen's dc is enough for measuring, so this works before the label has a window.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontHandle());
  // Wrapped text keeps the present width less the old glow: 120 wide with a margin of 10 wraps at
  // 100. Otherwise the width starts at 0 and DT_CALCRECT widens it to the text.
  RECT r{0, 0, wrap ? Width() - 2 * lastMargin_ : 0, 0};
  DoDrawText(dc, r, LabelFlags(*this), true);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  TBounds b = GlowLabelBounds({Left(), Top(), Width(), Height()}, lastMargin_, r.right - r.left,
                              r.bottom - r.top, AlignOf(*this), wrap, margin);
  // Updated before SetBounds, so that anything this call sets off already finds the margin that
  // matches the new bounds.
  lastMargin_ = margin;
  SetBounds(b.left, b.top, b.width, b.height);
}

bool TGlowLabelControl::ApplyProperty(const std::string& n) {
  static const char* const kSizing[] = {"Caption", "Glow", "GlowSize", "AutoSize", "WordWrap",
                                        "ShowAccelChar", "Alignment", "Layout"};
  // The window keeps the caption as its text too, for whoever reads windows.
  if (n == "Caption" && handle_) SetWindowTextA(handle_, Caption().c_str());
  for (const char* k : kSizing)
    if (n == k) {
      AdjustBounds();
      Invalidate();
      return true;
    }
  if (n == "Transparent" || n == "FocusControl" || n == "EllipsisPosition") {
    // These need only a repaint; the label's bounds are left as they are.
    Invalidate();
    return true;
  }
  return false;
}

void TGlowLabelControl::NestedChanged(TPersistent& nested, const TPropInfo& p) {
  TLabelControl::NestedChanged(nested, p);
  // A new font changes the measured text, so the label is fitted again.
  if (nested.InheritsFrom("TFont") && storing_ == 0) {
    AdjustBounds();
    Invalidate();
  }
}

// ---------------------------------------------------------------------------------------------
// TAeroPngImage

const TPngImage& TAeroPngImageControl::Image() {
  if (!read_) {
    image_ = PngFromProperty(this, "PngImage");
    read_ = true;
  }
  return image_;
}

void TAeroPngImageControl::NestedChanged(TPersistent& nested, const TPropInfo& p) {
  if (storing_ == 0 && Has("PngImage") && GetObject("PngImage") == &nested) {
    read_ = false;
    // Image() reads the new picture at once. The control takes exactly its size, with no border as
    // the button has; an empty picture leaves the size alone.
    if (!Image().Empty()) SetBounds(Left(), Top(), image_.width, image_.height);
    Invalidate();
    return;
  }
  TControl::NestedChanged(nested, p);
}

bool TAeroPngImageControl::ApplyProperty(const std::string&) {
  Invalidate();
  return true;
}

void TAeroPngImageControl::Paint(HDC dc, const RECT& client) {
  // Painted first, as the picture may have see-through parts.
  PaintUnderneath(dc);
  if (Designing(*this)) DrawFocusRect(dc, &client);
  DrawPng(Image(), dc, client, {.blended = !Enabled()});
}

// ---------------------------------------------------------------------------------------------
// TVistaGlass

namespace {
struct TGlassProp {
  const char* own;
  const char* form;
};
// Pairs a property of the component with the form's: a write to "GlassTop" ends up in
// "GlassFrame.Top".
const TGlassProp kGlassProps[] = {{"GlassTop", "GlassFrame.Top"},
                                  {"GlassBottom", "GlassFrame.Bottom"},
                                  {"GlassLeft", "GlassFrame.Left"},
                                  {"GlassRight", "GlassFrame.Right"},
                                  {"SheetofGlass", "GlassFrame.SheetOfGlass"}};
const char* FormPropOf(const std::string& own) {
  for (const TGlassProp& g : kGlassProps)
    if (own == g.own) return g.form;
  return nullptr;
}
bool DoubleBufferedByGlass(TComponent& c) {
  static const char* const kClasses[] = {
      "TEdit", "TMemo", "TListBox", "TComboBox", "TGroupBox", "TPanel", "TBitBtn", "TRzBmpButton",
      "TMaskEdit", "TStaticText", "TPageControl", "TUpDown", "TAnimate", "TCheckListBox",
      "TTreeView", "THTMLViewer", "TFlashFrame", "TFileListBox", "TDirectoryListBox",
      "TDriveComboBox", "TFilterComboBox", "TPTShellTree", "TPTShellList", "TPTShellCombo"};
  // TAeroButton is left out because it sets its own DoubleBuffered according to the glass under
  // it.
  if (c.InheritsFrom("TButton") && !c.InheritsFrom("TAeroButton")) return true;
  for (const char* k : kClasses)
    if (c.InheritsFrom(k)) return true;
  return false;
}
}  // namespace

TComponent* TVistaGlassComponent::OwnerForm() const {
  TComponent* o = Owner();
  // The owner is recognised by its property, not its type, so any component that has the glass
  // frame will do.
  return o && o->HasProp("GlassFrame.Enabled") ? o : nullptr;
}

void TVistaGlassComponent::PropertyChanged(const TPropInfo& p) {
  TComponent* form = OwnerForm();
  if (syncing_ || !form) return;
  if (const char* fp = FormPropOf(p.name)) {
    // While the form is read, its own glass-frame properties from the file hold.
    if (form->IsLoading() || IsLoading()) return;
    // SyncFromWindow returns early while the counter is above zero. If it ran during this read, it
    // would put the form's old value over the new one and the write would be lost.
    ++syncing_;  // the value just written, not the form's
    const int64_t v = GetOrd(p.name);
    --syncing_;
    form->SetOrd(fp, v);
    return;
  }
  if (p.name == "GlassEnabled") {
    // A form with a Tag of 1 opts out: neither its frame nor its controls are touched.
    if (form->Tag() == 1) return;
    const bool on = Slot(p).ord != 0;
    form->SetBool("GlassFrame.Enabled", on);
    // Covers what the form owns, at whatever depth it sits in the window, and skips components
    // without the property.
    for (TComponent* c : form->Components())
      if (DoubleBufferedByGlass(*c) && c->HasProp("DoubleBuffered")) c->SetBool("DoubleBuffered", on);
  }
}

void TVistaGlassComponent::SyncFromWindow(const TPropInfo& p) {
  TComponent* form = OwnerForm();
  const char* fp = form ? FormPropOf(p.name) : nullptr;
  if (!fp || syncing_) return;
  // The SetOrd below can come back through PropertyChanged, which would write the value to the
  // form again; the counter stops that.
  ++syncing_;
  SetOrd(p.name, form->GetOrd(fp));
  --syncing_;
}

// ---------------------------------------------------------------------------------------------
// TFlashFrame

namespace {

const CLSID kShockwaveFlash = {0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Owns both the host window and the dispatch pointer and gives them up in its destructor; the
// frame is only referred to and must outlive it.
class TWindowsFlashControl : public TFlashControl {
 public:
  TWindowsFlashControl(HWND wnd, IDispatch* disp, TWinControl& frame) : wnd_(wnd), disp_(disp), frame_(frame) {}
  ~TWindowsFlashControl() override {
    disp_->Release();
    DestroyWindow(wnd_);
  }
  HWND Window() const { return wnd_; }
  void SetMovie(const std::string& file) override {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    std::wstring w = Wide(file);
    v.bstrVal = SysAllocString(w.c_str());
    HRESULT hr = Put(102, v);
    // Frees the string before an error is raised, so it is not leaked.
    VariantClear(&v);
    if (FAILED(hr)) RaiseOSError(DWORD(hr), "Flash movie");
  }
  int PercentLoaded() override {
    VARIANT r = Call(L"PercentLoaded");
    // Call gives an empty variant when it fails, which counts as 0 percent here.
    int p = r.vt == VT_I4 ? int(r.lVal) : r.vt == VT_I2 ? r.iVal : 0;
    VariantClear(&r);
    return p;
  }
  void SetLoop(bool loop) override {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = loop ? VARIANT_TRUE : VARIANT_FALSE;
    if (HRESULT hr = Put(106, v); FAILED(hr)) RaiseOSError(DWORD(hr), "Flash loop");
  }
  void Play() override { VARIANT r = Call(L"Play"); VariantClear(&r); }
  void Stop() override { VARIANT r = Call(L"Stop"); VariantClear(&r); }
  void FillFrame() override {
    RECT cr;
    GetClientRect(frame_.Handle(), &cr);
    MoveWindow(wnd_, 0, 0, cr.right, cr.bottom, TRUE);
    // Remembered so that the frame's WM_SIZE handling fills it again after a resize.
    fill_ = true;
  }
  void Place(int width, int height) override { MoveWindow(wnd_, 0, 0, width, height, TRUE); }
  void Activate() override { SendMessageA(wnd_, WM_LBUTTONDOWN, 1, 0); }
  bool Fills() const { return fill_; }

 private:
  HRESULT Put(DISPID id, VARIANT& v) {
    // A property write must name its single argument this way, or Invoke does not accept it as the
    // new value.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS dp{&v, &named, 1, 1};
    return disp_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr);
  }
  VARIANT Call(const wchar_t* name) {
    VARIANT r;
    VariantInit(&r);
    DISPID id;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    if (FAILED(disp_->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id))) return r;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Asking for method or property lets one helper serve both Play and PercentLoaded.
    disp_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &r,
                  nullptr, nullptr);
    return r;
  }
  HWND wnd_;
  IDispatch* disp_;
  TWinControl& frame_;
  bool fill_ = false;
};

class TWindowsFlashSystem : public TFlashSystem {
 public:
  explicit TWindowsFlashSystem(TWinControl& frame) : frame_(frame) {}
  std::string SystemFolder() override {
    char buf[MAX_PATH] = "";
    UINT n = GetSystemDirectoryA(buf, MAX_PATH);
    // With too small a buffer the call returns the size it needs, which is not a length; that case
    // gives an empty string.
    return n > 0 && n < MAX_PATH ? std::string(buf, n) : std::string();
  }
  bool FileExists(const std::string& path) override {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
  }
  std::vector<std::string> FindFiles(const std::string& folder, const std::string& pattern) override {
    std::vector<std::string> out;
    Find(folder, pattern, out, 0);
    return out;
  }
  std::optional<uint32_t> FileVersion(const std::string& path) override {
    DWORD ignored = 0, n = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (n == 0) return std::nullopt;
    std::vector<uint8_t> info(n);
    if (!GetFileVersionInfoA(path.c_str(), 0, n, info.data())) return std::nullopt;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    char root[] = "\\";
    if (!VerQueryValueA(info.data(), root, reinterpret_cast<void**>(&fixed), &len) || !fixed ||
        len < sizeof *fixed)
      return std::nullopt;
    // The major version is in the high word and the minor in the low one, so 9.0 is 0x00090000, or
    // 589824, and values compare in version order.
    return uint32_t(fixed->dwFileVersionMS);
  }
  bool CopyFileOver(const std::string& from, const std::string& to) override {
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != FALSE;
  }
  bool RegisterServer(const std::string& path) override {
    HMODULE m = LoadLibraryA(path.c_str());
    if (!m) return false;
    using Fn = HRESULT(STDAPICALLTYPE*)();
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, "DllRegisterServer")));
    if (fn) fn();
    FreeLibrary(m);
    return fn != nullptr;
  }
  TFlashCreate CreateControl(std::unique_ptr<TFlashControl>& control) override {
    OleInitialize(nullptr);  // balanced by nothing: the thread keeps OLE for its windows
    IUnknown* probe = nullptr;
    // This trial instance tells a control that is not registered, which is reported to the caller,
    // from other failures, which raise.
    HRESULT hr = CoCreateInstance(kShockwaveFlash, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(&probe));
    if (hr == REGDB_E_CLASSNOTREG) return TFlashCreate::ClassNotRegistered;
    if (FAILED(hr)) RaiseOSError(DWORD(hr), "Shockwave Flash");
    probe->Release();
    // The system's control container hosts it in a child window of the frame.
    static HMODULE atl = LoadSystemLibrary("atl.dll");
    using InitFn = BOOL(WINAPI*)();
    using GetFn = HRESULT(WINAPI*)(HWND, IUnknown**);
    auto init = atl ? reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxWinInit"))) : nullptr;
    auto get = atl ? reinterpret_cast<GetFn>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxGetControl"))) : nullptr;
    if (!init || !get || !init()) RaiseOSError(ERROR_PROC_NOT_FOUND, "ActiveX host");
    RECT cr;
    GetClientRect(frame_.Handle(), &cr);
    // AtlAxWinInit has registered this window class. The window text is the class id of the
    // control the host is to create.
    HWND wnd = CreateWindowExA(0, "AtlAxWin", "{D27CDB6E-AE6D-11CF-96B8-444553540000}",
                               WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, cr.right, cr.bottom,
                               frame_.Handle(), nullptr, ModuleInstance(), nullptr);
    if (!wnd) RaiseLastOSError("Shockwave Flash");
    IUnknown* unk = nullptr;
    IDispatch* disp = nullptr;
    if (FAILED(get(wnd, &unk)) || !unk ||
        FAILED(unk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)))) {
      if (unk) unk->Release();
      DestroyWindow(wnd);
      RaiseOSError(DWORD(E_NOINTERFACE), "Shockwave Flash");
    }
    // disp holds a reference of its own, which the new object takes over together with the window.
    unk->Release();
    control = std::make_unique<TWindowsFlashControl>(wnd, disp, frame_);
    return TFlashCreate::Created;
  }
  std::vector<uint8_t> ReadSwfRect(const std::string& movie) override {
    // Others may read the movie meanwhile, but not change it.
    HANDLE f = CreateFileA(movie.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    std::vector<uint8_t> head(4096);
    DWORD got = 0;
    // The start of the file is enough for the header. A short file gives fewer bytes, so got is
    // passed on and not the buffer's size.
    BOOL ok = ReadFile(f, head.data(), DWORD(head.size()), &got, nullptr);
    CloseHandle(f);
    return ok ? SwfRectFromHeader(head.data(), got) : std::vector<uint8_t>();
  }

 private:
  void Find(const std::string& folder, const std::string& pattern, std::vector<std::string>& out, int depth) {
    WIN32_FIND_DATAA fd;
    // Adds a backslash only where one is needed: "C:\" stays as it is, and an empty folder stays
    // empty.
    const std::string base = folder.empty() || folder.back() == '\\' ? folder : folder + "\\";
    HANDLE h = FindFirstFileA((base + pattern).c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(base + fd.cFileName);
      } while (FindNextFileA(h, &fd));
      FindClose(h);
    }
    // The starting folder has depth 0, so folders down to depth 16 are searched and nothing below
    // them.
    if (depth >= 16) return;
    h = FindFirstFileA((base + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
      // Links are not followed: they can lead out of the folder or round in a circle.
      const bool dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                       !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
      // "." and ".." lead back to this folder and its parent and would repeat the search.
      if (dir && std::strcmp(fd.cFileName, ".") != 0 && std::strcmp(fd.cFileName, "..") != 0)
        Find(base + fd.cFileName, pattern, out, depth + 1);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  TWinControl& frame_;
};

}  // namespace

std::unique_ptr<TFlashSystem> NewWindowsFlashSystem(TWinControl& frame) {
  return std::make_unique<TWindowsFlashSystem>(frame);
}

TFlashFrameControl::TFlashFrameControl(const TClassInfo& cls, TComponent* owner)
    : TPanelControl(cls, owner) {
  // Installs the Windows system, so there is a player from the start and the other methods can use
  // it.
  SetSystem(nullptr);
}

// The player goes first, while the system it refers to and the frame still exist.
TFlashFrameControl::~TFlashFrameControl() { player_.reset(); }

void TFlashFrameControl::SetSystem(std::unique_ptr<TFlashSystem> system) {
  // The old player refers to the old system, so it must be gone before that is replaced.
  player_.reset();
  system_ = system ? std::move(system) : NewWindowsFlashSystem(*this);
  player_ = std::make_unique<TFlashPlayer>(*system_);
}

HWND TFlashFrameControl::FlashWindow() const {
  // Null when no control is loaded, or when a replaced system has made one of another kind.
  auto* c = dynamic_cast<TWindowsFlashControl*>(player_->Control());
  return c ? c->Window() : nullptr;
}

void TFlashFrameControl::LoadMovie(const std::string& movie, const std::string& unavailableText) {
  player_->settings = {Bool("AutoSize"), Bool("AutoRegisterFlash"), Bool("AutoScale"), Bool("Loop")};
  TFlashPlayer::TLoaded loaded;
  try {
    // If this throws, loaded keeps its default state, and the text is shown instead.
    loaded = player_->LoadMovie(movie, FlashOcxPath);
  } catch (const Exception&) {
    // A control that fails in any other way leaves the dialog working, with the text shown.
    player_->Stop();
  }
  if (!loaded.playing) {
    SetCaption(unavailableText);
    return;
  }
  if (loaded.clientSize) {
    // Used when there is no window: the differences below are then 0. With a window 204 wide and a
    // client of 200, a movie 550 wide makes the frame 554.
    RECT cr{0, 0, Width(), Height()};
    if (HandleAllocated()) GetClientRect(WindowHandle(), &cr);
    SetBounds(Left(), Top(), loaded.clientSize->first + (Width() - cr.right),
              loaded.clientSize->second + (Height() - cr.bottom));
  }
}

void TFlashFrameControl::Play() { player_->Play(); }

void TFlashFrameControl::Stop() { player_->Stop(); }

void TFlashFrameControl::WndProc(TMessage& m) {
  // The base handles the new size first; then the movie is fitted again, but only if FillFrame was
  // chosen before.
  TPanelControl::WndProc(m);
  if (m.Msg == WM_SIZE)
    if (auto* c = dynamic_cast<TWindowsFlashControl*>(player_->Control()); c && c->Fills()) c->FillFrame();
}

}  // namespace ui::win

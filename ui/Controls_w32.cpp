/*
 * Ties component objects, whose state lives in named properties, to Win32 windows, pictures and
 * timers. A property change reaches PropertyChanged or NestedChanged, which updates, repaints or
 * rebuilds the window; values coming from the window go back through StoreOrd, StoreStr, StoreList
 * and SyncFromWindow, with the storing_ counter raised so they are not pushed out again. Window
 * messages enter ControlWindowProc, which finds the control by a window property and calls its
 * WindowProc; a TWinControl hands child notifications back to the child as CN_ messages. A child
 * window needs its parent's window first, so creation runs from parent to child, and while a
 * component is loading both creation and alignment wait for Loaded.
 */
#include "ui/Controls_w32.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "ui/Dib_w32.h"
#include "ui/FormStream.h"
#include "ui/Forms_w32.h"
#include "ui/Pictures.h"

namespace ui::win {

namespace {
// Window property that holds the TControl pointer. FromHandle reads it, so a window without it is
// treated as foreign and its messages get default handling.
const char kControlProp[] = "EngineControl";

// Our own decoders: a graphic's data as its class writes it, or a bare file by its signature.
bool DecodeWithPictures(const std::string& cls, const uint8_t* data, size_t size, int& width,
                        int& height, std::vector<uint32_t>& argb, bool& alpha) {
  // An EPictureError becomes a plain false here, so callers need only test the result. A decoded
  // image with a zero dimension counts as a failure too.
  try {
    TBitmap32 b = cls.empty() ? DecodeImage(data, size) : DecodeGraphicData(cls, data, size);
    width = b.width;
    height = b.height;
    alpha = b.hasAlpha;
    argb = std::move(b.pixels);
    return width > 0 && height > 0;
  } catch (const EPictureError&) {
    return false;
  }
}

// The decoder is built on first use, so it does not depend on the initialization order of other
// statics. The reference lets SetPictureDecoder replace it; callers test it before use because the
// replacement may be empty.
TPictureDecoder& Decoder() {
  static TPictureDecoder d = DecodeWithPictures;
  return d;
}
}  // namespace

// Converts by way of UTF-16, calling each API twice: once to measure, once to fill. Lengths are
// passed explicitly, so no terminator is counted. If a conversion fails the result is question
// marks, one for each input byte or each UTF-16 unit, so text is never silently lost as an empty
// string.
std::string Utf8ToAnsiCodePage(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  if (n <= 0) return std::string(utf8.size(), '?');
  std::wstring w(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), n);
  int m = WideCharToMultiByte(CP_ACP, 0, w.data(), n, nullptr, 0, nullptr, nullptr);
  if (m <= 0) return std::string(size_t(n), '?');
  std::string out(size_t(m), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.data(), n, out.data(), m, nullptr, nullptr);
  return out;
}

void InstallAnsiEncoder() { SetAnsiEncoder(Utf8ToAnsiCodePage); }

LRESULT CALLBACK ControlWindowProc(HWND wnd, UINT msg, WPARAM w, LPARAM l);

// ---------------------------------------------------------------------------------------------
// Shared helpers

HINSTANCE ModuleInstance() { return GetModuleHandleA(nullptr); }

// Registers a window class once per name and remembers it. A class that already exists counts as
// success. The style of the first registration stays in force: a later call with the same name and
// another style returns true without applying it.
bool RegisterOwnClass(const std::string& name, UINT style) {
  static std::set<std::string> done;
  if (done.count(name)) return true;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = ControlWindowProc;
  wc.hInstance = ModuleInstance();
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = name.c_str();
  wc.hIcon = LoadIconA(ModuleInstance(), MAKEINTRESOURCEA(1));
  if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  done.insert(name);
  return true;
}

// Calls the system only if some requested bit is new. With bit 1 done, a request for 3 runs and
// leaves 3 recorded; a later request for 2 returns at once.
void InitCommonControlClasses(DWORD icc) {
  static DWORD done = 0;
  if ((done & icc) == icc) return;
  INITCOMMONCONTROLSEX ic{sizeof ic, icc};
  InitCommonControlsEx(&ic);
  done |= icc;
}

// Mouse messages carry Shift, Ctrl and the buttons in WPARAM but not Alt, so Alt is read from the
// keyboard state. GetKeyState returns a negative value while the key is down.
int32_t ShiftFromKeys(WPARAM keys) {
  int32_t s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_MBUTTON) s |= ssMiddle;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

// Key messages carry no modifier flags in WPARAM, so all three modifiers are asked from the
// keyboard state.
int32_t KeyboardShift() {
  int32_t s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

// The reported length may be larger than the text really is, so the string is cut to what the
// second call actually copied. The extra byte is room for the terminator.
std::string WindowText(HWND wnd) {
  int n = GetWindowTextLengthA(wnd);
  std::string s(size_t(n) + 1, '\0');
  n = GetWindowTextA(wnd, s.data(), n + 1);
  s.resize(size_t(n > 0 ? n : 0));
  return s;
}

// A non-zero top byte marks a system colour whose index is in the low byte: 0xFF00000F gives index
// 15, the button face. Otherwise the low 24 bits are already a COLORREF with red lowest, so
// 0x000000FF is pure red. GDI calls need this conversion, since a TColor may be symbolic.
COLORREF ColorToRGB(TColor color) {
  if (color == clNone || color == clDefault) return GetSysColor(COLOR_WINDOW);
  if (uint32_t(color) & 0xFF000000u) return GetSysColor(int(uint32_t(color) & 0xFF));
  return COLORREF(uint32_t(color) & 0xFFFFFF);
}

// The caller owns the returned font and must delete it. A face name longer than LF_FACESIZE - 1
// characters is cut, which keeps it terminated inside the fixed array.
HFONT TFontData::Create() const {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfStrikeOut = strikeOut;
  lf.lfCharSet = BYTE(charset);
  lf.lfQuality = BYTE(quality);
  lstrcpynA(lf.lfFaceName, name.c_str(), LF_FACESIZE);
  return CreateFontIndirectA(&lf);
}

// Copies a font object's properties into a plain value. A null object yields the defaults of
// TFontData, and the quality keeps its default when the object has no such property.
TFontData FontOf(TPersistent* f) {
  TFontData d;
  if (!f) return d;
  d.name = f->GetStr("Name");
  d.height = int(f->GetOrd("Height"));
  d.color = TColor(f->GetOrd("Color"));
  d.charset = int(f->GetOrd("Charset"));
  // The quality enumeration follows the GDI values (DEFAULT_QUALITY ... CLEARTYPE_NATURAL_QUALITY).
  if (f->HasProp("Quality")) d.quality = int(f->GetOrd("Quality"));
  d.bold = f->SetHas("Style", "fsBold");
  d.italic = f->SetHas("Style", "fsItalic");
  d.underline = f->SetHas("Style", "fsUnderline");
  d.strikeOut = f->SetHas("Style", "fsStrikeOut");
  return d;
}

// ---------------------------------------------------------------------------------------------
// TBitmapData

void SetPictureDecoder(TPictureDecoder decoder) { Decoder() = std::move(decoder); }

void TBitmapData::Clear() {
  width_ = height_ = 0;
  alpha_ = false;
  pixels_.clear();
}

// Expects top-down ARGB that is not premultiplied, with exactly width * height entries; anything
// else empties the bitmap. What is stored is ready for GDI: opaque images get alpha 255, the
// others are premultiplied.
void TBitmapData::SetPixels(int width, int height, std::vector<uint32_t> argb, bool alpha) {
  if (width <= 0 || height <= 0 || argb.size() != size_t(width) * size_t(height)) {
    Clear();
    return;
  }
  width_ = width;
  height_ = height;
  alpha_ = alpha;
  pixels_ = std::move(argb);
  for (uint32_t& p : pixels_) {
    if (!alpha_) {
      p |= 0xFF000000u;
      continue;
    }
    // Alpha blending in GDI wants colour already multiplied by alpha. For 0x80FF0000, a is 128 and
    // r becomes 255 * 128 / 255 = 128, so 0x80800000 is stored. Running this twice on the same
    // pixels would darken them.
    uint32_t a = p >> 24;
    uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
    p = (a << 24) | (r << 16) | (g << 8) | b;
  }
}

// Copies the pixels out; the bitmap remains the caller's. On failure the previous contents are
// untouched, because SetPixels is reached only after all rows were read.
bool TBitmapData::LoadFromBitmap(HBITMAP bitmap) {
  BITMAP bm{};
  if (!bitmap || !GetObjectA(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return false;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = bm.bmWidth;
  // A negative height asks for rows from top to bottom, the order in which pixels_ is kept. At 32
  // bits a row needs no padding, so the vector can be filled directly.
  bi.bmiHeader.biHeight = -bm.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> px(size_t(bm.bmWidth) * size_t(bm.bmHeight));
  HDC dc = GetDC(nullptr);
  int rows = GetDIBits(dc, bitmap, 0, UINT(bm.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (rows != bm.bmHeight) return false;
  // The fourth byte from GetDIBits is not used as alpha, so the image is declared opaque and
  // SetPixels sets that byte to 255.
  SetPixels(bm.bmWidth, bm.bmHeight, std::move(px), false);
  return true;
}

bool TBitmapData::LoadFromBmpBytes(const uint8_t* data, size_t n) {
  if (n < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || data[0] != 'B' || data[1] != 'M')
    return false;
  BITMAPFILEHEADER fh;
  std::memcpy(&fh, data, sizeof fh);
  if (fh.bfOffBits >= n) return false;
  auto* bi = reinterpret_cast<const BITMAPINFO*>(data + sizeof fh);
  HDC dc = GetDC(nullptr);
  HBITMAP bmp = CreateDIBitmap(dc, &bi->bmiHeader, CBM_INIT, data + fh.bfOffBits, bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (!bmp) return false;
  // GDI has already converted the file's colour format into a bitmap, so the common path reads it
  // back as 32-bit pixels. The temporary bitmap is deleted whether or not that works.
  bool ok = LoadFromBitmap(bmp);
  DeleteObject(bmp);
  return ok;
}

// Splits off the class name, tries the built-in BMP or icon route for that class, and falls
// through to the installed decoder if the route fails. The bitmap is cleared first, so a failed
// load leaves it empty.
bool TBitmapData::LoadFromPictureData(const std::vector<uint8_t>& data) {
  Clear();
  if (data.empty()) return false;
  // A Picture.Data begins with the graphic's class name (a length byte and the name);
  // Glyph.Data of a bitmap has no prefix.
  std::string cls;
  size_t pos = 0;
  // The length test comes before data[1] is read, so a single byte cannot be overrun. For TBitmap
  // the length byte is 7 and the payload starts at 8. A bare BMP is not mistaken for a name
  // because 'B' is 66, above the limit of 63.
  if (data[0] > 0 && data[0] < 64 && size_t(data[0]) + 1 <= data.size() && data[1] == 'T') {
    cls.assign(reinterpret_cast<const char*>(&data[1]), data[0]);
    pos = size_t(data[0]) + 1;
  }
  const uint8_t* p = data.data() + pos;
  size_t n = data.size() - pos;
  if (cls.empty() || cls == "TBitmap") {
    // A bitmap's data: a 32-bit size, then the BMP file.
    if (n >= 4 && !(p[0] == 'B' && p[1] == 'M')) {
      // The size is copied with memcpy because p may be unaligned. It is honoured only if it fits:
      // with n = 1000, a value up to 996 drops the prefix and trims the tail, and a larger one
      // leaves the data as it was.
      uint32_t size;
      std::memcpy(&size, p, 4);
      if (size <= n - 4) {
        p += 4;
        n = size;
      }
    }
    if (LoadFromBmpBytes(p, n)) return true;
  }
  if (cls == "TIcon") {
    HICON ic = CreateIconFromResourceEx(const_cast<BYTE*>(p), DWORD(n), TRUE, 0x00030000, 0, 0, 0);
    if (!ic && n > 22) {  // an .ico file: take its first image
      // An .ico file has a 6-byte header and 16-byte directory entries, so the first entry ends at
      // 22. Its byte count lies at 6 + 8 = 14 and its image offset at 6 + 12 = 18. Comparing size
      // with n - off, after off < n, avoids an overflowing sum.
      uint32_t size, off;
      std::memcpy(&size, p + 14, 4);
      std::memcpy(&off, p + 18, 4);
      if (off < n && size <= n - off)
        ic = CreateIconFromResourceEx(const_cast<BYTE*>(p + off), size, TRUE, 0x00030000, 0, 0, 0);
    }
    if (ic) {
      ICONINFO ii{};
      // GetIconInfo hands out new bitmaps that must be deleted here, apart from the icon itself. A
      // monochrome icon has no colour bitmap; LoadFromBitmap then returns false and the decoder
      // gets its turn.
      bool ok = GetIconInfo(ic, &ii) && LoadFromBitmap(ii.hbmColor);
      if (ii.hbmColor) DeleteObject(ii.hbmColor);
      if (ii.hbmMask) DeleteObject(ii.hbmMask);
      DestroyIcon(ic);
      if (ok) return true;
    }
  }
  if (Decoder()) {
    int w = 0, h = 0;
    bool alpha = false;
    std::vector<uint32_t> px;
    if (Decoder()(cls, p, n, w, h, px, alpha)) {
      SetPixels(w, h, std::move(px), alpha);
      // SetPixels empties the bitmap when the decoder's size and pixel count disagree, so success
      // is judged by the outcome.
      return !Empty();
    }
  }
  return false;
}

// Picks the route by extension, ignoring case: LoadImage for .ico and .bmp, the installed decoder
// for the rest. Unlike LoadFromPictureData it does not clear first, so a file that cannot be
// opened or decoded leaves the earlier image in place.
bool TBitmapData::LoadFromFile(const std::string& path) {
  std::string lower = path;
  for (char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
  auto ends = [&](const char* e) {
    size_t n = std::strlen(e);
    return lower.size() >= n && lower.compare(lower.size() - n, n, e) == 0;
  };
  if (ends(".ico")) {
    HICON ic = static_cast<HICON>(LoadImageA(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    if (!ic) return false;
    ICONINFO ii{};
    bool ok = GetIconInfo(ic, &ii) && LoadFromBitmap(ii.hbmColor);
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
    if (ii.hbmMask) DeleteObject(ii.hbmMask);
    DestroyIcon(ic);
    return ok;
  }
  if (ends(".bmp")) {
    HBITMAP bmp = static_cast<HBITMAP>(
        LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (!bmp) return false;
    bool ok = LoadFromBitmap(bmp);
    DeleteObject(bmp);
    return ok;
  }
  if (!Decoder()) return false;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD size = GetFileSize(f, nullptr), got = 0;
  // A failed size query gives an empty buffer, which the next line treats like an empty file: no
  // read is tried and the load fails. A short read is a failure as well.
  std::vector<uint8_t> bytes(size == INVALID_FILE_SIZE ? 0 : size);
  bool read = !bytes.empty() && ReadFile(f, bytes.data(), size, &got, nullptr) && got == size;
  CloseHandle(f);
  if (!read) return false;
  int w = 0, h = 0;
  bool alpha = false;
  std::vector<uint32_t> px;
  // With an unrecognized extension the class name stays empty, which makes the default decoder
  // identify the image by its content.
  std::string cls = ends(".png") ? "TPngImage" : (ends(".jpg") || ends(".jpeg")) ? "TJPEGImage" : "";
  if (!Decoder()(cls, bytes.data(), bytes.size(), w, h, px, alpha)) return false;
  SetPixels(w, h, std::move(px), alpha);
  return !Empty();
}

// Returns a new bitmap that the caller must delete, or null when there are no pixels. A plain copy
// suffices since the bitmap has the same top-down 32-bit layout as pixels_.
HBITMAP TBitmapData::CreateBitmap() const {
  if (Empty()) return nullptr;
  void* bits = nullptr;
  HBITMAP bmp = CreateTopDownDib32(nullptr, width_, height_, &bits);
  if (bmp && bits) std::memcpy(bits, pixels_.data(), pixels_.size() * 4);
  return bmp;
}

// Stretches the whole image into dst. Blending is used when the image has alpha or opacity is
// below 255; otherwise an exact fit is copied and another size is scaled. Opacity is expected
// within 0 to 255, as it is narrowed to a byte.
void TBitmapData::Draw(HDC dc, const RECT& dst, int opacity) const {
  if (Empty()) return;
  HBITMAP bmp = CreateBitmap();
  if (!bmp) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bmp);
  int w = dst.right - dst.left, h = dst.bottom - dst.top;
  if (alpha_ || opacity < 255) {
    // The constant alpha applies on top of the pixel alpha. AC_SRC_ALPHA is set just for images
    // with alpha, whose pixels SetPixels has premultiplied as this mode requires.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, BYTE(opacity), BYTE(alpha_ ? AC_SRC_ALPHA : 0)};
    // gdi32's own entry: msimg32's AlphaBlend only forwards to it, and importing msimg32 would
    // load it in every start for this one call.
    GdiAlphaBlend(dc, dst.left, dst.top, w, h, mem, 0, 0, width_, height_, bf);
  } else if (w == width_ && h == height_) {
    BitBlt(dc, dst.left, dst.top, w, h, mem, 0, 0, SRCCOPY);
  } else {
    SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, dst.left, dst.top, w, h, mem, 0, 0, width_, height_, SRCCOPY);
  }
  // The bitmap has to be deselected before it is deleted: GDI does not delete a bitmap that is
  // still selected into a device context.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
}

// ---------------------------------------------------------------------------------------------
// TControl

TControl::TControl(const TClassInfo& cls, TComponent* owner) : TComponent(cls, owner) {
  // WindowProc is a replaceable hook in front of WndProc. ControlWindowProc and Perform both go
  // through it, so a replacement sees messages first and must call the former hook to keep normal
  // handling.
  WindowProc = [this](TMessage& m) { WndProc(m); };
}

TControl::~TControl() {
  // The window is unhooked before it is destroyed, so messages sent during DestroyWindow no longer
  // reach this partly destroyed object. The font and brush go last, when the window that used them
  // is gone.
  if (handle_) {
    HWND h = handle_;
    RemovePropA(h, kControlProp);
    if (defProc_ && defProc_ != DefWindowProcA)
      SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(defProc_));
    handle_ = nullptr;
    DestroyWindow(h);
  }
  if (hfont_) DeleteObject(hfont_);
  if (hbrush_) DeleteObject(hbrush_);
}

TControl* TControl::FromHandle(HWND wnd) {
  return wnd ? static_cast<TControl*>(GetPropA(wnd, kControlProp)) : nullptr;
}

// The window belongs to the old parent, so it is destroyed and made anew under the next one. The
// cached font is refreshed as it may be inherited. During loading no window is created here;
// Loaded does that.
void TControl::SetParent(TComponent* parent) {
  if (parent == Parent()) return;
  if (handle_) DestroyWnd();
  TComponent::SetParent(parent);
  if (hfont_) FontChanged();
  if (auto* p = ParentControl())
    if (p->HandleAllocated() && !IsLoading()) CreateWnd();
}

TWinControl* TControl::ParentControl() const { return dynamic_cast<TWinControl*>(Parent()); }

TForm* TControl::ParentForm() const {
  TComponent* c = const_cast<TControl*>(this);
  while (c) {
    if (auto* f = dynamic_cast<TForm*>(c)) return f;
    c = c->Parent();
  }
  return nullptr;
}

// While storing_ is raised PropertyChanged returns at once, so setting bounds does not ask the
// parent to align again. AlignControls relies on this, because it places children through this
// method.
void TControl::SetBounds(int left, int top, int width, int height) {
  ++storing_;  // one window move for the four values
  SetOrd("Left", left);
  SetOrd("Top", top);
  SetOrd("Width", width);
  SetOrd("Height", height);
  --storing_;
  if (handle_) UpdateWindowPos();
}

void TControl::UpdateWindowPos() {
  if (!handle_) return;
  RECT r;
  GetWindowRect(handle_, &r);
  SetWindowPos(handle_, nullptr, Int("Left"), Int("Top"), Int("Width"), Int("Height"),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string TControl::Caption() {
  if (Has("Caption")) return Str("Caption");
  if (Has("Text")) return Str("Text");
  return {};
}

void TControl::SetCaption(const std::string& text) {
  if (Has("Caption")) SetStr("Caption", text);
  else if (Has("Text")) SetStr("Text", text);
}

// Climbs while ParentColor is set, stopping at a parent without a Color property. The result may
// still be a system colour and needs ColorToRGB before it goes to GDI.
TColor TControl::Color() {
  TControl* c = this;
  while (c->Has("ParentColor") && c->Bool("ParentColor")) {
    TControl* p = c->ParentControl();
    if (!p || !p->Has("Color")) break;
    c = p;
  }
  return c->Has("Color") ? TColor(c->GetOrd("Color")) : TColor(clSystemColor | COLOR_BTNFACE);
}

TPersistent* TControl::FontObject() { return Has("Font") ? GetObject("Font") : nullptr; }

// Climbs past controls that have no Font or take their parent's. At the topmost control the search
// ends even if ParentFont is set, and its own font, or the defaults, is used.
TFontData TControl::Font() {
  TControl* c = this;
  while (!c->Has("Font") || (c->Has("ParentFont") && c->Bool("ParentFont"))) {
    TControl* p = c->ParentControl();
    if (!p) break;
    c = p;
  }
  return FontOf(c->FontObject());
}

// The handle is created on demand, cached and owned by the control. FontChanged must run after
// anything that alters the effective font, or the stale handle stays in use.
HFONT TControl::FontHandle() {
  if (!hfont_) hfont_ = Font().Create();
  return hfont_;
}

// The window receives the new font before the old handle is deleted, so it never holds a dead one.
// The change then passes to children that inherit the font; a child with ParentFont off shields
// its own descendants.
void TControl::FontChanged() {
  HFONT old = hfont_;
  hfont_ = nullptr;
  if (handle_) {
    SendMessageA(handle_, WM_SETFONT, WPARAM(FontHandle()), TRUE);
    Invalidate();
  }
  if (old) DeleteObject(old);
  for (TComponent* ch : Children())
    if (auto* c = dynamic_cast<TControl*>(ch))
      if (!c->Has("ParentFont") || c->Bool("ParentFont")) c->FontChanged();
}

// Creates missing windows from the top down. Asking the parent for its handle may already create
// this window as one of its children; CreateWnd then finds handle_ set and returns.
HWND TControl::Handle() {
  if (!handle_) {
    TWinControl* p = ParentControl();
    if (!p || p->Handle()) CreateWnd();
  }
  return handle_;
}

void TControl::Invalidate() {
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

// Catches up on what was put off during loading: children are aligned first, then the window is
// created if the parent already has one.
void TControl::Loaded() {
  TComponent::Loaded();
  if (auto* w = dynamic_cast<TWinControl*>(this)) w->AlignControls();
  if (auto* p = ParentControl())
    if (p->HandleAllocated() && !handle_) CreateWnd();
}

bool TControl::Fire(std::string_view event) {
  TEventArgs a;
  return Fire(event, a);
}

// Events are held back while a FillGuard is active, so filling a window from code does not look
// like user input. The arguments are passed by reference, so a handler's changes return to the
// caller, as FireKey needs.
bool TControl::Fire(std::string_view event, TEventArgs& args) {
  if (Filling() || !Has(event)) return false;
  return FireEvent(event, args);
}

void TControl::Click() { Fire("OnClick"); }

// Writes the slot directly and announces the change with storing_ raised, so the value is recorded
// without being sent back to the window. An unknown property is ignored.
void TControl::StoreOrd(std::string_view prop, int64_t v) {
  const TPropInfo* p = FindProp(prop);
  if (!p) return;
  ++storing_;
  Slot(*p).ord = v;
  Changed(*p);
  --storing_;
}

void TControl::StoreStr(std::string_view prop, const std::string& v) {
  const TPropInfo* p = FindProp(prop);
  if (!p) return;
  ++storing_;
  Slot(*p).s = v;
  Changed(*p);
  --storing_;
}

// The lines live in a nested strings object, so the change is announced there. The raised storing_
// makes NestedChanged return before ItemsChanged would refill the window.
void TControl::StoreList(std::string_view stringsProp, const std::vector<std::string>& lines) {
  const TPropInfo* p = FindProp(stringsProp);
  if (!p || !Slot(*p).obj) return;
  TPersistent* s = Slot(*p).obj.get();
  const TPropInfo* sp = s->FindProp("Strings");
  if (!sp) return;
  ++storing_;
  s->Slot(*sp).list = lines;
  s->Changed(*sp);
  --storing_;
}

// Carries a property change to the window. Geometry, alignment, visibility and enabling are
// settled first, then ApplyProperty may claim the name, then text, font and colour follow. A name
// nobody handles rebuilds the window, so a new property with no visible effect belongs in
// kNoWindowEffect to avoid a needless rebuild.
void TControl::PropertyChanged(const TPropInfo& p) {
  if (storing_ > 0) return;
  const std::string& n = p.name;
  if (n == "Name" || n == "Tag" || n == "Hint" || p.kind == TPropKind::Method) return;
  if (n == "Left" || n == "Top" || n == "Width" || n == "Height") {
    if (handle_) UpdateWindowPos();
    if (!IsLoading()) {
      if (auto* w = dynamic_cast<TWinControl*>(this)) w->AlignControls();
      if (auto* pc = ParentControl()) pc->AlignControls();
    }
    return;
  }
  if (n == "Align" || n == "AlignWithMargins") {
    if (auto* pc = ParentControl(); pc && !IsLoading()) pc->AlignControls();
    return;
  }
  if (n == "Visible") {
    if (handle_) ShowWindow(handle_, Bool("Visible") ? SW_SHOWNA : SW_HIDE);
    return;
  }
  if (n == "Enabled") {
    if (handle_) EnableWindow(handle_, Bool("Enabled"));
    return;
  }
  if (ApplyProperty(n)) return;
  if (n == "Caption" || n == "Text") {
    if (handle_) {
      // The guard silences events that setting the text would raise. Equal text is not set again,
      // which spares an edit window the loss of its caret position.
      FillGuard g(this);
      std::string t = Str(n);
      if (WindowText(handle_) != t) SetWindowTextA(handle_, t.c_str());
      Invalidate();
    }
    return;
  }
  if (n == "ParentFont") {
    FontChanged();
    return;
  }
  if (n == "Color" || n == "ParentColor") {
    // A colour of its own ends inheritance; otherwise Color() would keep returning the parent's.
    // While loading the flag is left alone, because both values come from the stream.
    if (n == "Color" && Has("ParentColor") && !IsLoading()) StoreOrd("ParentColor", 0);
    Invalidate();
    for (TComponent* ch : Children())
      if (auto* c = dynamic_cast<TControl*>(ch)) c->Invalidate();
    return;
  }
  // What changes nothing on screen here (drag and dock, help, hints, bidirectional text, the
  // designer's own bookkeeping).
  static const char* const kNoWindowEffect[] = {
      "DoubleBuffered", "ParentDoubleBuffered", "ShowHint", "ParentShowHint", "HelpContext",
      "Cursor", "Anchors", "TabOrder", "Constraints", "BiDiMode", "ParentBiDiMode",
      "DragCursor", "DragKind", "DragMode", "PopupMenu", "Action", "HelpKeyword", "HelpType",
      "CustomHint", "ParentCustomHint", "Touch", "ExplicitLeft", "ExplicitTop", "ExplicitWidth",
      "ExplicitHeight", "DesignSize", "DockSite", "UseDockManager", "ImeMode", "ImeName",
      "Ctl3D", "ParentCtl3D", "BevelEdges", "BevelKind", "BevelInner", "BevelOuter",
      "BevelWidth", "GlowSize"};
  for (const char* k : kNoWindowEffect)
    if (n == k) return;
  if (handle_ && !IsLoading()) RecreateWnd();
}

void TControl::NestedChanged(TPersistent& nested, const TPropInfo& p) {
  if (storing_ > 0) return;
  if (nested.InheritsFrom("TFont")) {
    // As with Color, changing the font directly switches inheritance off. It must happen before
    // FontChanged, which resolves the font through ParentFont.
    if (Has("ParentFont") && !IsLoading()) StoreOrd("ParentFont", 0);
    FontChanged();
    return;
  }
  if (nested.InheritsFrom("TStrings")) {
    ItemsChanged(nested);
    return;
  }
  if (nested.InheritsFrom("TMargins") || nested.InheritsFrom("TPadding")) {
    // Margins place this control in its parent; padding places this control's children.
    if (IsLoading()) return;
    if (nested.InheritsFrom("TPadding")) {
      if (auto* w = dynamic_cast<TWinControl*>(this)) w->AlignControls();
    } else if (auto* pc = ParentControl()) {
      pc->AlignControls();
    }
    return;
  }
  if (handle_ && !IsLoading()) {
    // Pictures, pens, brushes and the like: repaint, or rebuild what the window holds.
    if (!ApplyProperty("*nested")) Invalidate();
  }
}

// Refreshes a property from the live window. It does nothing without a window, during a store, or
// while the window is being filled and its content is incomplete.
void TControl::SyncFromWindow(const TPropInfo& p) {
  if (!handle_ || storing_ > 0 || filling_ > 0) return;
  ++storing_;
  ReadProperty(p.name);
  --storing_;
}

void TControl::CreateParams(TCreateParams& p) {
  p.Caption = Caption();
  p.Style = WS_CHILD | WS_CLIPSIBLINGS | (Visible() ? WS_VISIBLE : 0) | (Enabled() ? 0 : WS_DISABLED);
  p.X = Left();
  p.Y = Top();
  p.Width = Width();
  p.Height = Height();
  TWinControl* parent = ParentControl();
  p.WndParent = parent ? parent->WindowHandle() : nullptr;
  p.ClassName = ClassName();
}

// There are two routes. A system class is created first and subclassed afterwards, so messages
// sent during its creation miss WndProc. Our own class passes this as the creation parameter and
// is bound at WM_NCCREATE. A child whose parent has no window is not created, and handle_ stays
// null.
void TControl::CreateWnd() {
  if (handle_) return;
  TCreateParams p;
  CreateParams(p);
  if ((p.Style & WS_CHILD) && !p.WndParent) return;
  FillGuard guard(this);
  if (!p.SystemClass.empty()) {
    handle_ = CreateWindowExA(p.ExStyle, p.SystemClass.c_str(), p.Caption.c_str(), p.Style, p.X, p.Y,
                              p.Width, p.Height, p.WndParent, nullptr, ModuleInstance(), nullptr);
    if (!handle_) return;
    // The property must be in place before the procedure is swapped: ControlWindowProc finds the
    // control through it and would otherwise give messages to DefWindowProcA instead of the
    // class's own procedure.
    SetPropA(handle_, kControlProp, this);
    defProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlWindowProc)));
  } else {
    RegisterOwnClass(p.ClassName, p.ClassStyle);
    defProc_ = DefWindowProcA;
    HWND h = CreateWindowExA(p.ExStyle, p.ClassName.c_str(), p.Caption.c_str(), p.Style, p.X, p.Y,
                             p.Width, p.Height, p.WndParent, nullptr, ModuleInstance(), this);
    if (!h) {
      // WM_NCCREATE may have set handle_ before creation failed later on, so it is reset.
      handle_ = nullptr;
      return;
    }
    handle_ = h;
  }
  SendMessageA(handle_, WM_SETFONT, WPARAM(FontHandle()), FALSE);
  InitWnd();
}

void TControl::DestroyWnd() {
  if (!handle_) return;
  {
    // SaveWnd can store window state into properties without those changes being pushed to the
    // window that is about to go.
    ++storing_;
    SaveWnd();
    --storing_;
  }
  HWND h = handle_;
  DestroyWindow(h);  // WM_NCDESTROY clears handle_
  handle_ = nullptr;
}

void TControl::RecreateWnd() {
  if (!handle_) return;
  DestroyWnd();
  CreateWnd();
}

// Sends a message straight through WindowProc, without the system's queue. It works without a
// window as well; DefaultHandler then leaves the result at 0.
LRESULT TControl::Perform(UINT msg, WPARAM w, LPARAM l) {
  TMessage m{msg, w, l, 0};
  WindowProc(m);
  return m.Result;
}

void TControl::DefaultHandler(TMessage& m) {
  if (!handle_) return;
  m.Result = CallWindowProcA(defProc_ ? defProc_ : DefWindowProcA, handle_, m.Msg, m.WParam, m.LParam);
}

void TControl::FillBackground(HDC dc, const RECT& r, TColor color) {
  HBRUSH b = CreateSolidBrush(ColorToRGB(color));
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void TControl::Paint(HDC dc, const RECT& client) { FillBackground(dc, client, Color()); }

// Imitates transparency: fills with the parent's colour, then paints the overlapping graphic
// siblings that come earlier in the parent's order. The loop ends at this control, since later
// siblings lie above it.
void TControl::PaintUnderneath(HDC dc) {
  TWinControl* parent = ParentControl();
  RECT cr{0, 0, Width(), Height()};
  if (!parent) {
    FillBackground(dc, cr, Color());
    return;
  }
  FillBackground(dc, cr, parent->Color());
  // Graphic siblings that lie below this control in the parent's order.
  int myLeft = Left(), myTop = Top();
  for (TComponent* ch : parent->Children()) {
    if (ch == this) break;
    auto* c = dynamic_cast<TControl*>(ch);
    if (!c || !c->IsGraphic() || !c->Visible() || !c->HasOwnPaint()) continue;
    RECT other{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()};
    RECT mine{myLeft, myTop, myLeft + Width(), myTop + Height()}, both;
    if (!IntersectRect(&both, &other, &mine)) continue;
    POINT oldOrg;
    // Shifts the origin so the sibling can paint in its own coordinates. With this control at Left
    // 50 and the sibling at 20, the origin moves to -30, and the sibling's x = 30 lands on our
    // left edge.
    SetViewportOrgEx(dc, c->Left() - myLeft, c->Top() - myTop, &oldOrg);
    RECT ocr{0, 0, c->Width(), c->Height()};
    HGDIOBJ oldFont = SelectObject(dc, c->FontHandle());
    c->Paint(dc, ocr);
    SelectObject(dc, oldFont);
    SetViewportOrgEx(dc, oldOrg.x, oldOrg.y, nullptr);
  }
}

LRESULT TControl::CNCtlColor(HDC dc, UINT msg) {
  TColor c = Color();
  SetTextColor(dc, ColorToRGB(Enabled() ? Font().color : TColor(clSystemColor | COLOR_GRAYTEXT)));
  COLORREF rgb = ColorToRGB(c);
  SetBkColor(dc, rgb);
  if (Has("Transparent") && Bool("Transparent") && msg == WM_CTLCOLORSTATIC) {
    PaintUnderneath(dc);
    SetBkMode(dc, TRANSPARENT);
    // The background is already painted, so a null brush keeps the system from filling over it.
    return LRESULT(GetStockObject(NULL_BRUSH));
  }
  // The system uses the brush after this method returns, so it cannot be deleted here. It is kept
  // in the control and replaced only when the colour changes.
  if (!hbrush_ || hbrushColor_ != rgb) {
    if (hbrush_) DeleteObject(hbrush_);
    hbrush_ = CreateSolidBrush(rgb);
    hbrushColor_ = rgb;
  }
  return LRESULT(hbrush_);
}

void TControl::FireMouse(TMessage& m) {
  TEventArgs a;
  // The cast to short keeps the sign. With the mouse captured, a point left of the window arrives
  // as 0xFFFB and must become -5, not 65531.
  a.x = short(LOWORD(m.LParam));
  a.y = short(HIWORD(m.LParam));
  a.shift = ShiftFromKeys(m.WParam);
  switch (m.Msg) {
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
      a.button = m.Msg == WM_LBUTTONDOWN ? mbLeft : m.Msg == WM_RBUTTONDOWN ? mbRight : mbMiddle;
      Fire("OnMouseDown", a);
      break;
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
      a.button = m.Msg == WM_LBUTTONUP ? mbLeft : m.Msg == WM_RBUTTONUP ? mbRight : mbMiddle;
      Fire("OnMouseUp", a);
      break;
    case WM_MOUSEMOVE:
      Fire("OnMouseMove", a);
      break;
    case WM_LBUTTONDBLCLK:
      Fire("OnDblClick", a);
      break;
  }
}

// Returns true if the message should go on to the window. A handler may also substitute another
// key, which is written back into WParam.
bool TControl::FireKey(TMessage& m) {
  TEventArgs a;
  a.key = int32_t(m.WParam);
  a.shift = KeyboardShift();
  const char* ev = m.Msg == WM_KEYDOWN ? "OnKeyDown" : m.Msg == WM_KEYUP ? "OnKeyUp" : "OnKeyPress";
  if (!Fire(ev, a)) return true;
  m.WParam = WPARAM(a.key);
  return a.key != 0;  // a handler that clears the key swallows it
}

void TControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CN_COMMAND:
      CNCommand(HIWORD(m.WParam));
      return;
    case CN_NOTIFY:
      m.Result = CNNotify(reinterpret_cast<NMHDR*>(m.LParam));
      return;
    case CN_HSCROLL:
    case CN_VSCROLL:
      // Subtracting CN_BASE restores WM_HSCROLL or WM_VSCROLL, undoing the addition made by the
      // parent.
      CNScroll(m.Msg - CN_BASE, LOWORD(m.WParam));
      return;
    case CN_CTLCOLOR:
      m.Result = CNCtlColor(reinterpret_cast<HDC>(m.WParam), UINT(m.LParam));
      return;
    case CN_DRAWITEM:
      CNDrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam));
      m.Result = TRUE;
      return;
    case WM_ERASEBKGND:
      // Reports the background as erased, because Paint covers it from the buffer; erasing on
      // screen first would cause flicker.
      if (HasOwnPaint()) {
        m.Result = 1;
        return;
      }
      break;
    case WM_PRINTCLIENT:
    case WM_PAINT:
      if (HasOwnPaint()) {
        PAINTSTRUCT ps{};
        // WM_PRINTCLIENT supplies its own device context in WParam, so BeginPaint and EndPaint are
        // paired for WM_PAINT alone.
        HDC dc = m.Msg == WM_PAINT ? BeginPaint(handle_, &ps) : reinterpret_cast<HDC>(m.WParam);
        RECT cr;
        GetClientRect(handle_, &cr);
        // Always through a buffer: our painting never flickers.
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bmp = CreateCompatibleBitmap(dc, cr.right > 0 ? cr.right : 1, cr.bottom > 0 ? cr.bottom : 1);
        HGDIOBJ old = SelectObject(mem, bmp);
        HGDIOBJ oldFont = SelectObject(mem, FontHandle());
        Paint(mem, cr);
        BitBlt(dc, 0, 0, cr.right, cr.bottom, mem, 0, 0, SRCCOPY);
        SelectObject(mem, oldFont);
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
        if (m.Msg == WM_PAINT) EndPaint(handle_, &ps);
        m.Result = 0;
        return;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // A press of another button clears the flag and so cancels a pending left click. Capture is
      // taken for our own painted controls, so that a release outside the window still arrives
      // here.
      mouseDown_ = m.Msg == WM_LBUTTONDOWN;
      if (mouseDown_ && HasOwnPaint()) SetCapture(handle_);
      DefaultHandler(m);
      FireMouse(m);
      return;
    case WM_LBUTTONUP: {
      bool wasDown = mouseDown_;
      mouseDown_ = false;
      if (wasDown && HasOwnPaint() && GetCapture() == handle_) ReleaseCapture();
      DefaultHandler(m);
      // Our own window classes have no click notification: a press and release inside is one.
      if (wasDown && HasOwnPaint() && handle_) {
        POINT pt{short(LOWORD(m.LParam)), short(HIWORD(m.LParam))};
        RECT cr;
        GetClientRect(handle_, &cr);
        if (PtInRect(&cr, pt)) Click();
      }
      if (handle_) FireMouse(m);
      return;
    }
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDBLCLK:
      DefaultHandler(m);
      FireMouse(m);
      return;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      if (!FireKey(m)) return;
      break;
    case WM_SETFOCUS:
      DefaultHandler(m);
      Fire("OnEnter");
      return;
    case WM_KILLFOCUS:
      DefaultHandler(m);
      Fire("OnExit");
      return;
    // This is the last message a window gets. The default procedure runs while handle_ is still
    // set, because DefaultHandler does nothing without it; only then are the property, the
    // procedure and the handle released.
    case WM_NCDESTROY: {
      HWND h = handle_;
      DefaultHandler(m);
      RemovePropA(h, kControlProp);
      if (defProc_ && defProc_ != DefWindowProcA)
        SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(defProc_));
      handle_ = nullptr;
      return;
    }
  }
  DefaultHandler(m);
}

LRESULT CALLBACK ControlWindowProc(HWND wnd, UINT msg, WPARAM w, LPARAM l) {
  TControl* c = TControl::FromHandle(wnd);
  // WM_NCCREATE is where our own classes are bound to their control. Messages that arrive earlier
  // find no control and go to DefWindowProcA.
  if (!c && msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(l);
    c = static_cast<TControl*>(cs->lpCreateParams);
    if (c) {
      SetPropA(wnd, kControlProp, c);
      c->handle_ = wnd;
      c->defProc_ = DefWindowProcA;
    }
  }
  if (!c) return DefWindowProcA(wnd, msg, w, l);
  TMessage m{msg, w, l, 0};
  c->WindowProc(m);
  return m.Result;
}

// ---------------------------------------------------------------------------------------------
// TWinControl

std::vector<TControl*> TWinControl::ChildControls() const {
  std::vector<TControl*> out;
  for (TComponent* c : Children())
    if (auto* ctl = dynamic_cast<TControl*>(c)) out.push_back(ctl);
  return out;
}

void TWinControl::CreateWnd() {
  TControl::CreateWnd();
  if (handle_) CreateChildWindows();
}

void TWinControl::CreateChildWindows() {
  // Windowed controls first, in tab order; then the controls that the class library paints on
  // their parent, kept below every windowed sibling, later ones above earlier ones.
  std::vector<TControl*> windowed, graphic;
  for (TControl* c : ChildControls()) {
    if (c->IsLoading()) continue;
    (c->IsGraphic() ? graphic : windowed).push_back(c);
  }
  std::stable_sort(windowed.begin(), windowed.end(), [](TControl* a, TControl* b) {
    // Controls with a negative or absent TabOrder sort last. The sort is stable, so equal keys
    // keep the order of Children.
    auto order = [](TControl* c) {
      int t = c->Has("TabOrder") ? c->Int("TabOrder") : -1;
      return t < 0 ? 1 << 30 : t;
    };
    return order(a) < order(b);
  });
  for (TControl* c : windowed) {
    if (!c->handle_) c->CreateWnd();
    // Each window in turn goes to the bottom, so A, B, C end with A on top and C lowest.
    // Dialog-style tabbing follows this order.
    if (c->handle_) SetWindowPos(c->handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  for (TControl* c : graphic)
    if (!c->handle_) c->CreateWnd();
  // Walking backwards puts the first graphic control at the very bottom, beneath the later ones,
  // and leaves all of them below the windowed controls.
  for (auto it = graphic.rbegin(); it != graphic.rend(); ++it)
    if ((*it)->handle_)
      SetWindowPos((*it)->handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWinControl::DestroyWnd() {
  if (!handle_) return;
  // Children are destroyed explicitly, so that SaveWnd runs for each one while its window exists;
  // destroying the parent would remove them without it.
  for (TControl* c : ChildControls()) c->DestroyWnd();
  TControl::DestroyWnd();
}

void TWinControl::SetFocus() {
  if (HWND h = Handle()) ::SetFocus(h);
}

bool TWinControl::Focused() const { return handle_ && GetFocus() == handle_; }

namespace {
// The four sides of a TMargins or TPadding property, or nothing.
RECT Sides(TControl* c, const char* prop) {
  RECT s{0, 0, 0, 0};
  if (!c->Has(prop)) return s;
  TPersistent* m = c->GetObject(prop);
  if (!m) return s;
  s.left = LONG(m->GetOrd("Left"));
  s.top = LONG(m->GetOrd("Top"));
  s.right = LONG(m->GetOrd("Right"));
  s.bottom = LONG(m->GetOrd("Bottom"));
  return s;
}
}  // namespace

// Gives each aligned, visible child an edge of the remaining rectangle r, in the order of the
// passes. In a 300 x 200 area, a top child 30 high leaves 300 x 170, a left child 80 wide leaves
// 220 x 170, and the client child gets that at (80, 30). Client children do not shrink r, so
// several of them overlap.
void TWinControl::AlignControls() {
  RECT r{0, 0, Width(), Height()};
  if (handle_) GetClientRect(handle_, &r);
  else if (Has("ClientWidth") && Int("ClientWidth") > 0) r = {0, 0, Int("ClientWidth"), Int("ClientHeight")};
  // Children are aligned inside the padding.
  RECT pad = Sides(this, "Padding");
  r.left += pad.left;
  r.top += pad.top;
  r.right -= pad.right;
  r.bottom -= pad.bottom;
  static const int passes[] = {1, 2, 3, 4, 5};  // alTop, alBottom, alLeft, alRight, alClient
  for (int pass : passes) {
    for (TControl* c : ChildControls()) {
      if (int(c->GetOrd("Align")) != pass || !c->Visible()) continue;
      int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
      // A control aligned with margins takes its margins' room as well, outside its bounds.
      RECT m{0, 0, 0, 0};
      if (c->Has("AlignWithMargins") && c->Bool("AlignWithMargins")) m = Sides(c, "Margins");
      // For a top child 30 high with margins of 3, t is r.top + 3, the width loses 6, and r.top
      // advances by 36.
      int mw = m.left + m.right, mh = m.top + m.bottom;
      switch (pass) {
        case 1:  // alTop
          l = r.left + m.left, t = r.top + m.top, w = r.right - r.left - mw;
          r.top += h + mh;
          break;
        case 2:  // alBottom
          l = r.left + m.left, t = r.bottom - h - m.bottom, w = r.right - r.left - mw;
          r.bottom -= h + mh;
          break;
        case 3:  // alLeft
          l = r.left + m.left, t = r.top + m.top, h = r.bottom - r.top - mh;
          r.left += w + mw;
          break;
        case 4:  // alRight
          l = r.right - w - m.right, t = r.top + m.top, h = r.bottom - r.top - mh;
          r.right -= w + mw;
          break;
        default:  // alClient
          l = r.left + m.left, t = r.top + m.top;
          w = r.right - r.left - mw, h = r.bottom - r.top - mh;
          break;
      }
      if (l != c->Left() || t != c->Top() || w != c->Width() || h != c->Height())
        c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
      // Descends explicitly, because a child without a window gets no WM_SIZE to make it align its
      // own children.
      if (auto* wc = dynamic_cast<TWinControl*>(c)) wc->AlignControls();
    }
  }
}

// Windows sends a control's notifications to its parent. They are passed on to the control that
// raised them, so each handles its own; a notification from an unknown window falls through to the
// base. The c != this test stops a window from forwarding to itself.
void TWinControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_COMMAND:
      // A zero LParam means a menu or accelerator rather than a control. For the scroll messages
      // below it means the window's own scroll bar.
      if (m.LParam) {
        if (TControl* c = FromHandle(reinterpret_cast<HWND>(m.LParam)); c && c != this) {
          c->Perform(CN_COMMAND, m.WParam, m.LParam);
          return;
        }
      }
      break;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
      if (TControl* c = FromHandle(hdr->hwndFrom); c && c != this) {
        m.Result = c->Perform(CN_NOTIFY, m.WParam, m.LParam);
        return;
      }
      break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (m.LParam) {
        if (TControl* c = FromHandle(reinterpret_cast<HWND>(m.LParam)); c && c != this) {
          c->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
          return;
        }
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
      if (TControl* c = FromHandle(reinterpret_cast<HWND>(m.LParam)); c && c != this) {
        // WParam is taken by the device context, so the original message number travels in LParam,
        // where CNCtlColor needs it to recognize WM_CTLCOLORSTATIC.
        m.Result = c->Perform(CN_CTLCOLOR, m.WParam, m.Msg);
        return;
      }
      break;
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
      if (TControl* c = FromHandle(di->hwndItem); c && c != this) {
        m.Result = c->Perform(CN_DRAWITEM, m.WParam, m.LParam);
        return;
      }
      break;
    }
    case WM_SIZE:
      TControl::WndProc(m);
      AlignControls();
      return;
  }
  TControl::WndProc(m);
}

// ---------------------------------------------------------------------------------------------
// TTimer: one hidden message window serves every timer, so a timer does not depend on the
// window of the form that owns it.

namespace {
std::map<UINT_PTR, TTimer*>& Timers() {
  static std::map<UINT_PTR, TTimer*> m;
  return m;
}
// Zero means no timer in TTimer::id_, so numbering starts at 1. Each start takes a fresh number,
// which keeps late messages from reaching a different timer.
UINT_PTR g_nextTimerId = 1;
}  // namespace

LRESULT CALLBACK TimerWindowProc(HWND wnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_TIMER) {
    // A WM_TIMER already queued can arrive after KillTimer. Its id is then absent from the map and
    // the message is dropped.
    auto it = Timers().find(w);
    if (it != Timers().end()) {
      TTimer* t = it->second;
      if (t->OnTimer) t->OnTimer(t);
      // The timer may have been freed by its own handler.
      if (Timers().count(w)) {
        TEventArgs a;
        t->FireEvent("OnTimer", a);
      }
    }
    return 0;
  }
  return DefWindowProcA(wnd, msg, w, l);
}

namespace {
// Creates the message-only window on first use and keeps it. Ticks are delivered on the thread
// that created it, as long as that thread pumps messages.
HWND TimerWindow() {
  static HWND wnd = nullptr;
  if (!wnd) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = TimerWindowProc;
    wc.hInstance = ModuleInstance();
    wc.lpszClassName = "TPUtilWindow";
    RegisterClassA(&wc);
    wnd = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ModuleInstance(), nullptr);
  }
  return wnd;
}
const TClassInfo& TimerClass() {
  RegisterModelClasses();
  return *TClassRegistry::Instance().Find("TTimer");
}
}  // namespace

TTimer::TTimer(const TClassInfo& cls, TComponent* owner) : TComponent(cls, owner) { Update(); }
TTimer::TTimer(TComponent* owner) : TTimer(TimerClass(), owner) {}

// The map entry must go with the object, since TimerWindowProc follows the stored pointer.
TTimer::~TTimer() {
  if (id_) {
    KillTimer(TimerWindow(), id_);
    Timers().erase(id_);
  }
}

void TTimer::PropertyChanged(const TPropInfo& p) {
  if (p.name == "Enabled" || p.name == "Interval") Update();
}

void TTimer::Loaded() {
  TComponent::Loaded();
  Update();
}

// Brings the system timer in line with the properties; it stays stopped while loading. Changing
// the interval from 1000 to 500 kills the old id and starts a new one, so the phase begins again.
// If a handler does this through OnTimer, the published event is skipped for that tick, because
// its id is gone from the map.
void TTimer::Update() {
  const bool run = !IsLoading() && Enabled() && Interval() > 0;
  // Setting what is already in force changes nothing: a running timer keeps its phase, so a
  // watchdog that is enabled again on every pass of a loop still fires.
  if (run && id_ && runningInterval_ == Interval()) return;
  if (id_) {
    KillTimer(TimerWindow(), id_);
    Timers().erase(id_);
    id_ = 0;
  }
  if (run) {
    id_ = g_nextTimerId++;
    Timers()[id_] = this;
    runningInterval_ = Interval();
    SetTimer(TimerWindow(), id_, UINT(runningInterval_), nullptr);
  }
}

}  // namespace ui::win

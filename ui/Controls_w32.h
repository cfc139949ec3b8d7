// Our controls over Win32. Every control is a component of the model (ui/Components.h) whose
// property store holds its whole state (bounds, texts, checks, selections, fonts, colours), so
// its window can be destroyed and created again at any time (a dialog's window is recreated at
// every display) without losing anything. A written property is applied to the window at once;
// what the user changes in a window is written back into the store as it happens, and read from
// the window before a property is read.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// windows.h maps GetObject to GetObjectA; the controls call the model's GetObject and the GDI
// one by its A name.
#undef GetObject
#include "ui/Components.h"

namespace ui::win {

class TControl;
class TWinControl;
class TForm;

// ---------------------------------------------------------------------------------------------
// Colours (0x00BBGGRR, or a system colour 0xFF000000 + COLOR_xxx) and fonts (heights in pixels
// at 96 dots per inch, as the dialog files give them).

using TColor = int32_t;
constexpr TColor clSystemColor = TColor(0xFF000000);
constexpr TColor clNone = TColor(0x1FFFFFFF);
constexpr TColor clDefault = TColor(0x20000000);
COLORREF ColorToRGB(TColor color);

struct TFontData {
  std::string name = "Tahoma";
  int height = -11;
  bool bold = false, italic = false, underline = false, strikeOut = false;
  TColor color = TColor(0xFF000008);
  int charset = DEFAULT_CHARSET;
  int quality = DEFAULT_QUALITY;
  HFONT Create() const;  // the caller deletes it
};
// Reads a TFont persistent of the model.
TFontData FontOf(TPersistent* font);

// A picture: 32-bit top-down pixels (premultiplied alpha when the source had alpha), so it
// survives window re-creation and can be drawn at any size.
class TBitmapData {
 public:
  bool Empty() const { return width_ == 0 || height_ == 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void Clear();
  bool LoadFromFile(const std::string& path);           // BMP and ICO through the system
  bool LoadFromBmpBytes(const uint8_t* data, size_t n);  // a BMP file's bytes
  bool LoadFromBitmap(HBITMAP bitmap);
  // The class library's picture data: a class-name prefix, then the graphic's own data.
  bool LoadFromPictureData(const std::vector<uint8_t>& data);
  // Straight (not premultiplied) 0xAARRGGBB pixels.
  void SetPixels(int width, int height, std::vector<uint32_t> argb, bool alpha);
  void Draw(HDC dc, const RECT& dst, int opacity = 255) const;
  HBITMAP CreateBitmap() const;  // a 32-bit DIB section; the caller deletes it
  bool HasAlpha() const { return alpha_; }

 private:
  int width_ = 0, height_ = 0;
  bool alpha_ = false;
  std::vector<uint32_t> pixels_;
};
// Decoders for picture formats beyond BMP and ICO: class name and data in, straight ARGB
// pixels out. The default one is ui/Pictures (PNG, JPEG, and what the system did not take);
// a hook set here replaces it.
using TPictureDecoder = std::function<bool(const std::string& className, const uint8_t* data,
                                           size_t size, int& width, int& height,
                                           std::vector<uint32_t>& argb, bool& alpha)>;
void SetPictureDecoder(TPictureDecoder decoder);

// ---------------------------------------------------------------------------------------------

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};
using TWndMethod = std::function<void(TMessage&)>;

// Notifications reflected from a parent window to the control that sent them.
constexpr UINT CN_BASE = 0xBC00;
constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND;
constexpr UINT CN_NOTIFY = CN_BASE + WM_NOTIFY;
constexpr UINT CN_HSCROLL = CN_BASE + WM_HSCROLL;
constexpr UINT CN_VSCROLL = CN_BASE + WM_VSCROLL;
constexpr UINT CN_CTLCOLOR = CN_BASE + WM_CTLCOLORSTATIC;
constexpr UINT CN_DRAWITEM = CN_BASE + WM_DRAWITEM;

enum TMouseButtonCode { mbLeft = 0, mbRight = 1, mbMiddle = 2 };
enum TShiftFlag : int32_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
int32_t ShiftFromKeys(WPARAM keys);
int32_t KeyboardShift();

struct TCreateParams {
  std::string ClassName;    // our own window class, registered on first use
  std::string SystemClass;  // or a system class, created as it is and subclassed
  std::string Caption;
  DWORD Style = 0, ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  UINT ClassStyle = CS_DBLCLKS;
};

class TControl : public TComponent {
 public:
  TControl(const TClassInfo& cls, TComponent* owner);
  ~TControl() override;

  // Shorthands for the property store.
  int32_t Int(std::string_view prop) { return int32_t(GetOrd(prop)); }
  bool Bool(std::string_view prop) { return GetOrd(prop) != 0; }
  std::string Str(std::string_view prop) { return GetStr(prop); }
  bool Has(std::string_view prop) const { return FindProp(prop) != nullptr; }

  // Visual tree.
  void SetParent(TComponent* parent) override;
  TWinControl* ParentControl() const;
  TForm* ParentForm() const;

  int Left() { return Int("Left"); }
  int Top() { return Int("Top"); }
  int Width() { return Int("Width"); }
  int Height() { return Int("Height"); }
  void SetBounds(int left, int top, int width, int height);
  // The text of the control: Caption, or Text for edit-like classes.
  virtual std::string Caption();
  virtual void SetCaption(const std::string& text);
  bool Visible() { return Bool("Visible"); }
  void SetVisible(bool v) { SetBool("Visible", v); }
  bool Enabled() { return Bool("Enabled"); }
  void SetEnabled(bool v) { SetBool("Enabled", v); }
  TColor Color();  // effective colour (the parent's while ParentColor holds)
  TFontData Font();  // effective font
  TPersistent* FontObject();  // the own TFont persistent, or null

  // The window, created when needed and possible (the parent's window must exist).
  HWND Handle();
  HWND WindowHandle() const { return handle_; }
  bool HandleAllocated() const { return handle_ != nullptr; }
  void Invalidate();
  static TControl* FromHandle(HWND wnd);

  // Every message goes through WindowProc (replaceable: a watch can wrap it) to WndProc.
  TWndMethod WindowProc;
  virtual void WndProc(TMessage& msg);
  void DefaultHandler(TMessage& msg);
  LRESULT Perform(UINT msg, WPARAM w = 0, LPARAM l = 0);

  // Fires an event property (OnClick...) through the root's published handlers.
  bool Fire(std::string_view event);
  bool Fire(std::string_view event, TEventArgs& args);
  virtual void Click();

  // Window life cycle.
  virtual void CreateParams(TCreateParams& params);
  virtual void CreateWnd();
  virtual void DestroyWnd();
  void RecreateWnd();
  void Loaded() override;

  // Model hooks.
  void PropertyChanged(const TPropInfo& p) override;
  void NestedChanged(TPersistent& nested, const TPropInfo& p) override;
  void SyncFromWindow(const TPropInfo& p) override;

  // Class-library graphic controls (labels, images, shapes) are painted on their parent; ours
  // are windows too, kept below their windowed siblings.
  virtual bool IsGraphic() const { return false; }

 protected:
  friend class TWinControl;
  friend LRESULT CALLBACK ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
  // Fills a new window from the store / pulls the user-changeable state into the store.
  virtual void InitWnd() {}
  virtual void SaveWnd() {}
  // A property of this class changed (not one of the common ones); return false to have the
  // window recreated with new styles.
  virtual bool ApplyProperty(const std::string& name) { return false; }
  virtual void ItemsChanged(TPersistent& strings) {}
  // Reads a property from the window into the store; return true when handled.
  virtual bool ReadProperty(const std::string& name) { return false; }
  virtual void Paint(HDC dc, const RECT& client);
  virtual bool HasOwnPaint() const { return false; }
  void FillBackground(HDC dc, const RECT& r, TColor color);
  // Paints what lies under this control (parent colour and the graphic siblings below it),
  // for transparent controls.
  void PaintUnderneath(HDC dc);
  virtual void CNCommand(WORD code) {}
  virtual LRESULT CNNotify(NMHDR* hdr) { return 0; }
  virtual void CNScroll(UINT msg, WORD code) {}
  virtual LRESULT CNCtlColor(HDC dc, UINT msg);
  virtual void CNDrawItem(DRAWITEMSTRUCT* di) {}
  HFONT FontHandle();
  void FontChanged();
  void UpdateWindowPos();
  // Writes a property of the store from the window's state without applying it back.
  void StoreOrd(std::string_view prop, int64_t v);
  void StoreStr(std::string_view prop, const std::string& v);
  void StoreList(std::string_view stringsProp, const std::vector<std::string>& lines);
  bool Filling() const { return filling_ > 0 || storing_ > 0; }
  struct FillGuard {
    explicit FillGuard(TControl* c) : c_(c) { ++c_->filling_; }
    ~FillGuard() { --c_->filling_; }
    TControl* c_;
  };
  void FireMouse(TMessage& msg);
  bool FireKey(TMessage& msg);

  HWND handle_ = nullptr;
  WNDPROC defProc_ = nullptr;
  HFONT hfont_ = nullptr;
  HBRUSH hbrush_ = nullptr;
  COLORREF hbrushColor_ = 0;
  int filling_ = 0, storing_ = 0;
  bool mouseDown_ = false;
};

// A control that holds other controls (panels, group boxes, tab sheets, forms).
class TWinControl : public TControl {
 public:
  using TControl::TControl;
  std::vector<TControl*> ChildControls() const;
  void SetFocus();
  bool Focused() const;
  void CreateWnd() override;
  void DestroyWnd() override;
  void AlignControls();
  // Creates the windows of children that do not have one yet.
  void CreateChildWindows();

 protected:
  void WndProc(TMessage& msg) override;
};

// A timer (the model's TTimer) that lives independently of any window.
class TTimer : public TComponent {
 public:
  TTimer(const TClassInfo& cls, TComponent* owner);
  explicit TTimer(TComponent* owner);
  ~TTimer() override;
  int Interval() { return int(GetOrd("Interval")); }
  void SetInterval(int ms) { SetOrd("Interval", ms); }
  bool Enabled() { return GetOrd("Enabled") != 0; }
  void SetEnabled(bool v) { SetOrd("Enabled", v ? 1 : 0); }
  // Called on each tick besides the OnTimer handler named in the store.
  std::function<void(TTimer*)> OnTimer;
  void PropertyChanged(const TPropInfo& p) override;
  void Loaded() override;

 private:
  void Update();
  friend LRESULT CALLBACK TimerWindowProc(HWND, UINT, WPARAM, LPARAM);
  UINT_PTR id_ = 0;
  int runningInterval_ = 0;
};

// Shared helpers.
HINSTANCE ModuleInstance();
bool RegisterOwnClass(const std::string& name, UINT style);
void InitCommonControlClasses(DWORD icc);
std::string WindowText(HWND wnd);
// Creates a component of a registered class (our windowed one where we have it).
TComponent* CreateControl(std::string_view className, TComponent* owner, TComponent* parent = nullptr);

// Lets the windowed classes replace the model's factories; idempotent. Also installs the
// ANSI encoder below.
void RegisterWindowedClasses();
// Makes the dialog-file reader convert wide and UTF-8 texts to the system's ANSI code page
// (CP_ACP), as the A functions of the controls expect them.
void InstallAnsiEncoder();
std::string Utf8ToAnsiCodePage(std::string_view utf8);

}  // namespace ui::win

/*
 * Builds the preparation window and gives it one of two looks. The constructor makes the hidden
 * window, its font and its children, then FormCreate shows either the glow label and a logo that
 * WndProc draws, or the plain label and an icon. With the first look, the logo goes from the
 * executable's resource to a file under SupportDir and is decoded from there into FLogo, so
 * ReloadLogo can pick up a file replaced later. Show fills in the engine's texts before the window
 * appears.
 */
#include "app/uSetupInit_w32.h"

#include <commctrl.h>

#include "base/LazyProc_w32.h"
#include "core/EngineMessages.h"
#include "core/SetupEntry.h"
#include "dialogs/uDlgAPI_w32.h"

namespace {

const char kClassName[] = "TSetupInit";
const char kLabel1Text[] =
    "Brambleworks is preparing the Brambleworks Wizard which will install this application. Please wait.";

struct DwmMargins {
  int left, right, top, bottom;
};

// The glass frame over the whole window ("sheet of glass"), where the system composes glass.
void ExtendGlass(HWND wnd) {
  // dwmapi.dll came with Windows Vista, so it is loaded at run time: a static import would keep
  // the program from starting on older systems.
  HMODULE dwm = LoadSystemLibrary("dwmapi.dll");
  if (!dwm) return;
  using IsEnabled = HRESULT(WINAPI*)(BOOL*);
  using Extend = HRESULT(WINAPI*)(HWND, const DwmMargins*);
  auto isEnabled = reinterpret_cast<IsEnabled>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmIsCompositionEnabled")));
  auto extend = reinterpret_cast<Extend>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmExtendFrameIntoClientArea")));
  BOOL on = FALSE;
  if (isEnabled && extend && SUCCEEDED(isEnabled(&on)) && on) {
    DwmMargins sheet{-1, -1, -1, -1};
    extend(wnd, &sheet);
  }
  FreeLibrary(dwm);
}

void InitProgressClass() {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&icc);
}

// The control belongs to parent and is destroyed with it; the font stays the caller's. WS_VISIBLE
// is not added here, so a control whose style lacks it starts hidden and FormCreate decides.
HWND Child(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, HFONT font) {
  HWND c = CreateWindowExA(0, cls, text, WS_CHILD | style, x, y, w, h, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (c && font) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return c;
}

}  // namespace

bool WriteLogoResource(const char* name, const std::string& path) {
  HRSRC res = FindResourceA(nullptr, name, MAKEINTRESOURCEA(10) /* RT_RCDATA */);
  if (!res) return false;
  HGLOBAL data = LoadResource(nullptr, res);
  DWORD size = SizeofResource(nullptr, res);
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) return false;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(f, bytes, size, &written, nullptr) && written == size;
  CloseHandle(f);
  // A short write counts as a failure, and no partial file may be left for a later load. The
  // handle shares nothing, so it must be closed before the delete can work.
  if (!ok) DeleteFileA(path.c_str());
  return ok;
}

TSetupInit::TSetupInit() {
  InitProgressClass();
  RECT r{0, 0, kClientWidth, kClientHeight};
  // Single fixed border with a caption and no border icons.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
  // Grows the 369 by 89 client area to the outer rectangle. Left and top become negative, so the
  // outer width is right - left, not right.
  AdjustWindowRectEx(&r, style, FALSE, 0);
  CreateHandle(kClassName, 0, style, "Brambleworks Wizard", r.right - r.left, r.bottom - r.top);
  if (!FHandle) return;
  HDC dc = GetDC(nullptr);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  // 8 points at 96 dpi give MulDiv(8, 96, 72) = 11 pixels; the minus sign asks for character
  // height rather than cell height.
  FFont = CreateFontA(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Tahoma");
  Image1 = Child(FHandle, "STATIC", nullptr, SS_ICON, 16, 16, 32, 32, nullptr);
  Image2 = Child(FHandle, "STATIC", nullptr, SS_ICON, 16, 16, 32, 32, nullptr);
  // The glow label is Label1's box grown by 6 pixels on each side: 50 to 359 against 56 to 353
  // across, 10 to 55 against 16 to 49 down.
  GlowLabel1 = Child(FHandle, "STATIC", "", SS_LEFT, 50, 10, 309, 45, FFont);
  Label1 = Child(FHandle, "STATIC", kLabel1Text, SS_LEFT, 56, 16, 297, 33, FFont);
  ProgressBar = Child(FHandle, PROGRESS_CLASSA, nullptr, WS_VISIBLE, 16, 56, 337, 17, nullptr);
  HICON icon = LoadIcon(nullptr, IDI_APPLICATION);
  SendMessageA(Image1, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  SendMessageA(Image2, STM_SETICON, reinterpret_cast<WPARAM>(LoadIcon(nullptr, IDI_INFORMATION)), 0);
  ExtendGlass(FHandle);
  FormCreate();
}

TSetupInit::~TSetupInit() {
  // The window goes first: its children still use the font.
  if (FHandle) DestroyWindow(FHandle);
  // Null keeps the base destructor from destroying the same window again.
  FHandle = nullptr;
  if (FFont) DeleteObject(FFont);
}

void TSetupInit::FormCreate() {
  if (IsWindowsXPOrLater()) {
    ShowWindow(GlowLabel1, SW_SHOWNA);
    ShowWindow(Label1, SW_HIDE);
    ShowWindow(Image1, SW_HIDE);
    ShowWindow(Image2, SW_HIDE);
    // The logo's picture: drawn by this window (WM_DRAWITEM), sized to the picture.
    AeroPngImage1 = Child(FHandle, "STATIC", nullptr, WS_VISIBLE | SS_OWNERDRAW, 16, 16, 32, 32, nullptr);
    FLogoPath = SupportDir + "brambleworks.png";
    WriteLogoResource("VORURU", FLogoPath);
    ReloadLogo();
  } else {
    ShowWindow(Image2, SW_SHOWNA);
    ShowWindow(Label1, SW_SHOWNA);
  }
}

void TSetupInit::FormShow() {
  SetWindowTextA(FHandle, EngineMessage(23).c_str());
  SetWindowTextA(GlowLabel1, EngineMessage(24).c_str());
}

// Does nothing in the plain design, which has no logo control. After a failed load FLogo is empty
// and the control keeps its size, but the repaint still clears the old picture.
void TSetupInit::ReloadLogo() {
  if (!AeroPngImage1) return;
  if (LoadPictureFile(FLogoPath, FLogo))
    SetWindowPos(AeroPngImage1, nullptr, 0, 0, FLogo.Width(), FLogo.Height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(AeroPngImage1, nullptr, TRUE);
}

LRESULT TSetupInit::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DRAWITEM) {
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    if (item->hwndItem == AeroPngImage1 && AeroPngImage1) {
      FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
      RECT r{item->rcItem.left, item->rcItem.top, item->rcItem.left + FLogo.Width(),
             item->rcItem.top + FLogo.Height()};
      FLogo.Draw(item->hDC, r);
      return TRUE;
    }
  }
  return TStartupWindow::WndProc(msg, wParam, lParam);
}

void TSetupInit::Show() {
  FormShow();
  ShowWindow(FHandle, SW_SHOWNORMAL);
}

// PBM_SETRANGE32 takes full 32-bit limits; PBM_SETRANGE has 16 bits for each, too few for a
// maximum of 100000.
void TSetupInit::SetProgressRange(int minimum, int maximum) {
  SendMessageA(ProgressBar, PBM_SETRANGE32, static_cast<WPARAM>(minimum), static_cast<LPARAM>(maximum));
}

void TSetupInit::SetProgressPosition(int position) {
  SendMessageA(ProgressBar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

int TSetupInit::ProgressPosition() const {
  return static_cast<int>(SendMessageA(ProgressBar, PBM_GETPOS, 0, 0));
}

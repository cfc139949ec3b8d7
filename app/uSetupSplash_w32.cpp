/*
 * Holds the picture loader and the window plumbing that the start-up windows share, and the splash
 * window built on them. CreateHandle passes the object along as the creation parameter,
 * StaticWndProc ties it to the window at WM_NCCREATE, and later messages go to the object's
 * virtual WndProc. What a derived class does not handle ends in DefWindowProcA.
 */
#include "app/uSetupSplash_w32.h"

#include <exception>
#include <vector>

#include "ui/Pictures.h"

bool LoadPictureFile(const std::string& path, ui::win::TBitmapData& picture) {
  picture.Clear();
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  std::vector<uint8_t> bytes;
  // A start-up picture is small; anything past 64 MB is no picture of ours.
  if (GetFileSizeEx(f, &size) && size.QuadPart > 0 && size.QuadPart < (64 << 20))
    bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  // An empty vector means that the size was unknown or out of bounds. Otherwise it is below
  // 67,108,864 bytes, so the cast to DWORD loses nothing.
  bool read = !bytes.empty() && ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
              got == bytes.size();
  CloseHandle(f);
  if (!read) return false;
  try {
    ui::TBitmap32 bmp = ui::DecodeImage(bytes.data(), bytes.size());
    picture.SetPixels(bmp.width, bmp.height, std::move(bmp.pixels), bmp.hasAlpha);
  } catch (const std::exception&) {
    picture.Clear();
  }
  return !picture.Empty();
}

// The derived part is already gone here, so messages sent during this destroy reach
// TStartupWindow::WndProc and not an override. A class that needs its own handling must destroy
// the window in its own destructor.
TStartupWindow::~TStartupWindow() {
  if (FHandle) DestroyWindow(FHandle);
}

void TStartupWindow::CreateHandle(const char* className, DWORD exStyle, DWORD style, const char* caption,
                                  int width, int height) {
  WNDCLASSA wc{};
  HINSTANCE inst = GetModuleHandleA(nullptr);
  if (!GetClassInfoA(inst, className, &wc)) {
    wc = WNDCLASSA{};
    wc.lpfnWndProc = StaticWndProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursor(nullptr, IDC_WAIT);
    // Win32 takes a system colour plus 1 as a class brush, so that colour 0 differs from a null
    // brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
  }
  FHandle = CreateWindowExA(exStyle, className, caption, style, 0, 0, width, height, nullptr, nullptr, inst, this);
}

LRESULT CALLBACK TStartupWindow::StaticWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // FHandle is set here because WndProc already needs it while CreateWindowExA is still running.
  // Messages that come before this one find no object and go to DefWindowProcA.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    static_cast<TStartupWindow*>(cs->lpCreateParams)->FHandle = wnd;
  }
  auto* self = reinterpret_cast<TStartupWindow*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
  // This is a window's last message; self was read before the clearing, so the object still
  // receives it.
  if (msg == WM_NCDESTROY) SetWindowLongPtrA(wnd, GWLP_USERDATA, 0);
  return self ? self->WndProc(msg, wParam, lParam) : DefWindowProcA(wnd, msg, wParam, lParam);
}

LRESULT TStartupWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(FHandle, msg, wParam, lParam);
}

int TStartupWindow::Left() const {
  RECT r{};
  GetWindowRect(FHandle, &r);
  return r.left;
}
int TStartupWindow::Top() const {
  RECT r{};
  GetWindowRect(FHandle, &r);
  return r.top;
}
int TStartupWindow::Width() const {
  RECT r{};
  GetWindowRect(FHandle, &r);
  return r.right - r.left;
}
int TStartupWindow::Height() const {
  RECT r{};
  GetWindowRect(FHandle, &r);
  return r.bottom - r.top;
}

void TStartupWindow::SetPosition(int left, int top) {
  SetWindowPos(FHandle, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TStartupWindow::CenterOnScreen() {
  // On a screen 1024 wide, a window 400 wide gets left = 312; one wider than the screen gets a
  // negative left.
  SetPosition((GetSystemMetrics(SM_CXSCREEN) - Width()) / 2, (GetSystemMetrics(SM_CYSCREEN) - Height()) / 2);
}

void TStartupWindow::Hide() { ShowWindow(FHandle, SW_HIDE); }

void TStartupWindow::Repaint() {
  RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

TSetupSplash::TSetupSplash() { CreateHandle("TSetupSplash", WS_EX_TOOLWINDOW, WS_POPUP, "", 1, 1); }

bool TSetupSplash::LoadPicture(const std::string& path) {
  if (!FHandle || !LoadPictureFile(path, Image)) return false;
  SetWindowPos(FHandle, nullptr, 0, 0, Image.Width(), Image.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

void TSetupSplash::Show() { ShowWindow(FHandle, SW_SHOWNORMAL); }

LRESULT TSetupSplash::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // Skipping the erase avoids flicker under an opaque picture. With alpha the class brush must
    // paint first, or old pixels would show through.
    case WM_ERASEBKGND:
      if (!Image.Empty() && !Image.HasAlpha()) return 1;  // the picture covers the window
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(FHandle, &ps);
      RECT r{0, 0, Image.Width(), Image.Height()};
      Image.Draw(dc, r);
      EndPaint(FHandle, &ps);
      return 0;
    }
  }
  return TStartupWindow::WndProc(msg, wParam, lParam);
}

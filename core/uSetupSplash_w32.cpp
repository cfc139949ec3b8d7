/*
 * Shows a bitmap in a borderless popup window that takes the picture's size. The constructor
 * creates the window hidden, LoadPicture fills and resizes it, and Show makes it visible.
 * CenterOnScreen uses the current size, so it belongs after LoadPicture.
 */
#include "core/uSetupSplash_w32.h"

namespace {
const char kClassName[] = "TSetupSplash";

// A window class can be registered only once per process under one name, so later calls return at
// once.
void RegisterOnce() {
  static bool done = false;
  if (done) return;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_WAIT);
  // Windows expects a system colour used as a class brush to be given as its index plus one.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  RegisterClassA(&wc);
  done = true;
}
}  // namespace

TSetupSplash::TSetupSplash() {
  RegisterOnce();
  FHandle = CreateWindowExA(WS_EX_TOOLWINDOW, kClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  if (FHandle)
    Image = CreateWindowExA(0, "STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_BITMAP, 0, 0, 1, 1, FHandle, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
}

TSetupSplash::~TSetupSplash() {
  // The window goes first, and its picture control with it, so the bitmap is no longer in use when
  // it is deleted.
  if (FHandle) DestroyWindow(FHandle);
  if (FBitmap) DeleteObject(FBitmap);
}

// On failure the previous picture stays in place. On success this object owns the new bitmap.
bool TSetupSplash::LoadPicture(const std::string& path) {
  HBITMAP bmp = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  if (!bmp || !FHandle) {
    if (bmp) DeleteObject(bmp);
    return false;
  }
  BITMAP info{};
  GetObjectA(bmp, sizeof info, &info);
  SendMessageA(Image, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp));
  // The old bitmap is deleted only after the control has received the new one.
  if (FBitmap) DeleteObject(FBitmap);
  FBitmap = bmp;
  SetWindowPos(Image, nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(FHandle, nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

int TSetupSplash::Left() const {
  RECT r{};
  GetWindowRect(FHandle, &r);
  return r.left;
}
int TSetupSplash::Top() const {
  RECT r{};
  GetWindowRect(FHandle, &r);
  return r.top;
}
int TSetupSplash::Width() const {
  RECT r{};
  GetWindowRect(FHandle, &r);
  return r.right - r.left;
}
int TSetupSplash::Height() const {
  RECT r{};
  GetWindowRect(FHandle, &r);
  return r.bottom - r.top;
}

void TSetupSplash::CenterOnScreen() {
  // On a 1920 by 1080 screen, a 400 by 300 picture lands at 760, 390.
  SetWindowPos(FHandle, nullptr, (GetSystemMetrics(SM_CXSCREEN) - Width()) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - Height()) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TSetupSplash::Show() { ShowWindow(FHandle, SW_SHOWNORMAL); }
void TSetupSplash::Hide() { ShowWindow(FHandle, SW_HIDE); }
void TSetupSplash::Repaint() {
  // RDW_UPDATENOW paints before the call returns, so the picture appears even while no messages
  // are being processed.
  RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The PNG writer behind screenshots: what it writes is read back with the picture decoder, so a
// wrong row order, channel order, filter byte or checksum shows as a wrong or refused picture.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Classes.h"
#include "ui/Pictures.h"
#include "ui/Screenshot_w32.h"

namespace {

using ui::TBitmap32;

// PNG numbers have the highest byte first: 0, 0, 1, 1 is 257. Each char becomes uint8_t before
// widening, or a byte above 127 would bring in sign bits.
uint32_t Be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

TBitmap32 Decode(const std::string& png) {
  return ui::DecodePng(reinterpret_cast<const uint8_t*>(png.data()), png.size());
}

// The process id keeps test programs running at the same time from sharing a file. GetTempPathA
// ends its result with a backslash, so none is added.
std::string TempPath(const std::string& name) {
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  return std::string(tmp) + name + "_" + std::to_string(GetCurrentProcessId()) + ".png";
}

TEST(PngWriter, WhatItWritesDecodesToTheSamePixels) {
  struct Size { int w, h; };
  // The sizes run from a single pixel to a width that needs two bytes. Widths 3 and 257 give rows
  // of 9 and 771 bytes, which aren't multiples of 4, so a wrong row stride would show.
  for (const Size s : {Size{1, 1}, Size{3, 2}, Size{64, 33}, Size{257, 3}}) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    std::vector<unsigned char> rgb(size_t(s.w) * s.h * 3);
    // Each channel has its own formula, so swapped channels or rows change the result: pixel (1,
    // 0) is 7, 1, 254.
    auto r = [](int x, int y) { return uint8_t(x * 7 + y * 3); };
    auto g = [](int x, int y) { return uint8_t(x * y + 1); };
    auto b = [](int x, int y) { return uint8_t(255 - x - 2 * y); };
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        unsigned char* p = &rgb[(size_t(y) * s.w + x) * 3];
        p[0] = r(x, y), p[1] = g(x, y), p[2] = b(x, y);
      }
    const std::string png = ui::EncodePngRgb(s.w, s.h, rgb.data());
    // The sum is the signature, the 25 bytes of IHDR and 12 bytes of framing each for IDAT and
    // IEND. A larger file therefore has some image data.
    ASSERT_GT(png.size(), 8u + 25 + 12 + 12);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // IHDR first: 13 bytes, the size, 8 bits per channel, colour type 2 (RGB), no interlace.
    EXPECT_EQ(Be32(png, 8), 13u);
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(Be32(png, 16), uint32_t(s.w));
    EXPECT_EQ(Be32(png, 20), uint32_t(s.h));
    // The length is given because the text holds zero bytes, which would otherwise end it early.
    EXPECT_EQ(png.substr(24, 5), std::string("\x08\x02\x00\x00\x00", 5));
    EXPECT_EQ(png.substr(png.size() - 12), std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12));

    TBitmap32 back;
    ASSERT_NO_THROW(back = Decode(png));
    ASSERT_EQ(back.width, s.w);
    ASSERT_EQ(back.height, s.h);
    EXPECT_FALSE(back.hasAlpha);
    int wrong = 0;
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        const uint32_t want = 0xFF000000u | uint32_t(r(x, y)) << 16 | uint32_t(g(x, y)) << 8 | b(x, y);
        // Each wrong pixel is counted, but only the first three are printed.
        if (back.At(x, y) != want && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << back.At(x, y) << " not " << want;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// A window painted in four known colours, above every other window of the shared display.
const COLORREF kQuadrants[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};

LRESULT CALLBACK QuadrantProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint clears the update region. Without it, WM_PAINT would keep coming and the message
    // loop in the window test wouldn't end.
    HDC dc = BeginPaint(w, &ps);
    RECT c;
    GetClientRect(w, &c);
    const int mx = c.right / 2, my = c.bottom / 2;
    // The right and lower parts reach to the client edge, so an odd size leaves no unpainted
    // strip.
    const RECT parts[4] = {{0, 0, mx, my}, {mx, 0, c.right, my}, {0, my, mx, c.bottom}, {mx, my, c.right, c.bottom}};
    for (int i = 0; i < 4; ++i) {
      HBRUSH br = CreateSolidBrush(kQuadrants[i]);
      FillRect(dc, &parts[i], br);
      DeleteObject(br);
    }
    EndPaint(w, &ps);
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

// A COLORREF has red in its lowest byte, the bitmap has blue there, so the channels are put in a
// new order.
uint32_t Argb(COLORREF c) { return 0xFF000000u | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); }

TEST(PngWriter, WindowPictureShowsTheWindowTopDown) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = QuadrantProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "PngWriterQuadrants";
  RegisterClassA(&wc);
  // A popup without a frame is all client area, so the picture must be exactly 80 by 60 and each
  // quadrant 40 by 30.
  HWND w = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 40, 60, 80,
                           60, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(w, nullptr);
  const std::string path = TempPath("pngwriter_window");
  // Other test programs may show windows on the same display meanwhile: try a few times.
  const int probes[4][2] = {{10, 10}, {70, 10}, {10, 50}, {70, 50}};
  std::string lastError;
  for (int attempt = 0; attempt < 20; ++attempt) {
    // The window is raised again on each try, without taking the focus. The messages are then
    // handled so that it is painted before the picture is taken.
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    ASSERT_TRUE(ui::SaveWindowPng(w, path));
    TBitmap32 shot;
    ASSERT_NO_THROW(shot = Decode(ReadFileBytes(path)));
    ASSERT_EQ(shot.width, 80);
    ASSERT_EQ(shot.height, 60);
    // Only the latest try counts, so errors from an earlier one are dropped. Twenty tries with 100
    // ms between them last about two seconds.
    lastError.clear();
    for (int i = 0; i < 4; ++i)
      if (shot.At(probes[i][0], probes[i][1]) != Argb(kQuadrants[i]))
        lastError.append(" quadrant ").append(1, char('0' + i));
    if (lastError.empty()) break;
    Sleep(100);
  }
  EXPECT_EQ(lastError, "");
  DeleteFileA(path.c_str());
  DestroyWindow(w);
  // The class can be unregistered only once its window is gone.
  UnregisterClassA(wc.lpszClassName, wc.hInstance);
}

TEST(PngWriter, FailuresWriteNoFile) {
  // The first part already ends in ".png" and is used as a folder that doesn't exist, so the file
  // can't be created.
  const std::string noFolder = TempPath("no_such_folder") + "\\shot.png";
  EXPECT_FALSE(ui::SaveScreenPng(noFolder));
  EXPECT_EQ(GetFileAttributesA(noFolder.c_str()), INVALID_FILE_ATTRIBUTES);
  const std::string path = TempPath("pngwriter_empty");
  // Left and right are both 10, so the width is 0 although the height is 10.
  const RECT empty{10, 10, 10, 20};
  EXPECT_FALSE(ui::SaveScreenPng(path, &empty)) << "an empty rectangle";
  EXPECT_FALSE(ui::SaveWindowPng(nullptr, path)) << "no window";
  // Both refused calls were given this path, so one check covers them.
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace

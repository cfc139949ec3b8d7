// RLE bitmaps decoded by the system's own GDI give the same pixels as our decoder.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rle_bitmaps.h"
#include "ui/Pictures.h"

namespace ui {
namespace {

// The file's pixels as GDI draws them into a 32-bit top-down section first filled with colour 0
// (what skipped pixels show in our decoder); 0xAARRGGBB with the alpha set.
std::vector<uint32_t> GdiPixels(const std::vector<uint8_t>& file, int w, int h) {
  const auto* info = reinterpret_cast<const BITMAPINFO*>(file.data() + 14);
  uint32_t offset;
  std::memcpy(&offset, file.data() + 10, 4);
  BITMAPINFO target{};
  target.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  target.bmiHeader.biWidth = w;
  target.bmiHeader.biHeight = -h;
  target.bmiHeader.biPlanes = 1;
  target.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP section = CreateDIBSection(dc, &target, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::vector<uint32_t> out;
  if (section == nullptr) return out;
  HGDIOBJ old = SelectObject(dc, section);
  auto* px = static_cast<uint32_t*>(bits);
  for (int i = 0; i < w * h; ++i) px[i] = RleColor(0) & 0xFFFFFF;
  GdiFlush();
  int lines = SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, h, file.data() + offset, info,
                                DIB_RGB_COLORS);
  GdiFlush();
  if (lines > 0)
    for (int i = 0; i < w * h; ++i) out.push_back(px[i] | 0xFF000000u);
  SelectObject(dc, old);
  DeleteObject(section);
  DeleteDC(dc);
  return out;
}

TEST(PicturesW32, RunLengthEncodedBitmapsMatchTheSystem) {
  for (const RleCase& c : RleCases()) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = RleBmp(c.w, c.h, c.bits, c.compression, c.rle);
    std::vector<uint32_t> system = GdiPixels(file, c.w, c.h);
    ASSERT_EQ(system.size(), static_cast<size_t>(c.w * c.h)) << "GDI drew nothing";
    TBitmap32 ours = DecodeImage(file.data(), file.size());
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        EXPECT_EQ(ours.At(x, y), system[static_cast<size_t>(y * c.w + x)])
            << std::hex << x << "," << y;
  }
}

}  // namespace
}  // namespace ui

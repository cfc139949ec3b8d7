// Pictures of dialog files decoded to 32-bit bitmaps: PNG (our decoder over zlib's inflate),
// BMP, ICO and JPEG (libjpeg; in the Windows build only), and the picture data of form streams
// (the graphic class name in front, then the graphic's own data). Platform-neutral.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/SysUtils.h"

namespace ui {

ENGINE_DECLARE_EXCEPTION(EPictureError, Exception);

// Pixels top-down, 0xAARRGGBB with straight (not premultiplied) alpha.
struct TBitmap32 {
  int width = 0;
  int height = 0;
  bool hasAlpha = false;  // the source carried transparency
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Largest picture accepted (pixels), so a forged header cannot ask for gigabytes.
constexpr uint64_t kMaxPicturePixels = 64ull * 1024 * 1024;

TBitmap32 DecodePng(const uint8_t* data, size_t size);

// A PNG image in its own colour model: palette images keep their palette and indices, so the
// drawing routines can change palette entries; grey and RGB images keep their single transparent
// colour as alpha 0 on its pixels (all others 255).
enum class TPngColorType { Grey, Rgb, Palette, GreyAlpha, Rgba };
struct TPngImage {
  TPngColorType colorType = TPngColorType::Rgba;
  int width = 0;
  int height = 0;
  bool hasAlpha = false;          // an alpha channel, palette alpha or a transparent colour
  bool transparentColor = false;  // a grey or RGB image with single-colour transparency
  std::vector<uint32_t> palette;  // ARGB, palette images only
  std::vector<uint8_t> indices;   // palette images: one index a pixel, top-down
  std::vector<uint32_t> pixels;   // other images: ARGB, top-down (grey ones r = g = b)
  bool Empty() const { return width == 0 || height == 0; }
};
TPngImage DecodePngImage(const uint8_t* data, size_t size);
TBitmap32 PngToBitmap(const TPngImage& png);
TBitmap32 DecodeBmp(const uint8_t* data, size_t size);  // a .bmp file (file header first)
TBitmap32 DecodeIco(const uint8_t* data, size_t size);  // the largest, deepest image
TBitmap32 DecodeJpeg(const uint8_t* data, size_t size);
// Any of the above, chosen by the data's signature.
TBitmap32 DecodeImage(const uint8_t* data, size_t size);
// The data a graphic class writes (TBitmap and TJPEGImage put a 32-bit size first).
TBitmap32 DecodeGraphicData(std::string_view className, const uint8_t* data, size_t size);
// A TPicture's Data property: a short-string class name, then that graphic's data.
TBitmap32 DecodePictureData(const uint8_t* data, size_t size, std::string* className = nullptr);

}  // namespace ui

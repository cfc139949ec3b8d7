// The PNG drawing routines of the glass-aware controls, platform-neutral: each makes a changed
// copy of a decoded image (the image itself stays as it is); the Windows side draws the result.
#pragma once

#include <cstdint>

#include "ui/Pictures.h"

namespace ui {

// Amounts of the disabled look.
constexpr int kPngBlendDisabled = 127;
constexpr int kPngGreyDisabled = 255;
// Amount of the pressed (darker) and hot (lighter) looks of a PNG button.
constexpr int kPngStateShade = 20;

// Every alpha value becomes round(alpha / 256 * (amount + 1)); an image without an alpha
// channel gets one first (palette and grey images become RGB with alpha).
TPngImage PngBlended(const TPngImage& image, int amount);
// RGB pixels and palette entries move towards their grey, round(0.3 R + 0.59 G + 0.11 B);
// amount 255 gives the pure grey. Grey images stay as they are.
TPngImage PngGreyed(const TPngImage& image, int amount);
// The HLS luminance (0..255) of RGB pixels and palette entries lowered / raised by amount.
TPngImage PngDarker(const TPngImage& image, int amount);
TPngImage PngLighter(const TPngImage& image, int amount);

// What DrawPng puts on the canvas: greyed (amount 255) and/or blended (amount 127).
struct TPngDrawOptions {
  bool blended = false;
  bool greyed = false;
};
TBitmap32 RenderPng(const TPngImage& image, TPngDrawOptions options);

// HLS on a 0..255 scale for every component (hue 0..254), the conversion the lighter and
// darker looks use.
struct THls {
  int h, l, s;
};
THls RgbToHls(uint32_t rgb);  // 0x00RRGGBB
uint32_t HlsToRgb(THls hls);

}  // namespace ui

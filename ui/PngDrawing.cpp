/*
 * Makes changed copies of decoded PNG images: fainter, greyed, darker or lighter. Colour changes
 * run through MapColours, which hands each colour to a function and puts the old alpha back, while
 * PngBlended changes alpha and leaves colour alone. Darker and lighter go through RgbToHls and
 * back through HlsToRgb, whose integer steps must share one scale. RenderPng chains grey and blend
 * as asked and flattens the result to a bitmap.
 */
#include "ui/PngDrawing.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr int kHlsMax = 255;
constexpr int kRgbMax = 255;
// Greys have no hue. The value does not show, because HlsToRgb ignores the hue when the saturation
// is 0.
constexpr int kUndefinedHue = kHlsMax * 2 / 3;

uint32_t Red(uint32_t c) { return (c >> 16) & 255; }
uint32_t Green(uint32_t c) { return (c >> 8) & 255; }
uint32_t Blue(uint32_t c) { return c & 255; }
uint32_t Alpha(uint32_t c) { return c >> 24; }
uint32_t WithRgb(uint32_t argb, uint32_t rgb) { return (argb & 0xFF000000u) | (rgb & 0xFFFFFFu); }

// Applies a colour change to what carries colour: the pixels of RGB images and the palette of
// palette images; grey images are left alone.
template <class F>
TPngImage MapColours(const TPngImage& image, F change) {
  TPngImage out = image;
  switch (image.colorType) {
    case TPngColorType::Palette:
      // The indices stay, so one changed entry recolours all pixels that use it.
      for (uint32_t& c : out.palette) c = WithRgb(c, change(c & 0xFFFFFF));
      break;
    case TPngColorType::Rgb:
    case TPngColorType::Rgba:
      for (uint32_t& c : out.pixels) c = WithRgb(c, change(c & 0xFFFFFF));
      break;
    case TPngColorType::Grey:
    case TPngColorType::GreyAlpha:
      break;
  }
  return out;
}

// Over the hue circle a channel climbs from n1 to n2 below 42, holds n2 below 127, falls back
// below 170 and then stays at n1. One wrap is enough, as callers shift the hue by 85 at most.
int HueToRgb(int n1, int n2, int hue) {
  if (hue < 0) hue += kHlsMax;
  if (hue > kHlsMax) hue -= kHlsMax;
  if (hue < kHlsMax / 6) return n1 + ((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6);
  if (hue < kHlsMax / 2) return n2;
  if (hue < kHlsMax * 2 / 3) return n1 + ((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6);
  return n1;
}

TPngImage ShiftLuminance(const TPngImage& image, int delta) {
  return MapColours(image, [delta](uint32_t rgb) {
    THls hls = RgbToHls(rgb);
    hls.l = std::clamp(hls.l + delta, 0, kHlsMax);
    return HlsToRgb(hls);
  });
}

}  // namespace

THls RgbToHls(uint32_t rgb) {
  const int r = int(Red(rgb)), g = int(Green(rgb)), b = int(Blue(rgb));
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  THls out{};
  out.l = ((mx + mn) * kHlsMax + kRgbMax) / (2 * kRgbMax);
  if (mx == mn) {
    out.s = 0;
    out.h = kUndefinedHue;
    return out;
  }
  const int span = mx - mn;
  // Neither divisor can be 0, because mx is greater than mn here.
  if (out.l <= kHlsMax / 2)
    out.s = (span * kHlsMax + (mx + mn) / 2) / (mx + mn);
  else
    out.s = (span * kHlsMax + (2 * kRgbMax - mx - mn) / 2) / (2 * kRgbMax - mx - mn);
  // The distance of each channel from the largest, scaled to 0..42. For (255, 0, 128) rd, gd and
  // bd are 0, 42 and 21, so the hue is 21 - 42 = -21 and wraps to 234.
  const int rd = ((mx - r) * (kHlsMax / 6) + span / 2) / span;
  const int gd = ((mx - g) * (kHlsMax / 6) + span / 2) / span;
  const int bd = ((mx - b) * (kHlsMax / 6) + span / 2) / span;
  if (r == mx)
    out.h = bd - gd;
  else if (g == mx)
    out.h = kHlsMax / 3 + rd - bd;
  else
    out.h = kHlsMax * 2 / 3 + gd - rd;
  if (out.h < 0) out.h += kHlsMax;
  if (out.h > kHlsMax) out.h -= kHlsMax;
  return out;
}

// Integer rounding makes the round trip inexact: pure red becomes h 0, l 128, s 255 and returns as
// (255, 1, 1).
uint32_t HlsToRgb(THls hls) {
  int r, g, b;
  if (hls.s == 0) {
    r = g = b = hls.l * kRgbMax / kHlsMax;
  } else {
    const int m2 = hls.l <= kHlsMax / 2 ? (hls.l * (kHlsMax + hls.s) + kHlsMax / 2) / kHlsMax
                                       : hls.l + hls.s - (hls.l * hls.s + kHlsMax / 2) / kHlsMax;
    const int m1 = 2 * hls.l - m2;
    r = (HueToRgb(m1, m2, hls.h + kHlsMax / 3) * kRgbMax + kHlsMax / 2) / kHlsMax;
    g = (HueToRgb(m1, m2, hls.h) * kRgbMax + kHlsMax / 2) / kHlsMax;
    b = (HueToRgb(m1, m2, hls.h - kHlsMax / 3) * kRgbMax + kHlsMax / 2) / kHlsMax;
  }
  auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

TPngImage PngBlended(const TPngImage& image, int amount) {
  TPngImage out = image;
  // Without an alpha channel first give it one; palette and grey images become RGB for it.
  if (image.colorType == TPngColorType::Palette) {
    out.pixels = PngToBitmap(image).pixels;
    out.palette.clear();
    out.indices.clear();
    out.colorType = TPngColorType::Rgba;
  } else if (image.colorType == TPngColorType::Grey || image.colorType == TPngColorType::Rgb) {
    out.colorType = TPngColorType::Rgba;
  }
  // The transparent colour's pixels already carry alpha 0, which the blend keeps.
  out.transparentColor = false;
  out.hasAlpha = true;
  const double factor = (amount + 1) / 256.0;
  for (uint32_t& c : out.pixels) {
    // Amount 127 gives a factor of 0.5, so 255 becomes 128; amount 255 leaves alpha unchanged.
    const uint32_t a = uint32_t(std::lround(Alpha(c) * factor));
    c = (std::min<uint32_t>(a, 255) << 24) | (c & 0xFFFFFF);
  }
  return out;
}

TPngImage PngGreyed(const TPngImage& image, int amount) {
  // The two weights add up to 1. At amount 127 both are 0.5: (200, 100, 0) has grey 119, whose
  // part rounds to 60, giving (160, 110, 60).
  const double keep = (255 - amount) / 256.0, toGrey = (amount + 1) / 256.0;
  return MapColours(image, [=](uint32_t rgb) {
    const long grey = std::lround(0.3 * Red(rgb) + 0.59 * Green(rgb) + 0.11 * Blue(rgb));
    const long greyPart = std::lround(grey * toGrey);
    auto channel = [&](uint32_t c) {
      // Both parts are rounded separately, so white at amount 127 gives 128 + 128 = 256 and needs
      // the cap.
      return uint32_t(std::min<long>(255, std::lround(c * keep) + greyPart));
    };
    return (channel(Red(rgb)) << 16) | (channel(Green(rgb)) << 8) | channel(Blue(rgb));
  });
}

TPngImage PngDarker(const TPngImage& image, int amount) { return ShiftLuminance(image, -amount); }
TPngImage PngLighter(const TPngImage& image, int amount) { return ShiftLuminance(image, amount); }

TBitmap32 RenderPng(const TPngImage& image, TPngDrawOptions options) {
  if (!options.greyed && !options.blended) return PngToBitmap(image);
  // Greying comes first, while a palette image still has its palette; PngBlended turns it into
  // pixels.
  TPngImage work = options.greyed ? PngGreyed(image, kPngGreyDisabled) : image;
  if (options.blended) work = PngBlended(work, kPngBlendDisabled);
  return PngToBitmap(work);
}

}  // namespace ui

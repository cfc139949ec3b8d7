/*
 * Checks the pixel arithmetic for blended, greyed, darker and lighter PNG images, using one-row
 * images built in memory. Row fills the pixels directly, while PaletteRow fills a palette and
 * indices, since the two kinds take different paths through the effects. The expected numbers pin
 * down the rounding. The last test starts from fixture files and checks that decoding keeps the
 * colour type and that transparent pixels survive RenderPng.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/PngDrawing.h"
#include "picture_fixtures.h"

namespace ui {
namespace {

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// hasAlpha follows the colour type alone, so a test that wants an RGB image with a transparent
// colour must set the flags itself. The width is read before the pixels are moved away.
TPngImage Row(TPngColorType type, std::vector<uint32_t> pixels) {
  TPngImage p;
  p.colorType = type;
  p.width = int(pixels.size());
  p.height = 1;
  p.hasAlpha = type == TPngColorType::Rgba || type == TPngColorType::GreyAlpha;
  p.pixels = std::move(pixels);
  return p;
}

// The pixels stay empty: the picture is held in the indices and palette alone. hasAlpha keeps its
// default even if a palette entry is translucent.
TPngImage PaletteRow(std::vector<uint32_t> palette, std::vector<uint8_t> indices) {
  TPngImage p;
  p.colorType = TPngColorType::Palette;
  p.width = int(indices.size());
  p.height = 1;
  p.palette = std::move(palette);
  p.indices = std::move(indices);
  return p;
}

TEST(PngDrawing, BlendScalesEveryAlpha) {
  struct Case {
    int amount;
    std::vector<uint32_t> alphas, expected;
  } cases[] = {
      // round(alpha / 256 * (amount + 1)), halves rounded up
      {127, {0, 1, 127, 128, 255}, {0, 1, 64, 64, 128}},
      {255, {0, 1, 127, 128, 255}, {0, 1, 127, 128, 255}},
      {0, {0, 1, 127, 128, 255}, {0, 0, 0, 1, 1}},
      {63, {255, 100, 3}, {64, 25, 1}},
  };
  // With amount 127, alpha 127 gives 63.5 and so 64, and 255 gives 127.5 and so 128. Amount 255
  // changes nothing, while 0 still leaves 1 for an alpha of 128 or more. The colour is the same
  // throughout, to show that only alpha moves.
  for (const Case& c : cases) {
    std::vector<uint32_t> px;
    for (uint32_t a : c.alphas) px.push_back(Argb(a, 10, 20, 30));
    TPngImage out = PngBlended(Row(TPngColorType::Rgba, px), c.amount);
    ASSERT_EQ(out.pixels.size(), c.expected.size());
    for (size_t i = 0; i < px.size(); ++i)
      EXPECT_EQ(out.pixels[i], Argb(c.expected[i], 10, 20, 30)) << c.amount << " #" << i;
  }
}

TEST(PngDrawing, BlendGivesImagesWithoutAlphaAChannel) {
  // RGB with a transparent colour: that pixel stays fully transparent, the rest half.
  TPngImage rgb = Row(TPngColorType::Rgb, {Argb(0, 255, 0, 0), Argb(255, 0, 255, 0)});
  // Both flags are set by hand, as Row leaves them off for RGB. In the result the alpha channel
  // does the work, so transparentColor is cleared.
  rgb.transparentColor = rgb.hasAlpha = true;
  TPngImage out = PngBlended(rgb, kPngBlendDisabled);
  EXPECT_EQ(out.colorType, TPngColorType::Rgba);
  EXPECT_FALSE(out.transparentColor);
  EXPECT_EQ(out.pixels, (std::vector<uint32_t>{Argb(0, 255, 0, 0), Argb(128, 0, 255, 0)}));

  // A palette image becomes RGB with alpha, its palette alpha blended too.
  TPngImage pal = PaletteRow({Argb(255, 0x11, 0x22, 0x33), Argb(128, 0x44, 0x55, 0x66)}, {1, 0, 1});
  // The indices 1, 0, 1 are resolved to pixels, and each entry's alpha is scaled: 128 to 64 and
  // 255 to 128.
  out = PngBlended(pal, kPngBlendDisabled);
  EXPECT_EQ(out.colorType, TPngColorType::Rgba);
  EXPECT_TRUE(out.palette.empty());
  EXPECT_EQ(out.pixels, (std::vector<uint32_t>{Argb(64, 0x44, 0x55, 0x66), Argb(128, 0x11, 0x22, 0x33),
                                               Argb(64, 0x44, 0x55, 0x66)}));
  EXPECT_EQ(pal.indices.size(), 3u);  // the source is untouched

  // A grey image likewise.
  out = PngBlended(Row(TPngColorType::Grey, {Argb(255, 90, 90, 90)}), kPngBlendDisabled);
  EXPECT_EQ(out.colorType, TPngColorType::Rgba);
  EXPECT_EQ(out.pixels[0], Argb(128, 90, 90, 90));
}

TEST(PngDrawing, GreyMovesChannelsTowardsTheGrey) {
  // (200, 100, 40): grey = round(60 + 59 + 4.4) = 123.
  struct Case {
    // The two parts are rounded before they are added. With amount 0, red is 199.2 and 0.48, so
    // 199 and 0; rounding the sum would give 200. With 127 it is 100 and 62, so 162.
    int amount;
    uint32_t expected;
  } cases[] = {
      {255, Argb(77, 123, 123, 123)},  // pure grey
      {0, Argb(77, 199, 100, 40)},     // round(c * 255 / 256) + round(123 / 256)
      {127, Argb(77, 162, 112, 82)},   // round(c / 2) + round(61.5)
  };
  for (const Case& c : cases) {
    TPngImage out = PngGreyed(Row(TPngColorType::Rgba, {Argb(77, 200, 100, 40)}), c.amount);
    EXPECT_EQ(out.pixels[0], c.expected) << c.amount;
  }
  // Palette entries change, the indices do not; grey images stay.
  TPngImage pal = PngGreyed(PaletteRow({Argb(9, 200, 100, 40), Argb(255, 0, 0, 255)}, {0, 1}), 255);
  // Each entry keeps its alpha. Pure blue gives 0.11 * 255, about 28.
  EXPECT_EQ(pal.palette, (std::vector<uint32_t>{Argb(9, 123, 123, 123), Argb(255, 28, 28, 28)}));
  EXPECT_EQ(pal.indices, (std::vector<uint8_t>{0, 1}));
  TPngImage grey = Row(TPngColorType::GreyAlpha, {Argb(40, 77, 77, 77)});
  EXPECT_EQ(PngGreyed(grey, 255).pixels, grey.pixels);
}

TEST(PngDrawing, DarkerAndLighterShiftTheLuminance) {
  // The amount is added to or taken from the luminance, on a scale of 0 to 255. For full red at
  // 148, green and blue rise to 2 * 148 - 255 = 41, or 0x29. At 108, red falls to 2 * 108 = 216,
  // or 0xD8.
  struct Case {
    uint32_t rgb;
    bool lighter;
    int amount;
    uint32_t expected;
  } cases[] = {
      {0x646464, false, 20, 0x505050},  // grey 100 -> 80
      {0x646464, true, 20, 0x787878},   // grey 100 -> 120
      {0x0A0A0A, false, 20, 0x000000},  // floor 0
      {0xFAFAFA, true, 20, 0xFFFFFF},   // ceiling 255
      {0xFF0000, true, 20, 0xFF2929},   // red: luminance 128 -> 148
      {0xFF0000, false, 20, 0xD80000},  // red: luminance 128 -> 108
  };
  for (const Case& c : cases) {
    TPngImage in = Row(TPngColorType::Rgb, {0xFF000000u | c.rgb});
    TPngImage out = c.lighter ? PngLighter(in, c.amount) : PngDarker(in, c.amount);
    EXPECT_EQ(out.pixels[0], 0xFF000000u | c.expected) << std::hex << c.rgb << " " << c.lighter;
  }
  // For a palette image the entry itself changes, and its alpha of 50 stays.
  TPngImage pal = PngDarker(PaletteRow({Argb(50, 100, 100, 100)}, {0, 0}), 20);
  EXPECT_EQ(pal.palette[0], Argb(50, 80, 80, 80));
  // Red lies halfway, at 127.5, which rounds up to 128.
  EXPECT_EQ(RgbToHls(0xFF0000).l, 128);
  EXPECT_EQ(RgbToHls(0x808080).s, 0);
}

TEST(PngDrawing, RenderGreyedAndBlendedIsTheDisabledLook) {
  TPngImage img = Row(TPngColorType::Rgba, {Argb(255, 200, 100, 40), Argb(0, 1, 2, 3)});
  EXPECT_EQ(RenderPng(img, {}).pixels, img.pixels);
  TBitmap32 both = RenderPng(img, {.blended = true, .greyed = true});
  // The options stand for full grey and half alpha: 255 becomes 128. The invisible pixel is greyed
  // as well, 1, 2, 3 giving about 1.8 and so 2, but its alpha stays 0.
  EXPECT_EQ(both.pixels, (std::vector<uint32_t>{Argb(128, 123, 123, 123), Argb(0, 2, 2, 2)}));
  EXPECT_TRUE(both.hasAlpha);
}

TEST(PngDrawing, DecodedImagesKeepTheirColourModel) {
  struct Case {
    const char* file;
    TPngColorType type;
    bool transparentColor;
    // Positions count along the rows, so in a picture 7 wide (1, 1) is 7 + 1 = 8. They are used
    // only where transparentColor is true.
    size_t transparentAt, opaqueAt;  // pixels of and not of the transparent colour
  } cases[] = {
      {"pal4.png", TPngColorType::Palette, false, 0, 0},
      {"pal2_interlaced.png", TPngColorType::Palette, false, 0, 0},
      {"grey8_trns.png", TPngColorType::Grey, true, 0, 1},   // (0,0) is the transparent grey
      {"rgb8_trns.png", TPngColorType::Rgb, true, 8, 0},     // (1,1) is the transparent colour
      {"greya8.png", TPngColorType::GreyAlpha, false, 0, 0},
      {"rgba8.png", TPngColorType::Rgba, false, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = ReadFixture(c.file);
    TPngImage img = DecodePngImage(data.data(), data.size());
    EXPECT_EQ(img.colorType, c.type) << c.file;
    EXPECT_EQ(img.transparentColor, c.transparentColor) << c.file;
    // Decoding through the colour model and then converting must give the same pixels as decoding
    // straight to a bitmap.
    EXPECT_EQ(PngToBitmap(img).pixels, DecodePng(data.data(), data.size()).pixels) << c.file;
    if (c.transparentColor) {
      // The transparent colour's pixel stays transparent through the disabled look.
      ASSERT_EQ(img.pixels[c.transparentAt] >> 24, 0u) << c.file;
      TBitmap32 out = RenderPng(img, {.blended = true, .greyed = true});
      EXPECT_EQ(out.pixels[c.transparentAt] >> 24, 0u) << c.file;
      EXPECT_EQ(out.pixels[c.opaqueAt] >> 24, 128u) << c.file;
    }
  }
}

}  // namespace
}  // namespace ui

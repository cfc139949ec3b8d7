/*
 * Runs picture files through DecodeImage and compares the pixels with values worked out by
 * formula, so no reference pictures are needed. The formulas repeat the pattern behind the
 * fixtures, while the run-length cases bring their own rows of colour indices. Damaged, shortened
 * and oversized input must end in EPictureError. The last test wraps whole files with a class name
 * and reads them through DecodePictureData.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "ui/Pictures.h"
#include "rle_bitmaps.h"
#include "picture_fixtures.h"

namespace ui {
namespace {

// The pattern of tools/picture_fixtures.py.
struct Rgba {
  uint32_t r, g, b, a;
};
// The mask wraps values into one byte: (1, 1) gives 47, 53, 103, 80, and at (6, 4) red is 268,
// which becomes 12.
Rgba Pattern(int x, int y) {
  return {uint32_t(x * 40 + y * 7) & 255, uint32_t(y * 50 + 3) & 255,
          uint32_t(x * y * 13 + 90) & 255, uint32_t(x * 60 + y * 20) & 255};
}
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Below 8 bits the red value is cut to d bits, rounding down, and spread back over 0 to 255. At
// (5, 0) with d = 2, 200 becomes level 2 of 3 and then 170. For 16 bits the result must equal the
// 8-bit grey.
uint32_t Grey(int d, int x, int y) {
  uint32_t r = Pattern(x, y).r;
  if (d >= 8) return Argb(255, r, r, r);
  uint32_t top = (1u << d) - 1, v = r * top / 255, g = v * 255 / top;
  return Argb(255, g, g, g);
}

// The index grows by 1 along a row and by 3 per row, modulo the palette size. At depth 2, pixel
// (2, 0) uses entry 2: alpha 100, colour 74, 142, 226.
uint32_t Palette(int depth, int x, int y) {
  uint32_t n = 1u << depth, i = uint32_t(x + y * 3) % n;
  // Only the first three entries, or both at depth 1, have their own alpha: 0, 50 and 100. Later
  // entries are opaque, as PNG lets the alpha list be shorter than the palette.
  uint32_t a = i < std::min(n, 3u) ? (i * 50) & 255 : 255;
  return Argb(a, (i * 37) & 255, (i * 71) & 255, (i * 113) & 255);
}

// The index runs as in Palette, but the colours are opaque and use other factors. Entry 4 has red
// 260, which wraps to 4.
uint32_t BmpIndexed(int bits, int x, int y) {
  uint32_t i = uint32_t(x + y * 3) % (1u << bits);
  return Argb(255, (i * 65) & 255, (i * 33) & 255, (i * 17) & 255);
}

TEST(Pictures, DecodeToTheExpectedPixels) {
  using Fn = std::function<uint32_t(int, int)>;
  // Formats without alpha must come out opaque, so the pattern's own alpha is dropped here.
  auto rgb = [](int x, int y) { auto p = Pattern(x, y); return Argb(255, p.r, p.g, p.b); };
  auto rgba = [](int x, int y) { auto p = Pattern(x, y); return Argb(p.a, p.r, p.g, p.b); };
  struct Case {
    const char* file;
    int w, h;
    Fn want;
  } cases[] = {
      {"grey1.png", 7, 5, [](int x, int y) { return Grey(1, x, y); }},
      {"grey2.png", 7, 5, [](int x, int y) { return Grey(2, x, y); }},
      {"grey4.png", 7, 5, [](int x, int y) { return Grey(4, x, y); }},
      {"grey8.png", 7, 5, [](int x, int y) { return Grey(8, x, y); }},
      {"grey16.png", 7, 5, [](int x, int y) { return Grey(16, x, y); }},
      {"grey8_trns.png", 7, 5,
       [](int x, int y) {
         uint32_t g = Grey(8, x, y);
         // The transparent grey is that of pixel (0, 0). It is matched by value, since other
         // pixels may share it, and loses only its alpha, not its colour.
         return Pattern(x, y).r == Pattern(0, 0).r ? g & 0xFFFFFF : g;
       }},
      {"rgb8.png", 7, 5, rgb},
      {"rgb16.png", 7, 5, rgb},
      {"rgb8_trns.png", 7, 5,
       [&](int x, int y) {
         // The transparent colour is that of pixel (1, 1), and all three channels must match.
         auto p = Pattern(x, y), q = Pattern(1, 1);
         uint32_t v = rgb(x, y);
         return (p.r == q.r && p.g == q.g && p.b == q.b) ? v & 0xFFFFFF : v;
       }},
      {"greya8.png", 7, 5, [](int x, int y) { auto p = Pattern(x, y); return Argb(p.a, p.r, p.r, p.r); }},
      {"rgba8.png", 7, 5, rgba},
      {"rgba16.png", 7, 5, rgba},
      {"pal1.png", 7, 5, [](int x, int y) { return Palette(1, x, y); }},
      {"pal2.png", 7, 5, [](int x, int y) { return Palette(2, x, y); }},
      {"pal4.png", 7, 5, [](int x, int y) { return Palette(4, x, y); }},
      {"pal8.png", 7, 5, [](int x, int y) { return Palette(8, x, y); }},
      {"rgba8_interlaced.png", 11, 10, rgba},
      {"pal2_interlaced.png", 9, 9,
       [](int x, int y) {
         // This fixture has four opaque colours of its own instead of those from Palette.
         static const uint32_t pal[4] = {0xFF000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
         return pal[(x + y * 3) % 4];
       }},
      {"bits1.bmp", 7, 5, [](int x, int y) { return BmpIndexed(1, x, y); }},
      {"bits4.bmp", 7, 5, [](int x, int y) { return BmpIndexed(4, x, y); }},
      {"bits8.bmp", 7, 5, [](int x, int y) { return BmpIndexed(8, x, y); }},
      {"bits24.bmp", 7, 5, rgb},
      {"bits32_topdown.bmp", 7, 5, rgba},
      {"icon.ico", 7, 5, rgba},  // the larger of its two images, a PNG
      {"icon_dib.ico", 4, 3, rgba},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> data = ReadFixture(c.file);
    TBitmap32 b;
    // A refused file is noted and the loop goes on, so one failure doesn't hide the rest. A wrong
    // size ends the test instead, because the pixel loop would then read outside the picture.
    try {
      b = DecodeImage(data.data(), data.size());
    } catch (const EPictureError& e) {
      ADD_FAILURE() << c.file << ": " << e.what();
      continue;
    }
    ASSERT_EQ(b.width, c.w) << c.file;
    ASSERT_EQ(b.height, c.h) << c.file;
    // The counter rises only on a mismatch, and at most three are printed for a file.
    int bad = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        if (b.At(x, y) != c.want(x, y) && bad++ < 3)
          ADD_FAILURE() << c.file << " at " << x << "," << y << std::hex << ": " << b.At(x, y)
                        << " want " << c.want(x, y);
  }
}

TEST(Pictures, DamagedFilesFailCleanly) {
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {{"bad_crc.png", "CRC"}, {"truncated.png", "truncated"}};
  for (const auto& c : cases) {
    std::vector<uint8_t> data = ReadFixture(c.file);
    // The exception is caught by hand because its message is checked too: it must contain the
    // given word.
    try {
      DecodeImage(data.data(), data.size());
      ADD_FAILURE() << c.file;
    } catch (const EPictureError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // Cut at every length: never a crash, always a clean error.
  for (const char* name : {"rgba8_interlaced.png", "bits8.bmp", "icon.ico"}) {
    std::vector<uint8_t> data = ReadFixture(name);
    // The steps start with empty input and go up by 3. Writing n + 1 avoids an underflow on an
    // empty file, and at least two bytes are always missing.
    for (size_t n = 0; n + 1 < data.size(); n += 3)
      EXPECT_THROW(DecodeImage(data.data(), n), EPictureError) << name << " cut at " << n;
  }
  // A header that asks for a huge picture is refused before anything is allocated.
  std::vector<uint8_t> bmp = ReadFixture("bits24.bmp");
  // Bytes 18 to 21 hold the width, lowest byte first, so it becomes 0x00FFFFFF, or 16777215
  // pixels.
  bmp[18] = bmp[19] = bmp[20] = 0xFF;
  bmp[21] = 0x00;
  EXPECT_THROW(DecodeImage(bmp.data(), bmp.size()), EPictureError);
}

TEST(Pictures, RunLengthEncodedBitmaps) {
  for (const RleCase& c : RleCases()) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = RleBmp(c.w, c.h, c.bits, c.compression, c.rle);
    TBitmap32 b;
    try {
      b = DecodeImage(file.data(), file.size());
    } catch (const EPictureError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    ASSERT_EQ(b.width, c.w);
    ASSERT_EQ(b.height, c.h);
    EXPECT_FALSE(b.hasAlpha);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        EXPECT_EQ(b.At(x, y), RleColor(c.rows[y][x])) << x << "," << y;
  }

  // In these streams 2, 1 is a run of two pixels of colour 1, and 0, 1 ends the bitmap. The first
  // three are sound as data, so it must be the header that is refused. The fourth has a table of 4
  // colours but asks for number 5. In the last two, 0, 4 promises four pixels and brings two, and
  // 0, 2 needs two offsets and brings one.
  struct Bad {
    const char* what;
    std::vector<uint8_t> file;
  } bad[] = {
      {"RLE8 needs 8 bits", RleBmp(2, 1, 4, kRle8, {2, 1, 0, 1})},
      {"RLE4 needs 4 bits", RleBmp(2, 1, 8, kRle4, {2, 1, 0, 1})},
      {"top-down RLE", RleBmp(2, -1, 8, kRle8, {2, 1, 0, 1})},
      {"colour beyond the table", RleBmp(2, 1, 8, kRle8, {2, 5, 0, 1}, 4)},
      {"data ends before the picture does", RleBmp(2, 2, 8, kRle8, {2, 1, 0, 0, 1})},
      {"absolute run cut short", RleBmp(4, 1, 8, kRle8, {0, 4, 1, 2})},
      {"delta cut short", RleBmp(4, 1, 8, kRle8, {0, 2, 1})},
  };
  for (const Bad& c : bad) EXPECT_THROW(DecodeImage(c.file.data(), c.file.size()), EPictureError) << c.what;
}

TEST(Pictures, PictureDataOfFormStreams) {
  std::vector<uint8_t> png = ReadFixture("rgba8.png");
  std::vector<uint8_t> bmp = ReadFixture("bits24.bmp");
  // Builds the stored form: a length byte, the class name, a 32-bit size with the lowest byte
  // first if wanted, then the file. The length byte limits the name to 255 characters.
  auto blob = [](const std::string& cls, const std::vector<uint8_t>& body, bool sized) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(cls.size()));
    for (char ch : cls) out.push_back(static_cast<uint8_t>(ch));
    if (sized)
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  // The same PNG comes with and without a size, so the decoder has to tell the two layouts apart.
  struct Case {
    std::vector<uint8_t> data;
    const char* cls;
    int w;
  } cases[] = {
      {blob("TPngImage", png, false), "TPngImage", 7},
      {blob("TPngImage", png, true), "TPngImage", 7},
      {blob("TBitmap", bmp, true), "TBitmap", 7},
      {blob("TPNGObject", png, false), "TPNGObject", 7},
  };
  for (const auto& c : cases) {
    std::string cls;
    TBitmap32 b = DecodePictureData(c.data.data(), c.data.size(), &cls);
    EXPECT_EQ(cls, c.cls);
    EXPECT_EQ(b.width, c.w);
  }
  // A name length of 0 with nothing after it names no class.
  std::vector<uint8_t> noClass{0};
  EXPECT_THROW(DecodePictureData(noClass.data(), noClass.size()), EPictureError);
}

}  // namespace
}  // namespace ui

// Run-length encoded bitmaps for the decoder tests: a .bmp file around hand-written RLE data,
// and cases with the colour indexes each must decode to.
#pragma once

#include <cstdint>
#include <vector>

namespace ui {

constexpr uint32_t kRle8 = 1, kRle4 = 2;

// Colour i of the table is (16 i, 255 - 16 i, i) in 0xAARRGGBB; the table has `colors` entries.
inline uint32_t RleColor(int i) {
  return 0xFF000000u | ((16u * i) & 255) << 16 | ((255u - 16 * i) & 255) << 8 | (i & 255);
}

inline std::vector<uint8_t> RleBmp(int w, int h, int bits, uint32_t compression,
                                   const std::vector<uint8_t>& rle, uint32_t colors = 16) {
  auto le = [](std::vector<uint8_t>& v, uint32_t x, int n) {
    for (int i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  std::vector<uint8_t> f = {'B', 'M'};
  uint32_t offset = 14 + 40 + 4 * colors;
  le(f, offset + static_cast<uint32_t>(rle.size()), 4);
  le(f, 0, 4);
  le(f, offset, 4);
  le(f, 40, 4);
  le(f, static_cast<uint32_t>(w), 4);
  le(f, static_cast<uint32_t>(h), 4);
  le(f, 1, 2);
  le(f, static_cast<uint32_t>(bits), 2);
  le(f, compression, 4);
  le(f, static_cast<uint32_t>(rle.size()), 4);
  le(f, 2835, 4);
  le(f, 2835, 4);
  le(f, colors, 4);
  le(f, 0, 4);
  for (uint32_t i = 0; i < colors; ++i) {
    f.push_back(static_cast<uint8_t>(i));             // blue
    f.push_back(static_cast<uint8_t>(255 - 16 * i));  // green
    f.push_back(static_cast<uint8_t>(16 * i));        // red
    f.push_back(0);
  }
  f.insert(f.end(), rle.begin(), rle.end());
  return f;
}

// Pixels the data skips (delta, end of line, end of bitmap) take colour 0.
struct RleCase {
  const char* what;
  int w, h, bits;
  uint32_t compression;
  std::vector<uint8_t> rle;
  std::vector<std::vector<int>> rows;  // colour indexes, top row first
};

inline const std::vector<RleCase>& RleCases() {
  static const std::vector<RleCase> cases = {
    {"RLE8 runs, absolute run with padding, delta, end of bitmap", 5, 3, 8, kRle8,
     {3, 1, 2, 2, 0, 0,                 // bottom row: 1 1 1, 2 2
      0, 3, 5, 6, 7, 0, 2, 8, 0, 0,     // absolute 5 6 7 (padded to a word), then 8 8
      0, 2, 1, 0, 2, 3, 0, 1},          // delta one right, 3 3, end
     {{0, 3, 3, 0, 0}, {5, 6, 7, 8, 8}, {1, 1, 1, 2, 2}}},
    {"RLE8 delta to a later row", 4, 3, 8, kRle8,
     {1, 4, 0, 2, 2, 1, 1, 9, 0, 1},
     {{0, 0, 0, 0}, {0, 0, 0, 9}, {4, 0, 0, 0}}},
    {"RLE8 run past the row end is cut; no end marker after the last line", 3, 2, 8, kRle8,
     {5, 2, 0, 0, 1, 7, 0, 0},
     {{7, 0, 0}, {2, 2, 2}}},
    {"RLE4 runs alternate the two nibbles", 5, 2, 4, kRle4,
     {5, 0x12, 0, 0,                    // bottom row: 1 2 1 2 1
      0, 3, 0x34, 0x50, 2, 0x67, 0, 1},  // absolute 3 4 5, then 6 7
     {{3, 4, 5, 6, 7}, {1, 2, 1, 2, 1}}},
    {"RLE4 absolute run of odd length padded to a word", 6, 1, 4, kRle4,
     {0, 5, 0xAB, 0xCD, 0xE0, 0, 1, 0xFF, 0, 1},
     {{10, 11, 12, 13, 14, 15}}},
  };
  return cases;
}

}  // namespace ui

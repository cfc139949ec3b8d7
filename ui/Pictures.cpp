/*
 * Turns picture bytes in memory into top-down ARGB bitmaps and throws EPictureError for input it
 * refuses. Control narrows step by step: DecodePictureData takes off the class name,
 * DecodeGraphicData an optional size prefix, and DecodeImage picks a decoder by signature. PNG
 * goes through DecodePngImage, which gathers the chunks into a PngState, inflates the pixel data,
 * undoes the row filters and lets PutRow place the pixels. BMP and ICO share DecodeDib, though an
 * icon entry may instead lead to DecodePng. Nothing is kept between calls.
 */
#include "ui/Pictures.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace ui {

namespace {

// These readers do no bounds check, so a caller must first know that the bytes are there. The
// casts come before the shifts because a byte would otherwise be promoted to int, where a top byte
// of 128 or more reaches the sign bit.
uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t Le32(const uint8_t* p) {
  return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint32_t Le16(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8); }

// Both limits apply: 70000 x 1 fails on its side length, 8192 x 8192 is exactly the pixel limit
// and passes, and 8192 x 8193 fails on the product.
void CheckSize(uint64_t w, uint64_t h) {
  if (w == 0 || h == 0) throw EPictureError("Picture has no pixels");
  if (w > 65535 || h > 65535 || w * h > kMaxPicturePixels)
    throw EPictureError("Picture is too large");
}

TBitmap32 NewBitmap(uint64_t w, uint64_t h) {
  CheckSize(w, h);
  TBitmap32 b;
  b.width = static_cast<int>(w);
  b.height = static_cast<int>(h);
  b.pixels.assign(static_cast<size_t>(w * h), 0);
  return b;
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// ---- PNG

struct PngHeader {
  uint32_t width, height;
  int depth, colorType, interlace;
  int channels;
};

// Picks the neighbour (a left, b above, c above left) nearest to a + b - c; ties go to a, then b.
// With a = 50, b = 60, c = 55 the estimate is 55, so c wins.
uint8_t Paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

// Works in place, top to bottom and left to right, because a, b and c must be bytes already
// restored. Each row takes rowBytes + 1 bytes, the filter type first. Sums wrap modulo 256 through
// the cast.
void Unfilter(uint8_t* rows, size_t rowBytes, size_t height, size_t bpp) {
  // The first row has no row above it, so a row of zeros stands in for one.
  std::vector<uint8_t> zero(rowBytes, 0);
  const uint8_t* prev = zero.data();
  for (size_t y = 0; y < height; ++y) {
    uint8_t* line = rows + y * (rowBytes + 1);
    uint8_t f = line[0];
    uint8_t* cur = line + 1;
    for (size_t i = 0; i < rowBytes; ++i) {
      int a = i >= bpp ? cur[i - bpp] : 0;
      int b = prev[i];
      int c = i >= bpp ? prev[i - bpp] : 0;
      switch (f) {
        case 0: break;
        case 1: cur[i] = static_cast<uint8_t>(cur[i] + a); break;
        case 2: cur[i] = static_cast<uint8_t>(cur[i] + b); break;
        case 3: cur[i] = static_cast<uint8_t>(cur[i] + ((a + b) >> 1)); break;
        case 4: cur[i] = static_cast<uint8_t>(cur[i] + Paeth(a, b, c)); break;
        default: throw EPictureError("PNG: invalid filter type");
      }
    }
    prev = cur;
  }
}

struct PngState {
  PngHeader h{};
  std::vector<uint32_t> palette;  // ARGB
  bool hasTrns = false;
  // Kept at the file's own sample depth, not scaled to 8 bits, since PutRow compares them with raw
  // samples.
  uint32_t trnsGrey = 0, trnsR = 0, trnsG = 0, trnsB = 0;
};

uint32_t Sample(const uint8_t* row, size_t x, int depth, int index) {
  // index-th sample of pixel x for depth < 8 (one channel) or depth 8/16.
  if (depth < 8) {
    size_t bit = x * static_cast<size_t>(depth);
    // The leftmost pixel sits in the highest bits. At depth 2, pixel 5 starts at bit 10, so byte 1
    // is shifted right by 8 - 2 - 2 = 4 and masked with 3.
    return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
  }
  (void)index;
  return 0;
}

// Pixels of one row into the image: palette indices stay indices; other pixels become ARGB,
// where alpha 0 marks the single transparent colour of a grey or RGB image.
void PutRow(const PngState& st, const uint8_t* row, size_t count, TPngImage& out, size_t y,
            size_t x0, size_t dx) {
  const PngHeader& h = st.h;
  const int d = h.depth;
  auto s16 = [&](size_t i) -> uint32_t {
    return d == 16 ? (uint32_t(row[2 * i]) << 8) | row[2 * i + 1] : row[i];
  };
  auto to8 = [&](uint32_t v) -> uint32_t { return d == 16 ? v >> 8 : v; };
  for (size_t k = 0; k < count; ++k) {
    // An interlaced pass fills only every dx-th column from x0; a plain image has x0 = 0 and dx =
    // 1.
    const size_t at = y * static_cast<size_t>(out.width) + x0 + k * dx;
    uint32_t px;
    switch (h.colorType) {
      case 0: {  // grey
        uint32_t v = d < 8 ? Sample(row, k, d, 0) : s16(k);
        // Stretches the sample range to 0..255: at depth 2 the largest sample is 3, so 2 becomes 2
        // * 255 / 3 = 170.
        uint32_t g = d < 8 ? v * 255 / ((1u << d) - 1) : to8(v);
        uint32_t a = (st.hasTrns && v == st.trnsGrey) ? 0 : 255;
        px = Argb(a, g, g, g);
        break;
      }
      case 2: {  // RGB
        uint32_t r = s16(3 * k), g = s16(3 * k + 1), b = s16(3 * k + 2);
        // The comparison uses full 16-bit samples where the file has them. After to8, colours that
        // differ only in their low bytes would wrongly match as well.
        uint32_t a = (st.hasTrns && r == st.trnsR && g == st.trnsG && b == st.trnsB) ? 0 : 255;
        px = Argb(a, to8(r), to8(g), to8(b));
        break;
      }
      case 3: {  // palette
        uint32_t i = d < 8 ? Sample(row, k, d, 0) : row[k];
        // This check lets PngToBitmap look up the palette later without one of its own.
        if (i >= st.palette.size()) throw EPictureError("PNG: palette index out of range");
        out.indices[at] = static_cast<uint8_t>(i);
        // Skips the pixel write at the end of the loop, because a palette image has an empty
        // pixels vector.
        continue;
      }
      case 4: {  // grey + alpha
        uint32_t g = to8(s16(2 * k)), a = to8(s16(2 * k + 1));
        px = Argb(a, g, g, g);
        break;
      }
      default: {  // 6: RGBA
        px = Argb(to8(s16(4 * k + 3)), to8(s16(4 * k)), to8(s16(4 * k + 1)), to8(s16(4 * k + 2)));
        break;
      }
    }
    out.pixels[at] = px;
  }
}

// Rounds up to whole bytes: 3 pixels of 4 bits are 12 bits, so (12 + 7) / 8 = 2 bytes. The filter
// byte is not included.
size_t RowBytes(const PngHeader& h, size_t width) {
  return (width * static_cast<size_t>(h.channels) * static_cast<size_t>(h.depth) + 7) / 8;
}

}  // namespace

TBitmap32 DecodePng(const uint8_t* data, size_t size) { return PngToBitmap(DecodePngImage(data, size)); }

TBitmap32 PngToBitmap(const TPngImage& png) {
  TBitmap32 out;
  out.width = png.width;
  out.height = png.height;
  out.hasAlpha = png.hasAlpha;
  if (png.colorType == TPngColorType::Palette) {
    out.pixels.resize(png.indices.size());
    for (size_t i = 0; i < png.indices.size(); ++i) out.pixels[i] = png.palette[png.indices[i]];
  } else {
    out.pixels = png.pixels;
  }
  return out;
}

TPngImage DecodePngImage(const uint8_t* data, size_t size) {
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  if (size < 8 || std::memcmp(data, kSig, 8) != 0) throw EPictureError("Not a PNG image");
  PngState st;
  bool haveHeader = false, ended = false;
  std::vector<uint8_t> idat;
  size_t pos = 8;
  while (!ended) {
    // A chunk has 12 bytes around its body: length, type and CRC, 4 each. As pos stays within
    // size, the subtraction cannot wrap.
    if (size - pos < 12) throw EPictureError("PNG: truncated");
    uint32_t len = Be32(data + pos);
    if (len > size - pos - 12) throw EPictureError("PNG: truncated");
    const uint8_t* type = data + pos + 4;
    const uint8_t* body = data + pos + 8;
    // The CRC covers the type and the body but not the length, hence len + 4 from the type on.
    uint32_t crc = static_cast<uint32_t>(crc32(0, type, len + 4));
    if (crc != Be32(body + len)) throw EPictureError("PNG: CRC error");
    pos += 12 + len;
    std::string t(reinterpret_cast<const char*>(type), 4);
    // The header has to come first because the meaning of tRNS depends on the colour type.
    if (!haveHeader && t != "IHDR") throw EPictureError("PNG: IHDR missing");
    if (t == "IHDR") {
      if (len != 13 || haveHeader) throw EPictureError("PNG: bad IHDR");
      PngHeader& h = st.h;
      h.width = Be32(body);
      h.height = Be32(body + 4);
      h.depth = body[8];
      h.colorType = body[9];
      h.interlace = body[12];
      CheckSize(h.width, h.height);
      // Indexed by colour type. Types 1 and 5 leave ok false and are refused below, so their zeros
      // are not used.
      static const int kCh[7] = {1, 0, 3, 1, 2, 0, 4};
      bool ok = false;
      switch (h.colorType) {
        case 0: ok = h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8 || h.depth == 16; break;
        case 3: ok = h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8; break;
        case 2: case 4: case 6: ok = h.depth == 8 || h.depth == 16; break;
        default: break;
      }
      if (!ok || body[10] != 0 || body[11] != 0 || h.interlace > 1)
        throw EPictureError("PNG: unsupported colour type or bit depth");
      h.channels = kCh[h.colorType];
      haveHeader = true;
    } else if (t == "PLTE") {
      // Three bytes an entry and at most 768 bytes give 1 to 256 entries, so a valid index fits in
      // the uint8_t of TPngImage::indices.
      if (len % 3 || len == 0 || len > 768) throw EPictureError("PNG: bad palette");
      st.palette.clear();
      for (uint32_t i = 0; i < len; i += 3)
        st.palette.push_back(Argb(255, body[i], body[i + 1], body[i + 2]));
    } else if (t == "tRNS") {
      st.hasTrns = true;
      if (st.h.colorType == 3) {
        // The chunk may be shorter than the palette; entries it does not reach keep alpha 255.
        // Values beyond the palette are ignored.
        for (uint32_t i = 0; i < len && i < st.palette.size(); ++i)
          st.palette[i] = (st.palette[i] & 0xFFFFFF) | (uint32_t(body[i]) << 24);
      } else if (st.h.colorType == 0 && len >= 2) {
        st.trnsGrey = (uint32_t(body[0]) << 8) | body[1];
      } else if (st.h.colorType == 2 && len >= 6) {
        st.trnsR = (uint32_t(body[0]) << 8) | body[1];
        st.trnsG = (uint32_t(body[2]) << 8) | body[3];
        st.trnsB = (uint32_t(body[4]) << 8) | body[5];
      } else {
        st.hasTrns = false;
      }
    } else if (t == "IDAT") {
      // The bodies of all IDAT chunks form one zlib stream, which may be split anywhere, so they
      // are joined before inflating.
      idat.insert(idat.end(), body, body + len);
    } else if (t == "IEND") {
      ended = true;
    } else if (!(type[0] & 0x20)) {
      throw EPictureError("PNG: unknown critical chunk " + t);
    }
  }
  const PngHeader& h = st.h;
  if (h.colorType == 3 && st.palette.empty()) throw EPictureError("PNG: palette missing");
  // Sizes of the passes (one pass without interlace).
  struct Pass {
    size_t x0, y0, dx, dy;
  };
  static const Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  static const Pass kPlain[1] = {{0, 0, 1, 1}};
  const Pass* passes = h.interlace ? kAdam7 : kPlain;
  int passCount = h.interlace ? 7 : 1;
  size_t total = 0;
  for (int p = 0; p < passCount; ++p) {
    // Columns of the pass, rounded up: width 5 with x0 = 4 and dx = 8 gives (5 - 4 + 7) / 8 = 1.
    size_t pw = (h.width - passes[p].x0 + passes[p].dx - 1) / passes[p].dx;
    size_t ph = (h.height - passes[p].y0 + passes[p].dy - 1) / passes[p].dy;
    // A pass that starts outside a small image has no rows and not even filter bytes in the
    // stream. The subtractions above wrap in that case, so pw and ph must not be used.
    if (h.width <= passes[p].x0 || h.height <= passes[p].y0) continue;
    total += ph * (RowBytes(h, pw) + 1);
  }
  std::vector<uint8_t> raw(total);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw EPictureError("PNG: inflate failed");
  zs.next_in = idat.data();
  zs.avail_in = static_cast<uInt>(idat.size());
  zs.next_out = raw.data();
  zs.avail_out = static_cast<uInt>(raw.size());
  // The output buffer has exactly the size the header calls for, so a longer stream stops with
  // Z_BUF_ERROR. That is accepted as long as the buffer was filled; a short stream fails on got.
  int rc = inflate(&zs, Z_FINISH);
  size_t got = raw.size() - zs.avail_out;
  inflateEnd(&zs);
  if ((rc != Z_STREAM_END && rc != Z_BUF_ERROR && rc != Z_OK) || got != raw.size())
    throw EPictureError("PNG: image data is damaged or incomplete");
  CheckSize(h.width, h.height);
  TPngImage out;
  out.width = static_cast<int>(h.width);
  out.height = static_cast<int>(h.height);
  static const TPngColorType kType[7] = {TPngColorType::Grey, TPngColorType::Grey,
                                         TPngColorType::Rgb, TPngColorType::Palette,
                                         TPngColorType::GreyAlpha, TPngColorType::Grey,
                                         TPngColorType::Rgba};
  out.colorType = kType[h.colorType];
  out.hasAlpha = h.colorType == 4 || h.colorType == 6 || st.hasTrns;
  out.transparentColor = (h.colorType == 0 || h.colorType == 2) && st.hasTrns;
  const size_t count = static_cast<size_t>(h.width) * h.height;
  if (h.colorType == 3) {
    out.palette = st.palette;
    out.indices.assign(count, 0);
  } else {
    out.pixels.assign(count, 0);
  }
  // The filters work on bytes, so the distance to the pixel on the left is at least 1 even when
  // pixels share a byte; 16-bit RGB gives 3 * 16 / 8 = 6.
  size_t bpp = std::max<size_t>(1, static_cast<size_t>(h.channels * h.depth) / 8);
  size_t off = 0;
  // Must visit the passes in the same order and skip the same ones as the size loop above, or off
  // would no longer point at the start of a pass.
  for (int p = 0; p < passCount; ++p) {
    if (h.width <= passes[p].x0 || h.height <= passes[p].y0) continue;
    size_t pw = (h.width - passes[p].x0 + passes[p].dx - 1) / passes[p].dx;
    size_t ph = (h.height - passes[p].y0 + passes[p].dy - 1) / passes[p].dy;
    size_t rb = RowBytes(h, pw);
    // Every pass is filtered as an image of its own, so its first row does not refer to the pass
    // before it.
    Unfilter(raw.data() + off, rb, ph, bpp);
    for (size_t y = 0; y < ph; ++y)
      PutRow(st, raw.data() + off + y * (rb + 1) + 1, pw, out, passes[p].y0 + y * passes[p].dy,
             passes[p].x0, passes[p].dx);
    off += ph * (rb + 1);
  }
  return out;
}

namespace {

constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;

// Run-length encoded pixels (RLE8: one index per byte; RLE4: two per byte, high nibble first),
// bottom row first, through the colour table into `out`. Pixels the data skips keep colour 0;
// runs past a row's end are cut. The data ends at its end-of-bitmap mark or when the last row is
// done. Only the pixels the data names are touched, so a small file cannot cost a pass per pixel
// beyond the fill.
void DecodeRle(const uint8_t* p, size_t size, const std::vector<uint32_t>& table, bool rle4,
               TBitmap32& out) {
  const size_t w = static_cast<size_t>(out.width), h = static_cast<size_t>(out.height);
  // DecodeDib gives 4 and 8-bit bitmaps at least one colour, so table[0] exists.
  std::fill(out.pixels.begin(), out.pixels.end(), table[0]);
  size_t at = 0, x = 0, y = 0;
  auto need = [&](size_t n) {
    if (n > size - at) throw EPictureError("Bitmap: truncated pixels");
  };
  // Row y counts from the bottom, so with h = 3, y = 0 lands in row 2 of the output. x advances
  // even for a pixel that is cut off.
  auto put = [&](uint8_t i) {
    if (i >= table.size()) throw EPictureError("Bitmap: colour index out of range");
    if (x < w && y < h) out.pixels[(h - 1 - y) * w + x] = table[i];
    ++x;
  };
  while (y < h) {
    need(2);
    uint8_t count = p[at], value = p[at + 1];
    at += 2;
    if (count > 0) {  // a run of one index (RLE4: two alternating)
      // For RLE4 the two nibbles take turns: count 5 with value 0x3A gives 3, 10, 3, 10, 3. A run
      // that reaches the right edge does not go on in the next row; only the marks below change y.
      for (size_t k = 0; k < count && x < w; ++k)
        put(rle4 ? (k % 2 == 0 ? value >> 4 : value & 15) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // move right and up
      need(2);
      // x may now lie past the edge, where put drops pixels until the row ends; y past the top
      // ends the loop.
      x += p[at];
      y += p[at + 1];
      at += 2;
    } else {  // `value` indexes given one by one, padded to a 16-bit boundary
      // RLE4 with 5 indexes needs 3 bytes, padded to 4. The padding must be skipped too, or the
      // next pair would be read from the wrong place.
      size_t bytes = rle4 ? (value + 1u) / 2 : value;
      size_t padded = (bytes + 1) & ~size_t{1};
      need(padded);
      for (size_t k = 0; k < value; ++k) {
        uint8_t b = p[at + (rle4 ? k / 2 : k)];
        put(rle4 ? (k % 2 == 0 ? b >> 4 : b & 15) : b);
      }
      at += padded;
    }
  }
}

// A device-independent bitmap: header, optional colour table, pixels (and, for icons, the AND
// mask below them).
TBitmap32 DecodeDib(const uint8_t* p, size_t size, size_t pixelOffset, bool icon) {
  if (size < 12) throw EPictureError("Bitmap: truncated header");
  uint32_t hsize = Le32(p);
  int64_t w, h;
  uint32_t planes, bits, compression = 0, used = 0;
  // The 12-byte header has 16-bit sizes and 3-byte colour entries, and neither a compression nor a
  // colour count field.
  if (hsize == 12) {
    w = Le16(p + 4);
    h = static_cast<int16_t>(Le16(p + 6));
    planes = Le16(p + 8);
    bits = Le16(p + 10);
  } else {
    if (hsize < 40 || hsize > size) throw EPictureError("Bitmap: bad header");
    w = static_cast<int32_t>(Le32(p + 4));
    h = static_cast<int32_t>(Le32(p + 8));
    planes = Le16(p + 12);
    bits = Le16(p + 14);
    compression = Le32(p + 16);
    used = Le32(p + 32);
  }
  // An icon's header counts both images: a stored height of 64 means 32 rows of picture. This must
  // come before the size check and the offsets below.
  if (icon) h /= 2;  // XOR image and AND mask
  bool topDown = h < 0;
  if (topDown) h = -h;
  if (w <= 0 || planes != 1) throw EPictureError("Bitmap: bad header");
  CheckSize(static_cast<uint64_t>(w), static_cast<uint64_t>(h));
  if (!(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
    throw EPictureError("Bitmap: unsupported bit depth");
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bits == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  const bool rle = !icon && ((compression == kBiRle8 && bits == 8) ||
                             (compression == kBiRle4 && bits == 4));
  if (rle && topDown) throw EPictureError("Bitmap: compressed bitmaps are stored bottom-up");
  // The masks sit at offset 40 either way: right behind a 40-byte header or inside a longer one.
  // Only in the first case do they push the colour table back by 12 bytes.
  if (compression == 3 && (bits == 16 || bits == 32)) {
    if (size < 52) throw EPictureError("Bitmap: truncated masks");
    for (int i = 0; i < 3; ++i) masks[i] = Le32(p + 40 + 4 * i);
  } else if (compression != 0 && !rle) {
    throw EPictureError("Bitmap: compressed bitmaps are not supported");
  }
  size_t entry = hsize == 12 ? 3 : 4;
  // A count of 0 stands for the full table, 256 entries at 8 bits. Deeper bitmaps get no table
  // here, whatever the count says.
  size_t colors = bits <= 8 ? (used ? used : (1u << bits)) : 0;
  if (colors > 256) throw EPictureError("Bitmap: bad colour table");
  size_t tableAt = hsize + (compression == 3 && hsize == 40 ? 12 : 0);
  if (tableAt + colors * entry > size) throw EPictureError("Bitmap: truncated colour table");
  std::vector<uint32_t> table(colors);
  for (size_t i = 0; i < colors; ++i) {
    const uint8_t* e = p + tableAt + i * entry;
    table[i] = Argb(255, e[2], e[1], e[0]);
  }
  // Zero means that the pixels follow the table: with a 40-byte header and 256 four-byte entries,
  // at 40 + 1024 = 1064.
  if (pixelOffset == 0) pixelOffset = tableAt + colors * entry;
  if (pixelOffset > size) throw EPictureError("Bitmap: truncated pixels");
  if (rle) {
    TBitmap32 out = NewBitmap(static_cast<uint64_t>(w), static_cast<uint64_t>(h));
    DecodeRle(p + pixelOffset, size - pixelOffset, table, compression == kBiRle4, out);
    return out;
  }
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, so (120 + 31) / 32 * 4 = 16
  // bytes.
  size_t stride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
  if (stride * static_cast<size_t>(h) > size - pixelOffset)
    throw EPictureError("Bitmap: truncated pixels");
  TBitmap32 out = NewBitmap(static_cast<uint64_t>(w), static_cast<uint64_t>(h));
  auto chan = [](uint32_t v, uint32_t mask) -> uint32_t {
    // Without this return the loop below would look for a set bit that does not exist.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    uint32_t m = mask >> shift;
    // Scales the field to 0..255: for mask 0x03E0 a field value of 16 becomes 16 * 255 / 31 = 131.
    return ((v >> shift) & m) * 255 / m;
  };
  bool anyAlpha = false;
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* row = p + pixelOffset + static_cast<size_t>(topDown ? y : h - 1 - y) * stride;
    for (int64_t x = 0; x < w; ++x) {
      uint32_t px;
      size_t xs = static_cast<size_t>(x);
      if (bits <= 8) {
        size_t bit = xs * bits;
        uint32_t i = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // The header may announce fewer colours than the bit depth can address, so an index can
        // miss the table.
        if (i >= table.size()) throw EPictureError("Bitmap: colour index out of range");
        px = table[i];
      } else if (bits == 24) {
        px = Argb(255, row[3 * xs + 2], row[3 * xs + 1], row[3 * xs]);
      } else if (bits == 16) {
        uint32_t v = Le16(row + 2 * xs);
        px = Argb(255, chan(v, masks[0]), chan(v, masks[1]), chan(v, masks[2]));
      } else {
        uint32_t v = Le32(row + 4 * xs);
        uint32_t a = v >> 24;
        if (a) anyAlpha = true;
        px = Argb(a, chan(v, masks[0]), chan(v, masks[1]), chan(v, masks[2]));
      }
      out.pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + xs] = px;
    }
  }
  // 32-bit pixels carry alpha only when some pixel has it; otherwise they are opaque.
  if (bits == 32 && !anyAlpha)
    for (auto& px : out.pixels) px |= 0xFF000000u;
  out.hasAlpha = bits == 32 && anyAlpha;
  if (icon) {
    size_t maskStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    size_t maskAt = pixelOffset + stride * static_cast<size_t>(h);
    // The mask counts only when the pixels brought no alpha of their own. If the data ends before
    // the mask does, the icon stays opaque and no error is raised.
    if (maskAt + maskStride * static_cast<size_t>(h) <= size && !out.hasAlpha) {
      for (int64_t y = 0; y < h; ++y) {
        const uint8_t* row = p + maskAt + static_cast<size_t>(topDown ? y : h - 1 - y) * maskStride;
        // A set mask bit makes the pixel transparent; its colour stays and only the alpha byte is
        // cleared.
        for (int64_t x = 0; x < w; ++x)
          if ((row[x / 8] >> (7 - x % 8)) & 1)
            out.pixels[static_cast<size_t>(y * w + x)] &= 0x00FFFFFFu;
      }
      out.hasAlpha = true;
    }
  }
  return out;
}

}  // namespace

TBitmap32 DecodeBmp(const uint8_t* data, size_t size) {
  if (size < 14 || data[0] != 'B' || data[1] != 'M') throw EPictureError("Not a bitmap");
  size_t off = Le32(data + 10);
  if (off < 14 || off > size) throw EPictureError("Bitmap: bad pixel offset");
  // The offset in the file counts from the file header, DecodeDib's from the bitmap header 14
  // bytes later.
  return DecodeDib(data + 14, size - 14, off - 14, false);
}

TBitmap32 DecodeIco(const uint8_t* data, size_t size) {
  if (size < 6 || Le16(data) != 0 || Le16(data + 2) != 1) throw EPictureError("Not an icon");
  size_t count = Le16(data + 4);
  if (count == 0 || 6 + count * 16 > size) throw EPictureError("Icon: truncated directory");
  size_t best = 0;
  uint64_t bestScore = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = data + 6 + i * 16;
    // A size byte of 0 means 256, which does not fit in a byte.
    uint64_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256, bits = Le16(e + 6);
    // The area outweighs the depth: 48 x 48 at 8 bits scores 589832, 32 x 32 at 32 bits only
    // 262176. Depth decides between equal sizes, and the earlier entry wins a full tie.
    uint64_t score = (w * h << 8) | bits;
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  const uint8_t* e = data + 6 + best * 16;
  size_t len = Le32(e + 8), off = Le32(e + 12);
  if (off > size || len > size - off) throw EPictureError("Icon: truncated image");
  if (len >= 8 && data[off] == 0x89 && data[off + 1] == 'P') return DecodePng(data + off, len);
  return DecodeDib(data + off, len, 0, true);
}

#ifndef _WIN32
TBitmap32 DecodeJpeg(const uint8_t*, size_t) {
  throw EPictureError("JPEG pictures are decoded only in the Windows build");
}
#endif

// The signatures differ in their first byte, so the order of the tests does not affect the result.
TBitmap32 DecodeImage(const uint8_t* data, size_t size) {
  if (size >= 8 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G')
    return DecodePng(data, size);
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBmp(data, size);
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
    return DecodeJpeg(data, size);
  if (size >= 4 && Le16(data) == 0 && Le16(data + 2) == 1) return DecodeIco(data, size);
  throw EPictureError("Unknown picture format");
}

// The prefix may leave up to 3 bytes over: of 104 bytes, a prefix of 97 to 100 is accepted and 96
// is not. For other class names, data of 8 bytes or more that begins like a PNG or BMP file is not
// taken as prefixed. The decoder then sees only the announced length.
TBitmap32 DecodeGraphicData(std::string_view className, const uint8_t* data, size_t size) {
  // TBitmap and TJPEGImage write a 32-bit size before their data; other graphics write their
  // file as it is. Which one it is shows in the data: a size that matches the rest.
  if (size >= 4 && Le32(data) <= size - 4 && Le32(data) + 4 >= size - 3 &&
      (className == "TBitmap" || className == "TJPEGImage" || size < 8 ||
       !(data[0] == 0x89 || (data[0] == 'B' && data[1] == 'M'))))
    return DecodeImage(data + 4, Le32(data));
  return DecodeImage(data, size);
}

TBitmap32 DecodePictureData(const uint8_t* data, size_t size, std::string* className) {
  if (size < 1 || data[0] == 0 || static_cast<size_t>(data[0]) + 1 > size)
    throw EPictureError("Picture data without a class name");
  std::string cls(reinterpret_cast<const char*>(data + 1), data[0]);
  // Stored before decoding, so the caller has the name even when the graphic itself is refused.
  if (className) *className = cls;
  // For "TBitmap" the length byte is 7 and the graphic starts at offset 8.
  return DecodeGraphicData(cls, data + 1 + data[0], size - 1 - data[0]);
}

}  // namespace ui

/*
 * Copies a screen rectangle into a 32-bit DIB, repacks the pixels as RGB and saves them as a PNG
 * compressed by zlib. SaveWindowPng repaints a window and passes its rectangle to SaveScreenPng,
 * which captures, calls EncodePngRgb and writes the bytes. The pixels come from the screen itself,
 * so another window lying over the target shows up in the picture.
 */
#include "ui/Screenshot_w32.h"

#include "ui/Dib_w32.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

namespace ui {
namespace {

void PutBe32(std::string& out, uint32_t v) {
  out.push_back(char(v >> 24));
  out.push_back(char(v >> 16));
  out.push_back(char(v >> 8));
  out.push_back(char(v));
}

// The length counts data alone while the CRC runs over type and data together, hence the joined
// body.
void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBe32(out, uint32_t(data.size()));
  std::string body(type, 4);
  body += data;
  out += body;
  PutBe32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

}  // namespace

std::string EncodePngRgb(int width, int height, const unsigned char* rgb) {
  std::string raw;
  raw.reserve(size_t(height) * (size_t(width) * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    raw.append(reinterpret_cast<const char*>(rgb) + size_t(y) * width * 3, size_t(width) * 3);
  }
  // The buffer starts at zlib's worst case; compress2 then puts the real length into packedSize.
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 6) != Z_OK)
    return {};
  packed.resize(packedSize);
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  PutBe32(ihdr, uint32_t(width));
  PutBe32(ihdr, uint32_t(height));
  // The explicit length 5 keeps the zero bytes, which would otherwise end the literal after two.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter set, no interlace
  PutChunk(out, "IHDR", ihdr);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

bool SaveScreenPng(const std::string& path, const RECT* rect) {
  RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (rect) r = *rect;
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  HDC mem = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP dib = CreateTopDownDib32(screen, w, h, &bits);
  bool ok = false;
  if (dib && bits) {
    HGDIOBJ old = SelectObject(mem, dib);
    ok = BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY | CAPTUREBLT) != 0;
    // GDI may batch the blit; flushing finishes the pixels before the loop below reads them
    // through bits.
    GdiFlush();
    SelectObject(mem, old);
  }
  std::vector<unsigned char> rgb;
  if (ok) {
    rgb.resize(size_t(w) * h * 3);
    auto* px = static_cast<const unsigned char*>(bits);
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
      rgb[i * 3] = px[i * 4 + 2];
      rgb[i * 3 + 1] = px[i * 4 + 1];
      rgb[i * 3 + 2] = px[i * 4];
    }
  }
  if (dib) DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  if (!ok) return false;
  std::string png = EncodePngRgb(w, h, rgb.data());
  if (png.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose writes out buffered bytes, so its failure counts too; it stands first so that a short
  // write still closes the file.
  written = (std::fclose(f) == 0) && written;
  if (!written) std::remove(path.c_str());
  return written;
}

bool SaveWindowPng(HWND window, const std::string& path) {
  RECT r;
  if (!IsWindow(window) || !GetWindowRect(window, &r)) return false;
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  return SaveScreenPng(path, &r);
}

}  // namespace ui

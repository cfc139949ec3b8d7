// Pictures from dialog files: every decoder must refuse bad data with EPictureError. PNG chunk
// checksums are mended first (at the start of the data, and behind a picture's class name), so
// mutations reach the chunk parser, the inflater and the filters instead of the CRC test.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/PngDrawing.h"
#include "ui/Pictures.h"

namespace {

void MendPngChecksums(std::vector<uint8_t>& d, size_t at) {
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (d.size() < at + 8 || std::memcmp(d.data() + at, kSig, 8) != 0) return;
  size_t pos = at + 8;
  while (d.size() - pos >= 12) {
    const uint8_t* p = d.data() + pos;
    uint32_t len = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    if (len > d.size() - pos - 12) return;
    uLong crc = crc32(0L, d.data() + pos + 4, static_cast<uInt>(len + 4));
    uint8_t* c = d.data() + pos + 8 + len;
    c[0] = uint8_t(crc >> 24), c[1] = uint8_t(crc >> 16), c[2] = uint8_t(crc >> 8), c[3] = uint8_t(crc);
    pos += 12 + static_cast<size_t>(len);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> d(data, data + size);
  MendPngChecksums(d, 0);
  if (size > 0) MendPngChecksums(d, size_t(1) + d[0]);
  try {
    ui::DecodeImage(d.data(), d.size());
  } catch (const ui::EPictureError&) {
  }
  try {
    // The drawing routines take whatever colour model a PNG decodes to.
    ui::TPngImage png = ui::DecodePngImage(d.data(), d.size());
    ui::RenderPng(ui::PngLighter(png, ui::kPngStateShade), {.blended = true, .greyed = true});
  } catch (const ui::EPictureError&) {
  }
  try {
    ui::DecodePictureData(d.data(), d.size());
  } catch (const ui::EPictureError&) {
  }
  return 0;
}

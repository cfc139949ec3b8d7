// JPEG through libjpeg (cross-built for the Windows tree).
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "ui/Pictures.h"

namespace ui {

namespace {

// pub has to stay the first member, because OnError casts the library's pointer to it back to the
// whole ErrorMgr.
struct ErrorMgr {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<ErrorMgr*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  // libjpeg requires that error_exit never returns, and its C frames cannot be relied on to pass a
  // C++ exception.
  longjmp(e->jump, 1);
}

}  // namespace

TBitmap32 DecodeJpeg(const uint8_t* data, size_t size) {
  jpeg_decompress_struct cinfo{};
  ErrorMgr err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  // Both are declared before setjmp, so the throw in the error branch still frees them.
  TBitmap32 out;
  std::vector<uint8_t> row;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    throw EPictureError(std::string("JPEG: ") + err.message);
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  // Must come after jpeg_read_header, which sets its own default, and before decompression starts.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  uint64_t w = cinfo.output_width, h = cinfo.output_height;
  // Checked before any pixel memory is allocated, in 64 bits so that the product cannot wrap.
  if (w == 0 || h == 0 || w > 65535 || h > 65535 || w * h > kMaxPicturePixels) {
    jpeg_destroy_decompress(&cinfo);
    throw EPictureError("JPEG: picture is too large");
  }
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.pixels.assign(static_cast<size_t>(w * h), 0);
  row.resize(static_cast<size_t>(w) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    // Read before the call, which advances output_scanline.
    size_t y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, rows, 1);
    // Bytes 10 20 30 (hex) become 0xFF102030, fully opaque.
    for (size_t x = 0; x < w; ++x)
      out.pixels[y * w + x] = 0xFF000000u | (uint32_t(row[3 * x]) << 16) |
                              (uint32_t(row[3 * x + 1]) << 8) | row[3 * x + 2];
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

}  // namespace ui

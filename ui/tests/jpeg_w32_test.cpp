/*
 * Encodes a small two-colour picture in memory with libjpeg and passes the bytes to the picture
 * decoders. The same file goes in bare and wrapped as picture data, and a shortened copy must
 * raise EPictureError. Colours are compared with limits, since JPEG doesn't keep exact values.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "ui/Pictures.h"

namespace ui {
namespace {

// A JPEG made by libjpeg's own encoder: left half red, right half blue.
std::vector<uint8_t> MakeJpeg(int w, int h) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The error manager must be in place before jpeg_create_compress, which may already report
  // through it.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  // With a null buffer libjpeg allocates the output itself, and the caller has to release it with
  // free.
  jpeg_mem_dest(&c, &buf, &len);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  // The picture doesn't change from top to bottom, so one row serves for each scanline.
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  for (int x = 0; x < w; ++x) {
    bool left = x < w / 2;
    row[3 * x] = left ? 255 : 0;
    row[3 * x + 1] = 0;
    row[3 * x + 2] = left ? 0 : 255;
  }
  while (c.next_scanline < c.image_height) {
    JSAMPROW r[1] = {row.data()};
    jpeg_write_scanlines(&c, r, 1);
  }
  jpeg_finish_compress(&c);
  // The buffer and length are final only after jpeg_finish_compress, and the bytes must be copied
  // before free.
  std::vector<uint8_t> out(buf, buf + len);
  jpeg_destroy_compress(&c);
  free(buf);
  return out;
}

TEST(Jpeg, DecodesAndRefusesDamagedData) {
  std::vector<uint8_t> jpg = MakeJpeg(32, 16);
  TBitmap32 b = DecodeImage(jpg.data(), jpg.size());
  ASSERT_EQ(b.width, 32);
  ASSERT_EQ(b.height, 16);
  // The colours meet at x = 16; samples at 4 and 28 stay clear of the blur there.
  uint32_t left = b.At(4, 8), right = b.At(28, 8);
  EXPECT_GT((left >> 16) & 255, 200u);
  EXPECT_LT(left & 255, 50u);
  EXPECT_GT(right & 255, 200u);
  EXPECT_LT((right >> 16) & 255, 50u);
  EXPECT_EQ(left >> 24, 255u);
  // TJPEGImage data in a picture blob: class name, 32-bit size, the file.
  std::vector<uint8_t> blob{10, 'T', 'J', 'P', 'E', 'G', 'I', 'm', 'a', 'g', 'e'};
  // The size goes in with its lowest byte first.
  for (int i = 0; i < 4; ++i) blob.push_back(static_cast<uint8_t>(jpg.size() >> (8 * i)));
  blob.insert(blob.end(), jpg.begin(), jpg.end());
  EXPECT_EQ(DecodePictureData(blob.data(), blob.size()).width, 32);
  // Forty bytes end inside the headers, before any pixel data.
  std::vector<uint8_t> cut(jpg.begin(), jpg.begin() + 40);
  EXPECT_THROW(DecodeJpeg(cut.data(), cut.size()), EPictureError);
}

}  // namespace
}  // namespace ui

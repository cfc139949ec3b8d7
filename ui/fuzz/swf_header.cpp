// Movie headers of Flash frames: any bytes give a RECT or nothing, and any RECT gives sizes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/FlashMovie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> rect = ui::SwfRectFromHeader(data, size);
  ui::SwfFrameWidth(rect);
  ui::SwfFrameHeight(rect);
  std::vector<uint8_t> raw(data, data + size);
  ui::SwfFrameWidth(raw);
  ui::SwfFrameHeight(raw);
  return 0;
}

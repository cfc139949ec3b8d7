// Pictures from dialog files: every decoder must refuse bad data with EPictureError.
#include <cstddef>
#include <cstdint>

#include "ui/Pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    ui::DecodeImage(data, size);
  } catch (const ui::EPictureError&) {
  }
  try {
    ui::DecodePictureData(data, size);
  } catch (const ui::EPictureError&) {
  }
  return 0;
}

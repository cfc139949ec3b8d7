// Payload reader and image-end walk over arbitrary bytes.
#include "core/SetupPayload.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSetupPayload p;
  try {
    ReadSetupPayload(reinterpret_cast<const char*>(data), size, p);
  } catch (const EPayloadError&) {
  }
  (void)GetImageEndOffset(data, size);
  return 0;
}

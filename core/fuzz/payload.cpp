// Payload reader and image-end walk over arbitrary bytes. Whatever the reader makes of the
// bytes, the writer writes and the reader reads back the same, and writing that again gives the
// same bytes: reader and writer keep one format.
#include "core/SetupPayload.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSetupPayload p;
  ReadSetupPayload(reinterpret_cast<const char*>(data), size, p);
  std::string bytes = WriteSetupPayload(p);
  TSetupPayload back;
  ReadSetupPayload(bytes, back);
  if (!(back == p) || WriteSetupPayload(back) != bytes) std::abort();
  (void)GetImageEndOffset(data, size);
  return 0;
}

// "Mathematics" on any pair of 64-bit operands and any operation byte, with the generator state
// carried across inputs: the sanitizers catch any overflow, shift or division that is undefined.
// The first 17 bytes are A, B and the operation; the rest is the text operand of operation 11.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "script/VariableText.h"

namespace {
TMathGenerator g_generator;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 17) return 0;
  int64_t a, b;
  std::memcpy(&a, data, 8);
  std::memcpy(&b, data + 8, 8);
  int64_t op = static_cast<int8_t>(data[16]);
  int64_t result;
  MathOperate(op, a, b, g_generator, result);
  // The text path too: decimal operands, the one-character and character-code operations.
  std::string text(reinterpret_cast<const char*>(data + 17), size - 17);
  std::string opText = std::to_string(op & 15);
  MathematicsResult(std::to_string(a), std::to_string(b), opText, g_generator);
  MathematicsResult(text, text, opText, g_generator);
  return 0;
}

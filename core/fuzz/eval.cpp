// The evaluator on any text: one of its three answers or the conversion error, nothing else.
#include <cstdint>
#include <cstdlib>

#include "core/mEval.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AnsiString text(reinterpret_cast<const char*>(data), size);
  try {
    AnsiString r = EvaluateExpression(text);
    if (r != "TRUE" && r != "FALSE" && r != "ERROR") std::abort();
  } catch (const EConvertError&) {
  }
  try {
    (void)CheckExpressionSyntax(text);
  } catch (const EConvertError&) {
  }
  return 0;
}

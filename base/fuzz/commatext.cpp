// Comma text: any input splits without fault, and what the list exports reads back the same.
#include <cstdint>
#include <cstdlib>

#include "base/Classes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AnsiString text(reinterpret_cast<const char*>(data), size);
  TStringList l;
  l.SetCommaText(text);
  TStringList back;
  back.SetCommaText(l.CommaText());
  if (back.ToVector() != l.ToVector()) std::abort();
  l.SetText(text);
  TStringList lines;
  lines.SetText(l.Text());
  if (lines.ToVector() != l.ToVector()) std::abort();
  int32_t v;
  (void)TryStrToInt(text, v);
  return 0;
}

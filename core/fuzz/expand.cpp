// Expansion against a plain re-implementation of the substitution rule (the text rebuilt on
// every step), with low bounds so self-referencing values end quickly. Input: NAME=VALUE
// lines, then the text to expand after the last line break.
#include <cstdint>
#include <cstdlib>

#include "core/VariableManager.h"

namespace {

constexpr size_t kSubs = 64;
constexpr size_t kLen = 4096;

AnsiString Reference(TVariableManager& vm, const AnsiString& text, bool quoted) {
  AnsiString result = text;
  const size_t limit = std::max(kLen, text.size());
  size_t pos = 0, subs = 0;
  AnsiString value;
  while (true) {
    size_t a = result.find('$', pos);
    if (a == AnsiString::npos) return result;
    size_t b = result.find('$', a + 1);
    AnsiString name = b == AnsiString::npos ? AnsiString() : result.substr(a + 1, b - a - 1);
    if (vm.TryGetValue(name, value)) {
      AnsiString ins = quoted ? "\"" + value + "\"" : value;
      if (subs >= kSubs || result.size() - (name.size() + 2) + ins.size() > limit) return result;
      result = result.substr(0, a) + ins + result.substr(a + name.size() + 2);
      ++subs;
      pos = a;
    } else {
      pos = a + name.size() + 1;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AnsiString in(reinterpret_cast<const char*>(data), size);
  TVariableManager vm(false, true, kSubs, kLen);
  size_t last = in.rfind('\n');
  AnsiString text = last == AnsiString::npos ? in : in.substr(last + 1);
  size_t p = 0;
  while (last != AnsiString::npos && p < last) {
    size_t e = in.find('\n', p);
    AnsiString line = in.substr(p, e - p);
    size_t eq = line.find('=');
    if (eq != AnsiString::npos) vm.SetValue(line.substr(0, eq), line.substr(eq + 1));
    p = e + 1;
  }
  for (bool quoted : {false, true}) {
    AnsiString got = quoted ? vm.ExpandQuoted(text) : vm.Expand(text);
    if (got != Reference(vm, text, quoted)) std::abort();
  }
  return 0;
}

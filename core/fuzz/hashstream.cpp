// The hash table's stream reader on any bytes: a clean load or EReadError; what loads saves
// and loads again to the same pairs.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/Classes.h"
#include "core/Collections.h"

namespace {
std::vector<std::pair<AnsiString, AnsiString>> Pairs(const TStringHashTable& t) {
  std::vector<std::pair<AnsiString, AnsiString>> v;
  t.ForEach([&v](const AnsiString& k, const AnsiString& val) { v.emplace_back(k, val); });
  std::sort(v.begin(), v.end());
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AnsiString bytes(reinterpret_cast<const char*>(data), size);
  for (bool caseSensitive : {false, true}) {
    TStringHashTable t(caseSensitive, 0, 0.5);
    t.Put("sentinel", "1");
    try {
      t.LoadFromBytes(bytes);
    } catch (const EReadError&) {
      if (t.Count() != 1) std::abort();  // a failed load changes nothing
      continue;
    }
    TStringHashTable again(caseSensitive);
    again.LoadFromBytes(t.SaveToBytes());
    if (Pairs(again) != Pairs(t)) std::abort();
  }
  return 0;
}

// The script's text-file reader over arbitrary file contents: it must give exactly the lines
// that the writer's splitting finds (so a write keeps every line a read would show), and the
// registry value texts must cope with any bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "script/commands/FileQueries.h"
#include "script/commands/RegistryQueries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  static const std::string path = "/tmp/fuzz_textlines_" + std::to_string(getpid()) + ".txt";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);

  TScriptTextFile reader;
  std::vector<std::string> read;
  if (reader.Open(path))
    while (!reader.AtEnd()) read.push_back(reader.ReadLine());
  reader.Close();
  if (read != SplitTextLines(text)) std::abort();

  std::string loaded;
  bool missing = true;
  if (!LoadTextFile(path, loaded, missing) || loaded != text || missing) std::abort();

  if (RegistryBytesToHex(text).size() != 2 * text.size()) std::abort();
  std::string first = RegistryDataText(text);
  if (text.compare(0, first.size(), first) != 0) std::abort();
  RegistryMultiSzText(text);
  return 0;
}

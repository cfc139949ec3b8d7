// Language file blocks and the start-up command line over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/EngineMessages.h"
#include "app/StartupRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ResetEngineMessages();
  // The first line of the input picks the language the reader looks for.
  size_t nl = text.find('\n');
  std::string language = text.substr(0, nl == std::string::npos ? 0 : nl);
  LoadLanguageText(text, language);
  for (int line = 0; line <= kLanguageBlockLines + 1; ++line) (void)EngineMessage(line);
  (void)ParseCommandLine(text);
  return 0;
}

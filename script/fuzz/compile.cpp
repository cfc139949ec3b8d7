// The compile check over arbitrary scripts: one line per input line, "command|p1|p2|...". A
// leading digit picks a block keyword, so the fuzzer reaches nesting quickly; fewer parameters
// than a command reads are left short on purpose (a payload may be short too).
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Classes.h"
#include "base/SysUtils.h"
#include "core/VariableManager.h"
#include "script/CompileScript.h"
#include "script/mscriptexec.h"

namespace {
const char* const kKeywords[] = {"If",   "Else If", "Else",    "End",       "While",
                                 "Wend", "Repeat",  "Until",   "Wizard Loop", "Label"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TStringList commands, keys, flags;
  TScriptParameterStore params;
  auto* store = new TStringList;
  params.Add(store);
  size_t pos = 0;
  int n = 0;
  while (pos <= text.size() && n < 200) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
    std::string key = "{K" + std::to_string(n++) + "}";
    size_t bar = line.find('|');
    std::string command = line.substr(0, bar);
    if (command.size() == 1 && command[0] >= '0' && command[0] <= '9') command = kKeywords[command[0] - '0'];
    commands.Add(command);
    keys.Add(key);
    flags.Add(!command.empty() && command[0] == '#' ? "C" : "");
    store->Add(key);
    while (bar != std::string::npos) {
      size_t next = line.find('|', bar + 1);
      store->Add(line.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1));
      bar = next;
    }
  }
  AnsiString message;
  try {
    (void)CompileScript(&commands, &keys, &flags, message, &params);
  } catch (const EStringListError&) {
    // A short line raises the string list's index error, which the interpreter reports.
  }
  ClearVariables();
  return 0;
}

// The state file reader over arbitrary bytes, alone and through LoadStateFile: no crash, every
// variable set is named by a whole line of the file (or is one of the three head variables), a
// written file reads back the same, and an update keeps the read head.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "base/Classes.h"
#include "core/VariableManager.h"
#include "core/ComponentModel.h"
#include "script/EngineCache.h"
#include "script/ScriptState.h"
#include "script/StateFile.h"

namespace {

class TOneFile : public TCacheSystem {
 public:
  std::string bytes;
  bool FileExists(const AnsiString&) override { return true; }
  bool ReadFile(const AnsiString&, std::string& out) override {
    out = bytes;
    return true;
  }
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const TStateFileData read = ReadStateFile(bytes);
  const TStateFileData again = ReadStateFile(WriteStateFile(read));
  Check(again.names.size() == read.names.size() && again.persisted.size() == read.persisted.size());
  Check(ReadStateFile(WriteStateFile(again)) == again);

  std::string updated;
  if (UpdateStateFile(bytes, read.persisted, "Win32", {}, updated)) {
    const TStateFileData u = ReadStateFile(updated);
    Check(u.names == read.names && u.sizes == read.sizes && u.targetDir == read.targetDir &&
          u.cacheLine == read.cacheLine);
  }

  TOneFile file;
  file.bytes = bytes;
  SetCacheSystem(&file);
  ClearVariables();
  ClearComponents();
  PersistedVariableNames.Clear();
  LoadStateFile("C:\\cache\\setup.dat", size % 2 == 1, size % 3 == 1);
  std::vector<AnsiString> lines = SplitFileLines(bytes);
  std::set<std::string> allowed(lines.begin(), lines.end());
  for (const char* head : {"TARGETDIR", "ALLUSERS", "STARTMENU"}) allowed.insert(head);
  TStringList vars;
  ScriptVariables.ToList(vars);
  for (int i = 0; i < vars.Count(); i += 2) Check(allowed.count(vars[i]) == 1);
  SetCacheSystem(nullptr);
  return 0;
}

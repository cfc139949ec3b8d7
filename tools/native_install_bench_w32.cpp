// Benchmark driver (not a test): installs the InstallFileTable group of a payload with the
// native engine, as an immediate "Install Files" line, and prints the peak working set.
//   native_install_bench PAYLOAD DATA_DIR TARGET_DIR
#include <windows.h>
#include <psapi.h>

#include <cstdio>

#include "backends/native/NativeEngine_w32.h"
#include "backends/native/UndoLog.h"
#include "base/Forms_w32.h"
#include "core/SetupEntry.h"
#include "core/SetupPayload.h"
#include "core/VariableManager.h"
#include "dialogs/uDlgAPI.h"

namespace {
// Gives the undo log fixed product and revision codes, so every run of the benchmark goes under
// the same identity; only the cache root varies.
class TBenchContext : public TUndoContext {
 public:
  AnsiString Root;
  AnsiString ProductCode() override { return "{BENCH-NATIVE-FILES}"; }
  AnsiString RevisionCode() override { return "{REV-BENCH}"; }
  AnsiString LogCacheRoot() override { return Root; }
};

using TLine = TLineParamList;
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: native_install_bench PAYLOAD DATA_DIR TARGET_DIR\n");
    return 2;
  }
  TSetupPayload payload;
  ReadSetupPayloadFile(argv[1], payload);
  // The table is moved, not copied, so payload.InstallFileTable must not be relied on after this.
  // The empty check that follows also keeps the later read of element 0 valid.
  NativeInstallFileTable = std::move(payload.InstallFileTable);
  if (NativeInstallFileTable.empty()) return 3;
  DataDir = argv[2];
  TBenchContext ctx;
  // The cache lands beside the target, not in it: C:\b\target gives C:\b\target\..\bench_cache\,
  // that is C:\b\bench_cache\.
  ctx.Root = IncludeTrailingPathDelimiter(argv[3]) + "..\\bench_cache\\";
  // Only the address of a local is handed over, so it has to be withdrawn before main returns.
  SetUndoContext(&ctx);
  SetVariable("NATIVE_ENGINE", "TRUE", "bench");
  SetVariable("NATIVE_OVERWRITE", "ALWAYS", "bench");
  SetVariable("ABORTEDONERROR", "TRUE", "bench");
  SilentMode = true;
  ParentWindow = 0;
  Application.Handle();
  BeginUndoRun();
  NativeCommandParams = {NativeInstallFileTable[0]};
  TLine line({"", "", argv[3], "FALSE", "FALSE", "FALSE", "FALSE", "", "FALSE", "FALSE", "FALSE",
              "FALSE"});
  // The outcome is read from the global NativeResult afterwards, where 1 counts as success.
  RunNativeCommand("Install Files", &line, 1, false);
  PROCESS_MEMORY_COUNTERS pmc{};
  // The peak covers the whole life of the process, so reading the payload counts too. It comes in
  // bytes: 52428800 prints as 51200.
  pmc.cb = sizeof pmc;
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
  std::printf("result %d progress %s peak_working_set_kb %lu\n", NativeResult,
              GetVariable("NATIVE_PROGRESS").c_str(),
              static_cast<unsigned long>(pmc.PeakWorkingSetSize / 1024));
  ClearPendingUndoEntries();
  SetUndoContext(nullptr);
  return NativeResult == 1 ? 0 : 1;
}

/*
 * Gives the .NET commands their Windows side: file tests, hidden tool runs that are waited for,
 * new GUIDs and the removal of a package's assemblies from the assembly cache.
 */
#include <windows.h>

#include "backends/gac/AssemblyCache_w32.h"
#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/ProcessLaunch_w32.h"
#include "script/commands/DotNet.h"

namespace {

class TWindowsDotNetSystem : public TDotNetSystem {
 public:
  AnsiString WindowsFolder() override {
    char buffer[MAX_PATH + 1] = {0};
    const UINT n = GetWindowsDirectoryA(buffer, MAX_PATH);
    // A result above MAX_PATH is the size needed, not a length written, so the buffer is not read
    // with it.
    return IncludeTrailingPathDelimiter(AnsiString(buffer, n <= MAX_PATH ? n : 0));
  }
  bool FileExists(const AnsiString& path) override { return FileExistsAnsi(path); }
  int RunTool(const AnsiString& file, const AnsiString& parameters,
              const AnsiString& folder) override {
    return ShellExecuteAndWait(file, parameters, folder, false, true);
  }
  void RemoveAssemblies(const AnsiString& package) override {
    // The two extractors are passed as functions, which leaves it to the chain when to unpack a
    // tool. The last argument removes the package's assemblies with whichever tool it is handed.
    RunGacRemovalChain([] { return ExtractMgacyTool(); }, [] { return ExtractMgacTool(); },
                       WindowsFolder() + "Microsoft.NET\\Framework\\v1.1.4322\\gacutil.exe",
                       [&](const AnsiString& tool) { return RemoveMsiAssemblies(package, tool); });
  }
  AnsiString NewGuidUpper() override { return NewGuidTextUpper(); }
};

}  // namespace

TDotNetSystem* CreatePlatformDotNetSystem() { return new TWindowsDotNetSystem; }

// Command rows of the family ".NET assemblies", and the handlers of the platform switch, the
// new instance, the feature-selection files and the installed-product test.
#pragma once

#include "script/commands/CommandContext.h"
#include "script/commands/CommandRow.h"

TCommandRows DotNetCommands();

// What the .NET commands reach of the system; tests put a recording one in its place.
class TDotNetSystem {
 public:
  virtual ~TDotNetSystem() = default;
  // The Windows folder with a trailing backslash, read at every call.
  virtual AnsiString WindowsFolder() { return "C:\\Windows\\"; }
  virtual bool FileExists(const AnsiString& path) { return false; }
  // The program hidden in folder, waited for: its exit code, -1 when it does not start.
  virtual int RunTool(const AnsiString& file, const AnsiString& parameters,
                      const AnsiString& folder) {
    return -1;
  }
  // The package's assemblies out of the assembly cache by the removal tools.
  virtual void RemoveAssemblies(const AnsiString& package) {}
  virtual AnsiString NewGuidUpper() { return "{00000000-0000-0000-0000-000000000000}"; }
};

TDotNetSystem& DotNetSystem();
// Replaces the system (tests); null restores the platform's own.
void SetDotNetSystem(TDotNetSystem* system);
TDotNetSystem* CreatePlatformDotNetSystem();

// The assembly a "Register Assembly" parameter names: a path as it is; a strong name
// ("name, Version=v, ..., PublicKeyToken=t") the first of its assembly cache files that exists,
// else the text unchanged.
AnsiString ResolveStrongName(const AnsiString& assembly, const AnsiString& windowsFolder,
                             TDotNetSystem& system);

TFlow DoGenerateNativeImages(TCommandContext& ctx);
TFlow DoRunInstallerClass(TCommandContext& ctx);
TFlow DoRegisterAssembly(TCommandContext& ctx);
TFlow DoRemoveAssemblies(TCommandContext& ctx);
TFlow DoSet64BitMode(TCommandContext& ctx);
TFlow DoTransformInstance(TCommandContext& ctx);
TFlow DoSaveFeatureSelections(TCommandContext& ctx);
TFlow DoLoadFeatureSelections(TCommandContext& ctx);
TFlow DoIsMsiSetupInstalled(TCommandContext& ctx);

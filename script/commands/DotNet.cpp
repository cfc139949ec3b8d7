/*
 * Runs the .NET Framework's command-line tools on assemblies and handles a few package-wide
 * settings. Parameters of the form "file|flag|flag" are split at the bars, variables are expanded,
 * and the tools are tried from the newest framework to the oldest until one succeeds. File tests,
 * tool runs and new GUIDs go through DotNetSystem, so tests can replace them. The settings
 * handlers write shared script state such as PackagePlatform and ProductCode.
 */
#include "script/commands/DotNet.h"

#include <memory>

#include "backends/gac/AssemblyCache.h"
#include "backends/msi/MsiDriver.h"
#include "backends/native/UndoLog.h"
#include "core/VariableManager.h"
#include "script/EngineCache.h"
#include "script/ScriptState.h"
#include "script/mscriptexec.h"
#include "script/commands/FileQueries.h"
#include "script/commands/InstallType.h"
#include "script/commands/SystemQueries.h"

namespace {

// Not owned: whoever sets it keeps it alive while it is in use. Null means the platform's system.
TDotNetSystem* g_system = nullptr;

// Newest first. The order matters, since the callers count upward and DoGenerateNativeImages
// treats index 2 as the 1.1 tool.
const char* const kFrameworks[] = {"v4.0.30319", "v2.0.50727", "v1.1.4322"};

// With the Windows folder "C:\Windows\", framework 1 and "regasm.exe" this gives
// "C:\Windows\Microsoft.NET\Framework\v2.0.50727\regasm.exe".
AnsiString ToolPath(int framework, const char* tool) {
  return DotNetSystem().WindowsFolder() + "Microsoft.NET\\Framework\\" + kFrameworks[framework] +
         "\\" + tool;
}

AnsiString Quote(const AnsiString& text) { return "\"" + text + "\""; }

// The assembly's folder with a trailing backslash is the tools' working folder.
int RunFrameworkTool(int framework, const char* tool, const AnsiString& parameters,
                     const AnsiString& assembly) {
  return DotNetSystem().RunTool(ToolPath(framework, tool), parameters, ExtractFilePath(assembly));
}

// The 4.0, then the 2.0, then the 1.1 tool while the exit code is not 0; the last one's is not
// inspected.
void RunOnNewestFramework(const char* tool, const AnsiString& parameters,
                          const AnsiString& assembly) {
  // A tool that does not start gives -1 and so falls through to the next framework like one that
  // failed.
  for (int framework = 0; framework < 3; ++framework)
    if (RunFrameworkTool(framework, tool, parameters, assembly) == 0) return;
}

// text up to its first "|" and the rest after it (empty when there is none).
void SplitAtBar(const AnsiString& text, AnsiString& head, AnsiString& rest) {
  const size_t bar = text.find('|');
  // "a.dll|TRUE|FALSE" gives "a.dll" and "TRUE|FALSE", which a second call can split further.
  // Neither output may be the same variable as text, which is still read after head is written.
  head = text.substr(0, bar);
  rest = bar == AnsiString::npos ? AnsiString() : text.substr(bar + 1);
}

// An empty flag takes the default given in the second argument.
bool FlagOr(const AnsiString& text, bool empty) { return text.empty() ? empty : TextToBool(text); }

}  // namespace

TDotNetSystem& DotNetSystem() {
  if (g_system) return *g_system;
  // Created at the first call without a replacement set, then kept until the program ends.
  static std::unique_ptr<TDotNetSystem> own(CreatePlatformDotNetSystem());
  return *own;
}

void SetDotNetSystem(TDotNetSystem* system) { g_system = system; }

#ifndef _WIN32
// Elsewhere the base class serves: no file exists and no tool starts.
TDotNetSystem* CreatePlatformDotNetSystem() { return new TDotNetSystem; }
#endif

AnsiString ResolveStrongName(const AnsiString& assembly, const AnsiString& windowsFolder,
                             TDotNetSystem& system) {
  // A slash or backslash marks a path, which needs no lookup.
  if (assembly.find_first_of("\\/") != AnsiString::npos) return assembly;
  const AnsiString name = assembly.substr(0, assembly.find(','));
  const AnsiString relative = name + "\\" + DisplayNameField(assembly, "Version") + "__" +
                              DisplayNameField(assembly, "PublicKeyToken") + "\\" + name + ".dll";
  for (const char* cache : {"GAC_MSIL\\", "GAC_32\\", "GAC_64\\", "GAC\\"}) {
    const AnsiString candidate = windowsFolder + "assembly\\" + cache + relative;
    if (system.FileExists(candidate)) return candidate;
  }
  return assembly;
}

TFlow DoGenerateNativeImages(TCommandContext& ctx) {
  // Held until the handler returns, so the tool runs fall within its scope; the other handlers use
  // it in the same way.
  TRedirectionOff redirection;
  AnsiString file, flag;
  // Split before the variables are expanded, so a bar inside a variable's value is not taken for a
  // separator.
  SplitAtBar(ctx.Raw(1), file, flag);
  const bool install = FlagOr(flag, true);
  file = ExpandVariables(file);
  const AnsiString target = " " + Quote(file);
  // The 4.0 and 2.0 tools take a verb, as in: install "C:\App\a.dll". Only if both fail is the 1.1
  // tool run.
  for (int framework = 0; framework < 2; ++framework)
    if (RunFrameworkTool(framework, "ngen.exe", (install ? "install" : "uninstall") + target,
                         file) == 0)
      return TFlow::Next;
  // The 1.1 tool has no install verb: the bare file name installs and "/delete" removes.
  RunFrameworkTool(2, "ngen.exe", (install ? "" : "/delete") + target, file);
  return TFlow::Next;
}

TFlow DoRunInstallerClass(TCommandContext& ctx) {
  TRedirectionOff redirection;
  const AnsiString file = ctx.Expanded(1);
  const AnsiString sw = TextToBool(ctx.Path(2)) ? "" : "/u";
  RunOnNewestFramework("installutil.exe", sw + " " + Quote(file), file);
  return TFlow::Next;
}

TFlow DoRegisterAssembly(TCommandContext& ctx) {
  TRedirectionOff redirection;
  AnsiString assembly, rest, registerFlag, codeBase;
  SplitAtBar(ctx.Raw(1), assembly, rest);
  SplitAtBar(rest, registerFlag, codeBase);
  // Without flags the assembly is registered with a type library and without a code base.
  AnsiString switches = FlagOr(registerFlag, true) ? "/tlb" : "/tlb /unregister";
  if (FlagOr(codeBase, false)) switches += " /codebase";
  TDotNetSystem& system = DotNetSystem();
  // Expanded first, because a variable may hold the path or the strong name. The resolved path
  // also gives the tool its working folder; an unresolved strong name goes to the tool unchanged.
  assembly = ResolveStrongName(ExpandVariables(assembly), system.WindowsFolder(), system);
  RunOnNewestFramework("regasm.exe", switches + " " + Quote(assembly) + " /silent", assembly);
  return TFlow::Next;
}

TFlow DoRemoveAssemblies(TCommandContext&) {
  TRedirectionOff redirection;
  DotNetSystem().RemoveAssemblies(ScriptMsiPath);
  return TFlow::Next;
}

TFlow DoSet64BitMode(TCommandContext& ctx) {
  const char* const kPlatforms[] = {"Win32", "ia64", "x64"};
  // Only the exact text "TRUE" counts. If several parameters have it the last one wins, and if
  // none has it the platform stays as it is.
  for (int n = 1; n <= 3; ++n)
    if (ctx.Raw(n) == "TRUE") PackagePlatform = kPlatforms[n - 1];
  return TFlow::Next;
}

TFlow DoTransformInstance(TCommandContext&) {
  TDotNetSystem& system = DotNetSystem();
  if (!TextToBool(GetVariable("NEWINSTANCE"))) return TFlow::Next;
  // A patch file next to the package under the setup's base name rules out a new instance.
  if (system.FileExists(ExtractFilePath(ScriptMsiPath) + SetupBaseName(ScriptMsiPath) + ".msp"))
    return TFlow::Next;
  // The new codes and both flags are in place before Bootstrap runs, so it already finds the new
  // identity.
  ProductCode = system.NewGuidUpper();
  RevisionCode = system.NewGuidUpper();
  NewInstancePending = true;
  ComponentIdsRenewed = false;
  Bootstrap();
  return TFlow::Next;
}

TFlow DoSaveFeatureSelections(TCommandContext& ctx) {
  TRedirectionOff redirection;
  SaveStateFile(ctx.Expanded(1), true, true);
  return TFlow::Next;
}

TFlow DoLoadFeatureSelections(TCommandContext& ctx) {
  TRedirectionOff redirection;
  const AnsiString file = ctx.Expanded(1);
  // A missing file leaves the current selections untouched.
  if (DotNetSystem().FileExists(file)) LoadStateFile(file, true, false);
  return TFlow::Next;
}

TFlow DoIsMsiSetupInstalled(TCommandContext& ctx) {
  CreatePlainResult(ctx, 2);
  // 5 is INSTALLSTATE_DEFAULT of the Windows Installer; a product that is merely advertised (1) or
  // absent (2) gives FALSE.
  const bool installed = GetProductInstallState(ctx.Path(1)) == 5;
  if (!ctx.Raw(2).empty())
    SetVariableChecked(ctx.Raw(2), installed ? "TRUE" : "FALSE", "MsiQueryProductState");
  return TFlow::Next;
}

namespace {

// "Install Assembly" shares the handler of the file installation lines. The platform, instance,
// feature-selection and installed-product handlers have no row in this table.
const TCommandRow kRows[] = {
    {"Install Assembly", InstallFilesLine, {}},
    {"Generate Native Images", DoGenerateNativeImages, {}},
    {"Run .NET Installer Class", DoRunInstallerClass, {}},
    {"Register Assembly", DoRegisterAssembly, {}},
    {"Remove Assemblies", DoRemoveAssemblies, {}},
};

}  // namespace

TCommandRows DotNetCommands() { return kRows; }

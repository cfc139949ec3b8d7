// The global assembly cache through the framework's Fusion.dll, the framework folders it is
// found by, and the removal of an installer package's assemblies by command-line tool.
#pragma once
#include <windows.h>

#include <memory>

#include "backends/gac/AssemblyCache.h"
#include "backends/native/NativeEngine.h"

// HKLM "SOFTWARE\Microsoft\.NETFramework" InstallRoot with a trailing backslash; empty when absent.
AnsiString GetDotNetInstallRoot();
// 0: v1.1.4322, 1: v2.0.50727, 2: v4.0.30319, 3: the newest of them present; each only when its
// Policy key exists. With a trailing backslash; empty when that framework is missing.
AnsiString GetDotNetFrameworkDir(int index);
// Forgets the cached root and folders (the process end; tests that change the keys).
void ClearDotNetFolders();

struct IAssemblyCache;

class TAssemblyCacheInfo {
 public:
  // Fusion.dll of `frameworkDir`; by default the newest framework's.
  TAssemblyCacheInfo();
  explicit TAssemblyCacheInfo(const AnsiString& frameworkDir);
  ~TAssemblyCacheInfo();
  TAssemblyCacheInfo(const TAssemblyCacheInfo&) = delete;
  TAssemblyCacheInfo& operator=(const TAssemblyCacheInfo&) = delete;

  bool Available() const { return cache_ != nullptr; }
  // identifier names the product holding the install reference.
  bool InstallAssembly(const AnsiString& path, const AnsiString& identifier, bool force);
  bool UninstallAssembly(const AnsiString& displayName, const AnsiString& identifier,
                         bool withoutReference);

 private:
  void Load(const AnsiString& frameworkDir);
  HMODULE module_ = nullptr;
  IAssemblyCache* cache_ = nullptr;
};

// The native engine's installs into the cache.
class TGacAssemblyCache : public TAssemblyCache {
 public:
  bool InstallAssembly(const AnsiString& source, const AnsiString& reference, bool force) override;

 private:
  TAssemblyCacheInfo info_;
};

// The package's assemblies (MsiAssembly, MsiAssemblyName) read-only; an empty list when the
// package or its tables cannot be read.
TMsiAssemblyList ReadMsiAssemblies(const AnsiString& package);
// Runs tool once per assembly of the package, hidden, waiting; the last exit code, 0 when none ran.
int RemoveMsiAssemblies(const AnsiString& package, const AnsiString& tool);

// The removal tools carried as resources, written into the support folder; the tool's path.
// Raises EOSError when a resource is missing or a file cannot be written.
AnsiString ExtractMgacTool();
AnsiString ExtractMgacyTool();
// The executable's RCDATA resource `name` written whole (its own size) to path, created or
// overwritten; raises EOSError when the resource is missing or the file cannot be written, and
// then leaves no file.
void WriteRcDataFile(const char* name, const AnsiString& path);

/* The assembly-cache removal tool the setup carries and writes into its support folder:
   "<tool> /u <assembly display name>" removes the assembly from the cache of one framework
   (GACTOOL_FRAMEWORK: the Policy key's version and the folder below the install root) through
   that framework's Fusion.dll, without an install reference, like the framework's own tool.
   Exit codes: 0 removed, 1 not removed (absent, still referenced or in use, or an error),
   2 the framework is not present, 3 bad arguments.
   Plain C over kernel32, advapi32 and the system's msvcrt.dll, without the compiler's start-up
   code or its own printf: each copy the setup carries is then a few kilobytes. The arguments
   come from msvcrt's own splitter, so they are split as a program of the C runtime splits them. */
/* The system's printf, not the toolchain's own (which would add some 30 KB). */
#define __USE_MINGW_ANSI_STDIO 0
#include <windows.h>
#include <fusion.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef GACTOOL_FRAMEWORK
#error GACTOOL_FRAMEWORK names the framework version ("v4.0" or "v2.0")
#endif
#ifndef GACTOOL_FOLDER
#error GACTOOL_FOLDER names the folder of the framework below the install root
#endif

typedef HRESULT(WINAPI* CreateAssemblyCacheFn)(IAssemblyCache**, DWORD);

/* msvcrt.dll's argument splitter, which the runtime's start-up code calls. Older msvcrt.dll
   builds return nothing from it: only the list it fills in tells success. */
typedef struct {
  int newmode;
} GacStartupInfo;
_CRTIMP void __cdecl __getmainargs(int* argc, char*** argv, char*** env, int wildcards,
                                   GacStartupInfo* info);

static const char kFrameworkKey[] = "SOFTWARE\\Microsoft\\.NETFramework";

static int FrameworkFolder(char* folder, DWORD size) {
  HKEY key;
  DWORD type = 0, length = size;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                    "SOFTWARE\\Microsoft\\.NETFramework\\Policy\\" GACTOOL_FRAMEWORK, 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return 0;
  RegCloseKey(key);
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFrameworkKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return 0;
  LONG rc = RegQueryValueExA(key, "InstallRoot", NULL, &type, (BYTE*)folder, &length);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ || length == 0 || length >= size) return 0;
  folder[length] = '\0';
  size_t n = strlen(folder);
  if (n == 0) return 0;
  if (folder[n - 1] != '\\' && n + 1 < size) folder[n++] = '\\';
  folder[n] = '\0';
  return n + strlen(GACTOOL_FOLDER "\\Fusion.dll") < size &&
         strcat(folder, GACTOOL_FOLDER "\\Fusion.dll") != NULL;
}

static int Run(int argc, char** argv) {
  if (argc != 3 || _stricmp(argv[1], "/u") != 0 || argv[2][0] == '\0') {
    fputs("usage: /u <assembly name>[,Version=...][,PublicKeyToken=...]\n", stderr);
    return 3;
  }
  char fusion[MAX_PATH + 64];
  HMODULE module = NULL;
  if (FrameworkFolder(fusion, sizeof fusion)) {
    UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    module = LoadLibraryA(fusion);
    SetErrorMode(mode);
  }
  CreateAssemblyCacheFn create =
      module ? (CreateAssemblyCacheFn)(void*)GetProcAddress(module, "CreateAssemblyCache") : NULL;
  IAssemblyCache* cache = NULL;
  if (!create || FAILED(create(&cache, 0)) || !cache) {
    fputs("The .NET Framework " GACTOOL_FRAMEWORK " is not present.\n", stderr);
    if (module) FreeLibrary(module);
    return 2;
  }
  WCHAR name[1024];
  int ok = MultiByteToWideChar(CP_ACP, 0, argv[2], -1, name, 1024) > 0;
  ULONG disposition = 0;
  HRESULT hr = ok ? cache->lpVtbl->UninstallAssembly(cache, 0, name, NULL, &disposition) : E_INVALIDARG;
  cache->lpVtbl->Release(cache);
  FreeLibrary(module);
  /* A success that left the assembly in place (absent, referenced, in use) is no removal. */
  int removed = SUCCEEDED(hr) && (disposition == 0 ||
                                  disposition == IASSEMBLYCACHE_UNINSTALL_DISPOSITION_UNINSTALLED);
  printf("%s: %s (0x%08lx)\n", argv[2], removed ? "removed" : "not removed", (unsigned long)hr);
  return removed ? 0 : 1;
}

/* The entry (the linker's -e): exit() flushes the output a redirected stdout still buffers. */
void GacToolStart(void) {
  int argc = 0;
  char** argv = NULL;
  char** env = NULL;
  GacStartupInfo info = {0};
  __getmainargs(&argc, &argv, &env, 0, &info);
  if (!argv) exit(3);
  exit(Run(argc, argv));
}

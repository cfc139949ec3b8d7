/*
 * Finds the .NET framework folders through the registry, loads Fusion.dll from one of them to
 * install and uninstall assemblies, and reads a package's assembly tables to remove its entries
 * with an external tool. The install root and folders are cached for the whole process until
 * ClearDotNetFolders, and a TAssemblyCacheInfo built without a folder takes the newest one. The
 * tool path is separate: ReadMsiAssemblies gathers the identities, GacRemovalParameters turns them
 * into command lines, and RemoveMsiAssemblies runs the tool once for each. The tools themselves
 * are unpacked from the program's resources beforehand.
 */
#include "backends/gac/AssemblyCache_w32.h"

#include <fusion.h>

#include <array>

#include "backends/msi/MsiApi_w32.h"
#include "base/OSError_w32.h"
#include "core/FileUtils_w32.h"
#include "core/ProcessLaunch_w32.h"
#include "core/SetupEntry.h"
#include "core/VariableManager.h"
#include "core/uRegEx_w32.h"

namespace {

constexpr char kFrameworkKey[] = "SOFTWARE\\Microsoft\\.NETFramework";

// An empty string means "not found yet" here and in FrameworkDirs, so a failed lookup is repeated
// on the next call, while a found value stays until ClearDotNetFolders.
AnsiString InstallRoot;
std::array<AnsiString, 4> FrameworkDirs;

// FUSION_REFCOUNT_OPAQUE_STRING_GUID: the reference is a product's own text.
constexpr GUID kOpaqueStringScheme = {
    0x2ec93463, 0xb0c3, 0x45e1, {0x83, 0x64, 0x32, 0x7e, 0x96, 0xae, 0xa8, 0x56}};
const wchar_t kReferenceData[] = L"Brambleworks";

using CreateAssemblyCacheFn = HRESULT(WINAPI*)(IAssemblyCache**, DWORD);

bool PolicyKeyExists(const char* version) {
  return RegistryKeyExists(HKEY_LOCAL_MACHINE,
                           AnsiString(kFrameworkKey) + "\\Policy\\" + version);
}

AnsiString LookUpFrameworkDir(int index) {
  const AnsiString root = GetDotNetInstallRoot();
  if (root.empty()) return AnsiString();
  // Index 3 passes through the tests from newest to oldest, so their order decides the result:
  // with only the v2.0 and v1.1 policies present it gives v2.0.50727.
  if ((index == 2 || index == 3) && PolicyKeyExists("v4.0")) return root + "v4.0.30319\\";
  if ((index == 1 || index == 3) && PolicyKeyExists("v2.0")) return root + "v2.0.50727\\";
  if ((index == 0 || index == 3) && PolicyKeyExists("v1.1")) return root + "v1.1.4322\\";
  return AnsiString();
}

// The structure keeps a bare pointer into identifier, so the caller's string must outlive each use
// of the result; passing a temporary would leave it dangling.
FUSION_INSTALL_REFERENCE Reference(const std::wstring& identifier) {
  FUSION_INSTALL_REFERENCE ref{};
  ref.cbSize = sizeof ref;
  ref.dwFlags = 0;
  ref.guidScheme = kOpaqueStringScheme;
  ref.szIdentifier = identifier.c_str();
  ref.szNonCannonicalData = kReferenceData;
  return ref;
}

AnsiString RecordText(MSIHANDLE_T record, UINT field) {
  DWORD size = 0;
  char probe[1] = {0};
  // The zero-size call fetches the length without the terminator. Any answer but ERROR_MORE_DATA
  // counts as no text.
  if (MsiApi().RecordGetStringA(record, field, probe, &size) != ERROR_MORE_DATA) return "";
  std::string text(size + 1, '\0');
  // Going in, size counts the terminator; coming back it does not. A five-character value is read
  // with size 6 and returns 5, to which the text is then cut.
  ++size;
  if (MsiApi().RecordGetStringA(record, field, text.data(), &size) != ERROR_SUCCESS) return "";
  text.resize(size);
  return text;
}

// Field `field` of every row the query gives, until a fetch stops succeeding; false when the
// view cannot be opened.
bool QueryColumn(MSIHANDLE_T db, const AnsiString& query, UINT field,
                 std::vector<AnsiString>& out) {
  const TMsiApi& api = MsiApi();
  MSIHANDLE_T view = 0;
  if (api.DatabaseOpenViewA(db, query.c_str(), &view) != ERROR_SUCCESS) return false;
  if (api.ViewExecute(view, 0) == ERROR_SUCCESS) {
    MSIHANDLE_T record = 0;
    while (api.ViewFetch(view, &record) == ERROR_SUCCESS) {
      out.push_back(RecordText(record, field));
      // Each fetch hands out a new record handle, which has to be closed before the next one
      // overwrites it.
      api.CloseHandle(record);
    }
  }
  api.ViewClose(view);
  api.CloseHandle(view);
  return true;
}

// Inside a query's single quotes a quote is doubled.
AnsiString Quoted(const AnsiString& text) {
  // The text O'Neil becomes 'O''Neil', so the quote does not end the literal early.
  AnsiString out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

AnsiString SupportFolder() { return IncludeTrailingPathDelimiter(GetVariable("SUPPORTDIR")); }

}  // namespace

void WriteRcDataFile(const char* name, const AnsiString& path) {
  HRSRC info = FindResourceA(nullptr, name, MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (!info) RaiseLastOSError(AnsiString("resource ") + name);
  HGLOBAL data = LoadResource(nullptr, info);
  const void* bytes = data ? LockResource(data) : nullptr;
  const DWORD size = SizeofResource(nullptr, info);
  if (!bytes) RaiseLastOSError(AnsiString("resource ") + name);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) RaiseLastOSError(path);
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes, size, &written, nullptr);
  // The error is saved before CloseHandle and DeleteFileA, which could replace it.
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!ok || written != size) {
    DeleteFileA(path.c_str());  // no half-written file left to run or load
    // A short write can come with a success result and no error code of its own, so it is reported
    // as ERROR_WRITE_FAULT.
    RaiseOSError(ok ? ERROR_WRITE_FAULT : error, path);
  }
}

AnsiString GetDotNetInstallRoot() {
  if (InstallRoot.empty()) {
    std::string root;
    DWORD error = 0;
    if (RegistryReadString(HKEY_LOCAL_MACHINE, kFrameworkKey, "InstallRoot", root, error) &&
        !root.empty())
      InstallRoot = IncludeTrailingPathDelimiter(root);
  }
  return InstallRoot;
}

AnsiString GetDotNetFrameworkDir(int index) {
  if (index < 0 || index > 3) return AnsiString();
  if (FrameworkDirs[index].empty()) FrameworkDirs[index] = LookUpFrameworkDir(index);
  return FrameworkDirs[index];
}

void ClearDotNetFolders() {
  InstallRoot.clear();
  // The folders are built from the root, so both caches are emptied together.
  for (AnsiString& dir : FrameworkDirs) dir.clear();
}

TAssemblyCacheInfo::TAssemblyCacheInfo() { Load(GetDotNetFrameworkDir(3)); }

TAssemblyCacheInfo::TAssemblyCacheInfo(const AnsiString& frameworkDir) { Load(frameworkDir); }

void TAssemblyCacheInfo::Load(const AnsiString& frameworkDir) {
  if (frameworkDir.empty()) return;
  // Keeps Windows from showing an error box when the DLL cannot be loaded; the previous mode is
  // restored right after, as the setting is process-wide.
  const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  module_ = LoadLibraryA((IncludeTrailingPathDelimiter(frameworkDir) + "Fusion.dll").c_str());
  SetErrorMode(mode);
  if (!module_) return;
  auto create = reinterpret_cast<CreateAssemblyCacheFn>(
      reinterpret_cast<void*>(GetProcAddress(module_, "CreateAssemblyCache")));
  IAssemblyCache* cache = nullptr;
  // When the entry point is absent or fails, cache_ stays null and Available reports false, while
  // module_ is kept for the destructor to free.
  if (create && SUCCEEDED(create(&cache, 0))) cache_ = cache;
}

TAssemblyCacheInfo::~TAssemblyCacheInfo() {
  // The interface's code lives in the DLL, so it has to be released before the module is unloaded.
  if (cache_) cache_->Release();
  if (module_) FreeLibrary(module_);
}

bool TAssemblyCacheInfo::InstallAssembly(const AnsiString& path, const AnsiString& identifier,
                                         bool force) {
  if (!cache_) return false;
  // Named locals, because ref and the call below hold pointers into them until Fusion returns.
  const std::wstring wideId = AnsiToWide(identifier), widePath = AnsiToWide(path);
  const FUSION_INSTALL_REFERENCE ref = Reference(wideId);
  return cache_->InstallAssembly(force ? IASSEMBLYCACHE_INSTALL_FLAG_FORCE_REFRESH
                                       : IASSEMBLYCACHE_INSTALL_FLAG_REFRESH,
                                 widePath.c_str(), &ref) >= 0;
}

bool TAssemblyCacheInfo::UninstallAssembly(const AnsiString& displayName,
                                           const AnsiString& identifier, bool withoutReference) {
  if (!cache_) return false;
  const std::wstring wideId = AnsiToWide(identifier), wideName = AnsiToWide(displayName);
  const FUSION_INSTALL_REFERENCE ref = Reference(wideId);
  // The result is an HRESULT, so success codes other than S_OK, such as S_FALSE, count as success
  // too.
  return cache_->UninstallAssembly(0, wideName.c_str(), withoutReference ? nullptr : &ref,
                                   nullptr) >= 0;
}

bool TGacAssemblyCache::InstallAssembly(const AnsiString& source, const AnsiString& reference,
                                        bool force) {
  return info_.InstallAssembly(source, reference, force);
}

TMsiAssemblyList ReadMsiAssemblies(const AnsiString& package) {
  TMsiAssemblyList list;
  const TMsiApi& api = MsiApi();
  MSIHANDLE_T db = 0;
  if (!api.OpenDatabaseA || api.OpenDatabaseA(package.c_str(), nullptr, &db) != ERROR_SUCCESS)
    return list;  // persist null: read-only
  std::vector<AnsiString> components;
  // Field 1 of the row is the component, the key by which the name table is searched below.
  if (QueryColumn(db, "SELECT * FROM  `MsiAssembly`", 1, components)) {
    for (const AnsiString& c : components) {
      const AnsiString where =
          "SELECT `Value` FROM `MsiAssemblyName` WHERE `Component_` = " + Quoted(c) +
          " AND `Name` = ";
      std::vector<AnsiString> names, versions, tokens;
      // Both queries run before anything is added, so a failure here keeps the components already
      // read and adds nothing for this one.
      if (!QueryColumn(db, where + "'Name'", 1, names) ||
          !QueryColumn(db, where + "'Version'", 1, versions))
        break;
      // Packages spell the token's row either way.
      QueryColumn(db, where + "'PublicKeyToken'", 1, tokens);
      if (tokens.empty()) QueryColumn(db, where + "'publicKeyToken'", 1, tokens);
      for (const AnsiString& n : names) {
        list.names.push_back(n);
        // A token is used only when the component has exactly one; otherwise the entry stays
        // empty, which keeps tokens as long as names.
        list.tokens.push_back(tokens.size() == 1 ? tokens[0] : AnsiString());
      }
      // Versions are added as found, not matched to names. One name with two versions makes the
      // lists unequal, and GacRemovalParameters then yields nothing for the whole package.
      list.versions.insert(list.versions.end(), versions.begin(), versions.end());
    }
  }
  api.CloseHandle(db);
  return list;
}

int RemoveMsiAssemblies(const AnsiString& package, const AnsiString& tool) {
  int result = 0;
  const AnsiString folder = ExtractFilePath(tool);
  for (const AnsiString& params : GacRemovalParameters(ReadMsiAssemblies(package)))
    result = ShellExecuteAndWait(tool, params, folder, false, true);
  return result;
}

AnsiString ExtractMgacTool() {
  const AnsiString dir = SupportFolder();
  // A failure in any of these writes raises, so the path is returned only once the tool and its
  // companion file are both in place.
  WriteRcDataFile("MGAC", dir + "mgac.exe");
  WriteRcDataFile("MGACEX", dir + "mgac.exe.config");
  return dir + "mgac.exe";
}

AnsiString ExtractMgacyTool() {
  const AnsiString dir = SupportFolder();
  WriteRcDataFile("MGACY", dir + "mgacy.exe");
  WriteRcDataFile("MGACEY", dir + "mgacy.exe.config");
  WriteRcDataFile("MGACEZ", dir + "gacutlrc.dll");
  return dir + "mgacy.exe";
}

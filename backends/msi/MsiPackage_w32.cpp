/*
 * Edits a Windows Installer package in place and tidies the registry entries that belong to its
 * product. A package edit takes one path: open the database, run statements or step through rows,
 * then commit, with THandle closing the handles on each way out. The installer's functions are
 * reached through the table that MsiApi() returns. WritePackageProperties is steered by the shared
 * flags NewInstancePending and ComponentIdsRenewed, and takes the queued properties over from
 * TakePackagePropertyQueue. The remaining functions repair source lists, clear stale registrations
 * and look up system texts and names.
 */
#include "backends/msi/MsiPackage_w32.h"

#include <functional>
#include <memory>

#include "backends/msi/MsiApi_w32.h"
#include "backends/msi/MsiDriver.h"
#include "backends/msi/MsiRules.h"
#include "core/OsFunctions.h"
#include "core/OsFunctions_w32.h"

namespace {

constexpr UINT kOk = ERROR_SUCCESS;
constexpr int kModifyUpdate = 2;   // MSIMODIFY_UPDATE
constexpr UINT kVtI4 = 3, kVtLpstr = 30;
constexpr UINT kPidTemplate = 7, kPidRevision = 9, kPidWordCount = 15;
// The installer takes either a file name or one of a few small numbers in this pointer argument,
// hence the cast. Direct mode writes into the package itself.
const LPCSTR kOpenDirect = reinterpret_cast<LPCSTR>(2);  // MSIDBOPEN_DIRECT

// An open handle, closed at scope end.
class THandle {
 public:
  THandle() = default;
  explicit THandle(MSIHANDLE_T h) : h_(h) {}
  ~THandle() { Reset(); }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  // Zeroing the handle after closing it makes a second Reset, or the destructor after a Reset, do
  // nothing.
  void Reset() {
    if (h_ && MsiApi().CloseHandle) MsiApi().CloseHandle(h_);
    h_ = 0;
  }
  // Closes what is held before giving out the address, so that filling the same object twice leaks
  // no handle.
  MSIHANDLE_T* Out() {
    Reset();
    return &h_;
  }
  MSIHANDLE_T Get() const { return h_; }
  explicit operator bool() const { return h_ != 0; }

 private:
  MSIHANDLE_T h_ = 0;
};

// On false, db holds no usable database and callers leave the package alone.
bool OpenDatabase(const AnsiString& path, THandle& db) {
  const TMsiApi& a = MsiApi();
  return a.OpenDatabaseA && a.OpenDatabaseA(path.c_str(), kOpenDirect, db.Out()) == kOk;
}

void Commit(THandle& db) {
  if (MsiApi().DatabaseCommit) MsiApi().DatabaseCommit(db.Get());
}

// One statement with text parameters (never spliced into the statement); false on failure.
bool Run(const THandle& db, const char* sql, std::initializer_list<AnsiString> params) {
  const TMsiApi& a = MsiApi();
  THandle view, record;
  // A statement that cannot be prepared counts as a failure too, just like one that fails to
  // execute.
  if (a.DatabaseOpenViewA(db.Get(), sql, view.Out()) != kOk) return false;
  // Without parameters the record stays 0, which ViewExecute accepts as no parameters.
  if (params.size()) {
    *record.Out() = a.CreateRecord(static_cast<UINT>(params.size()));
    // Record fields count from 1, and the question marks take them in order, so params must follow
    // the order in the statement.
    UINT field = 1;
    for (const AnsiString& p : params) a.RecordSetStringA(record.Get(), field++, p.c_str());
  }
  // RenamePackageProgIds relies on this result to choose its fallback, so it is kept across the
  // close.
  const bool ok = a.ViewExecute(view.Get(), record.Get()) == kOk;
  a.ViewClose(view.Get());
  return ok;
}

// The null path means the summary is read from the open database. The 1 is the number of
// properties that may be changed through the handle; its callers change one each.
bool OpenSummary(const THandle& db, THandle& si) {
  const TMsiApi& a = MsiApi();
  return a.GetSummaryInformationA &&
         a.GetSummaryInformationA(db.Get(), nullptr, 1, si.Out()) == kOk;
}

// The 0 and the null pointer fill the integer and file time arguments, which a text property does
// not use. The change reaches the database only with SummaryInfoPersist.
void SetSummaryText(const THandle& si, UINT pid, const AnsiString& text) {
  MsiApi().SummaryInfoSetPropertyA(si.Get(), pid, kVtLpstr, 0, nullptr, text.c_str());
}

}  // namespace

namespace {

// Every row of a one-column query, changed by change and written back; then commit. A package
// or query that cannot be opened ends it quietly.
void UpdateEveryRow(const AnsiString& packagePath, const char* sql,
                    const std::function<void(MSIHANDLE_T row)>& change) {
  const TMsiApi& a = MsiApi();
  // db is declared first, so on an early return the view is closed before the database it belongs
  // to.
  THandle db, view;
  if (!OpenDatabase(packagePath, db)) return;
  if (a.DatabaseOpenViewA(db.Get(), sql, view.Out()) != kOk) return;
  if (a.ViewExecute(view.Get(), 0) != kOk) return;
  for (;;) {
    // A new object for each pass closes the previous row's record before the next fetch.
    THandle row;
    // Whatever ends the loop, the rows changed up to then are still committed below.
    if (a.ViewFetch(view.Get(), row.Out()) != kOk) break;  // ERROR_NO_MORE_ITEMS ends it too
    change(row.Get());
    a.ViewModify(view.Get(), kModifyUpdate, row.Get());
  }
  a.ViewClose(view.Get());
  view.Reset();
  Commit(db);
}

}  // namespace

// Each component gets a GUID of its own. The query has one column, so the id is field 1 of the
// row.
void RegenerateComponentIds(const AnsiString& packagePath) {
  UpdateEveryRow(packagePath, "SELECT `ComponentId` FROM `Component`", [](MSIHANDLE_T row) {
    MsiApi().RecordSetStringA(row, 1, NewGuidTextUpper().c_str());
  });
}

void WritePackageProperties(const AnsiString& packagePath, const AnsiString& productCode,
                            const AnsiString& revisionCode) {
  // This must come before db is opened below, because RegenerateComponentIds opens and commits the
  // package through a handle of its own. The flag makes later calls skip it.
  if (NewInstancePending && !ComponentIdsRenewed) {
    ComponentIdsRenewed = true;
    RegenerateComponentIds(packagePath);
  }
  // The queue is owned here from now on and freed on return; null means nothing was queued.
  std::unique_ptr<TMsiPropertyQueue> queue = TakePackagePropertyQueue();
  if (!queue) return;
  THandle db;
  if (!OpenDatabase(packagePath, db)) return;
  const int count = queue->Names.Count();
  for (int i = 0; i < count; ++i) {
    // The instance's codes are written once, in the last pass: with three queued properties that
    // is i = 2, just before the third is stored.
    if (i == count - 1 && NewInstancePending) {
      THandle si;
      if (OpenSummary(db, si)) {
        SetSummaryText(si, kPidRevision, revisionCode);
        // Setting a summary property changes only the handle's copy; this writes it to the
        // database, and the Commit at the end makes it last.
        MsiApi().SummaryInfoPersist(si.Get());
      }
      si.Reset();
      Run(db, "UPDATE `Property` SET `Value` = ? WHERE `Property` = 'ProductCode'",
          {productCode});
      InstancePackagePath = packagePath;
    }
    const AnsiString& name = queue->Names[i];
    const AnsiString value = PackagePropertyText(queue->Values[i]);
    // The insert fails when the package has the row already; the update then sets it.
    Run(db, "INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)", {name, value});
    // The parameters are swapped against the insert because here the first question mark is the
    // value.
    Run(db, "UPDATE `Property` SET `Value` = ? WHERE `Property` = ?", {value, name});
  }
  Commit(db);
}

void RenamePackageShortcuts(const AnsiString& packagePath, const TStringList& list) {
  THandle db;
  if (!OpenDatabase(packagePath, db)) return;
  // The list holds triples of directory, new name and description. An incomplete triple at the end
  // is ignored. Rows are matched by directory, so shortcuts sharing one get the same name.
  for (int i = 0; i + 2 < list.Count(); i += 3) {
    Run(db, "UPDATE `Shortcut` SET `Name` = ? WHERE `Directory_` = ?", {list[i + 1], list[i]});
    Run(db, "UPDATE `Shortcut` SET `Description` = ? WHERE `Directory_` = ?",
        {list[i + 2], list[i]});
  }
  Commit(db);
}

namespace {

// Some installer engines refuse to change a key column: the row is then copied under the new
// key and the old one deleted.
void RekeyProgId(const THandle& db, const AnsiString& from, const AnsiString& to) {
  const TMsiApi& a = MsiApi();
  if (!a.RecordGetStringA || !a.RecordIsNull) return;
  THandle view, param, row;
  if (a.DatabaseOpenViewA(db.Get(),
                          "SELECT `ProgId_Parent`, `Class_`, `Description`, `Icon_`, "
                          "`IconIndex` FROM `ProgId` WHERE `ProgId` = ?",
                          view.Out()) != kOk)
    return;
  *param.Out() = a.CreateRecord(1);
  a.RecordSetStringA(param.Get(), 1, from.c_str());
  // ProgId is the table's key, so one fetch is enough. The row's record stays readable after its
  // view is closed.
  const bool found = a.ViewExecute(view.Get(), param.Get()) == kOk &&
                     a.ViewFetch(view.Get(), row.Out()) == kOk;
  a.ViewClose(view.Get());
  if (!found) return;
  THandle insert, values;
  if (a.DatabaseOpenViewA(db.Get(),
                          "INSERT INTO `ProgId` (`ProgId`, `ProgId_Parent`, `Class_`, "
                          "`Description`, `Icon_`, `IconIndex`) VALUES (?, ?, ?, ?, ?, ?)",
                          insert.Out()) != kOk)
    return;
  *values.Out() = a.CreateRecord(6);
  a.RecordSetStringA(values.Get(), 1, to.c_str());
  // The new key takes field 1 of the insert, so fields 1 to 4 of the old row move to 2 to 5, and
  // the icon index from 5 to 6.
  for (UINT f = 1; f <= 4; ++f) {
    char text[1024] = {};
    DWORD size = sizeof text;
    if (a.RecordGetStringA(row.Get(), f, text, &size) == kOk)
      a.RecordSetStringA(values.Get(), f + 1, text);
  }
  // An empty icon index stays empty in the copy; read as an integer it would come back as the
  // installer's marker value.
  if (!a.RecordIsNull(row.Get(), 5))
    a.RecordSetInteger(values.Get(), 6, a.RecordGetInteger(row.Get(), 5));
  const bool inserted = a.ViewExecute(insert.Get(), values.Get()) == kOk;
  a.ViewClose(insert.Get());
  // The old row goes only once its copy is in, so a failed insert leaves the original registration
  // intact.
  if (inserted) Run(db, "DELETE FROM `ProgId` WHERE `ProgId` = ?", {from});
}

}  // namespace

void RenamePackageProgIds(const AnsiString& packagePath, const TStringList& list) {
  THandle db;
  if (!OpenDatabase(packagePath, db)) return;
  for (int i = 0; i + 2 < list.Count(); i += 3) {
    // The triples are old key, new key and description. The description goes first, while the row
    // is still found under the old key; RekeyProgId then copies it along.
    Run(db, "UPDATE `ProgId` SET `Description` = ? WHERE `ProgId` = ?", {list[i + 2], list[i]});
    if (!Run(db, "UPDATE `ProgId` SET `ProgId` = ? WHERE `ProgId` = ?", {list[i + 1], list[i]}))
      RekeyProgId(db, list[i], list[i + 1]);
  }
  Commit(db);
}

void SetPackagePlatform(const AnsiString& packagePath, const AnsiString& platform) {
  const TMsiApi& a = MsiApi();
  bool replaced = false;
  {
    // The inner block closes this database handle before UpdateEveryRow opens the package again.
    THandle db, si;
    if (!OpenDatabase(packagePath, db) || !OpenSummary(db, si)) return;
    char buffer[260] = {};
    DWORD size = sizeof buffer;
    UINT type = 0;
    INT intValue = 0;
    FILETIME ft{};
    a.SummaryInfoGetPropertyA(si.Get(), kPidTemplate, &type, &intValue, &ft, buffer, &size);
    // Only the platform half of the template changes: Intel;1033 becomes x64;1033 for x64, and
    // replaced is set to true.
    SetSummaryText(si, kPidTemplate, SwitchTemplatePlatform(buffer, platform, replaced));
    a.SummaryInfoPersist(si.Get());
    si.Reset();
    Commit(db);
  }
  // A template that already named the platform leaves the component attributes untouched.
  if (!replaced) return;
  UpdateEveryRow(packagePath, "SELECT `Attributes` FROM `Component`", [&](MSIHANDLE_T row) {
    a.RecordSetInteger(row, 1, ComponentAttributesFor(a.RecordGetInteger(row, 1), platform));
  });
}

void SetPackageWordCount(const AnsiString& packagePath) {
  const TMsiApi& a = MsiApi();
  THandle db, si;
  if (!OpenDatabase(packagePath, db) || !OpenSummary(db, si)) return;
  // Long file names, uncompressed source, no administrative image, no elevation needed.
  a.SummaryInfoSetPropertyA(si.Get(), kPidWordCount, kVtI4, 8, nullptr, nullptr);
  a.SummaryInfoPersist(si.Get());
  si.Reset();
  Commit(db);
}

void CleanTempPackages(const AnsiString& productCode) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\TempPackages", 0,
                    KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
    return;
  TStringList names;
  // The names are collected before anything is deleted, since a deletion during the enumeration
  // would shift the indexes. size is set anew in each pass because the call overwrites it with the
  // name's length.
  for (DWORD i = 0;; ++i) {
    char name[16384];
    DWORD size = sizeof name;
    if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    names.Add(AnsiString(name, size));
  }
  const AnsiString code = UpperCase(productCode);
  for (int i = names.Count() - 1; i >= 0; --i) {
    // The code may stand anywhere in the value's name. The comparison is case-sensitive against
    // the upper-cased code.
    if (names[i].find(code) == AnsiString::npos) continue;
    if (RegDeleteValueA(key, names[i].c_str()) != ERROR_SUCCESS) break;
  }
  RegCloseKey(key);
}

namespace {

bool ReadText(HKEY key, const char* name, AnsiString& value) {
  char data[4096] = {};
  DWORD size = sizeof data - 1, type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
      ERROR_SUCCESS)
    return false;
  // The stored size may or may not count a closing zero, so one is dropped if present: abc stored
  // in four bytes gives three characters.
  value.assign(data, size && data[size - 1] == 0 ? size - 1 : size);
  return true;
}

// The size includes the closing zero, as the registry expects for text values.
void WriteText(HKEY key, const AnsiString& name, const AnsiString& value) {
  RegSetValueExA(key, name.c_str(), 0, IsWindowsNT() ? REG_EXPAND_SZ : REG_SZ,
                 reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

// The three keys are handled independently, so a missing or locked one does not keep the others
// from being repaired.
void RepairUnder(HKEY root, const AnsiString& prefix, const AnsiString& packageFolder,
                 const AnsiString& dataDir, const AnsiString& mediaDir) {
  HKEY key;
  if (RegOpenKeyExA(root, (prefix + "SourceList\\").c_str(), 0, KEY_READ | KEY_WRITE, &key) ==
      ERROR_SUCCESS) {
    AnsiString last;
    // A failed read leaves last empty, and the package folder is then written on its own.
    ReadText(key, "LastUsedSource", last);
    WriteText(key, "LastUsedSource", RepairedLastUsedSource(last, packageFolder));
    RegCloseKey(key);
  }
  if (RegOpenKeyExA(root, (prefix + "SourceList\\Media\\").c_str(), 0, KEY_READ | KEY_WRITE,
                    &key) == ERROR_SUCCESS) {
    AnsiString old;
    // Unlike LastUsedSource, this value is replaced only where it already exists.
    if (ReadText(key, "MediaPackage", old)) WriteText(key, "MediaPackage", mediaDir);
    RegCloseKey(key);
  }
  if (RegOpenKeyExA(root, (prefix + "SourceList\\Net\\").c_str(), 0, KEY_READ | KEY_WRITE,
                    &key) == ERROR_SUCCESS) {
    TStringList names;
    for (DWORD i = 0;; ++i) {
      char name[256];
      DWORD size = sizeof name;
      if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      names.Add(AnsiString(name, size));
    }
    // Existing network sources are kept and two are appended: after values 1 and 2 the package
    // folder becomes 3 and the data folder 4.
    const int n = NextNetSourceIndex(names);
    WriteText(key, IntToStr(n), packageFolder);
    WriteText(key, IntToStr(n + 1), dataDir);
    RegCloseKey(key);
  }
}

}  // namespace

void RepairSourceList(const AnsiString& productCode, const AnsiString& packageFolder,
                      const AnsiString& dataDir, const AnsiString& mediaDir) {
  const AnsiString packed = PackGuid(productCode);
  // An empty packed code would make the paths below point at the Products key itself rather than
  // at one product.
  if (packed.empty()) return;
  RepairUnder(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Installer\\Products\\" + packed + "\\",
              packageFolder, dataDir, mediaDir);
  RepairUnder(HKEY_CLASSES_ROOT, "Installer\\Products\\" + packed + "\\", packageFolder,
              dataDir, mediaDir);
}

AnsiString SystemErrorText(DWORD code) {
  std::unique_ptr<char[]> text(new char[10241]);
  // Inserts are ignored because no arguments are passed for placeholders such as %1. On failure n
  // is 0 and the result is empty.
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, text.get(), 10241, nullptr);
  AnsiString s(text.get(), n);
  // The cast keeps characters above 127 from comparing as negative and being trimmed as blanks.
  while (!s.empty() && (static_cast<unsigned char>(s.back()) < '!' || s.back() == '.'))
    s.pop_back();
  return s;
}

AnsiString CurrentUserAccountName() {
  if (!IsWindowsNT()) {
    char name[260] = {};
    DWORD size = sizeof name;
    return GetUserNameA(name, &size) ? AnsiString(name) : AnsiString();
  }
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &token)) return AnsiString();
  AnsiString result;
  DWORD size = 0;
  // This first call is meant to fail; it only reports the size needed for the user's record.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::unique_ptr<BYTE[]> buffer(new BYTE[size ? size : 1]);
  if (size && GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) {
    char name[260] = {}, domain[260] = {};
    DWORD nameSize = sizeof name, domainSize = sizeof domain;
    SID_NAME_USE use;
    // The SID lies inside buffer, which therefore has to live until the lookup is done.
    if (LookupAccountSidA(nullptr, reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, name,
                          &nameSize, domain, &domainSize, &use))
      result = AnsiString(domain) + "\\" + name;
  }
  CloseHandle(token);
  return result;
}

bool IsInstalledPackageCode(const AnsiString& productCode, const AnsiString& packageCode) {
  const TMsiApi& a = MsiApi();
  if (!a.GetProductInfoA) return false;
  char value[260] = {};
  DWORD size = sizeof value;
  // An unknown product, or one whose code cannot be read, counts as not matching.
  if (a.GetProductInfoA(productCode.c_str(), "PackageCode", value, &size) != kOk) return false;
  return SameText(value, packageCode);
}

// Undo log: any four files read without fault, what is storable writes back the same, and a
// replay of any log changes nothing on the machine that its records do not name.
#include <cstdint>
#include <cstdlib>
#include <set>

#include "backends/native/UndoLog.h"
#include "backends/native/tests/FakeUndoSystem.h"
#include "core/VariableManager.h"

namespace {
// Must agree with TFuzzContext: the cache root, then the revision code "R", then the product code
// "P". The log files are planted under this name plus their suffixes.
const char kBase[] = "C:\\Cache\\R\\P";

class TFuzzContext : public TUndoContext {
 public:
  bool Abort = false;
  AnsiString ProductCode() override { return "P"; }
  AnsiString RevisionCode() override { return "R"; }
  AnsiString LogCacheRoot() override { return "C:\\Cache\\"; }
  // Clearing retry keeps a step that fails each time from being repeated without end. Abort comes
  // from the lowest bit of the input's first byte, so both answers get tried.
  bool HandleError(const AnsiString&, uint32_t, bool& retry) override {
    retry = false;
    return Abort;
  }
};

void Populate(TFakeUndoSystem& sys) {
  // The predefined root keys as signed 32-bit numbers: 0x80000002 is HKEY_LOCAL_MACHINE and
  // 0x80000001 is HKEY_CURRENT_USER.
  const int32_t hklm = INT32_MIN + 2, hkcu = INT32_MIN + 1;
  for (const char* f : {"C:\\App\\a.dll", "C:\\App\\Sub\\b.txt", "C:\\Windows\\win.ini", "C:\\x"})
    sys.AddFile(f);
  sys.AddFolder("C:\\Empty\\Deeper");
  sys.AddKey(hklm, "Software\\App\\Empty");
  sys.AddKey(hklm, "Software\\Other");
  sys.RegWriteText(hklm, "Software\\App", "v", "1", false);
  sys.RegWriteText(hkcu, "Environment", "PATH", "C:\\A;C:\\B", true);
  sys.RegWriteDword(hklm, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls",
                    "C:\\App\\a.dll", 1);
  sys.RegWriteDword(hklm, "SOFTWARE\\ODBC\\ODBCINST.INI\\Drv", "UsageCount", 1);
  sys.IniWrite("C:\\a.ini", "S", "K", "x, y");
  sys.Services.insert("Svc");
  // Drops the entries made by the seeding, so that the journal checked later holds the replay's
  // changes.
  sys.Journal.clear();
}

bool Named(const std::set<AnsiString, TNoCase>& items, const AnsiString& s) {
  return items.count(ExcludeTrailingPathDelimiter(s)) > 0 || items.count(s) > 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const AnsiString input(reinterpret_cast<const char*>(data), size);
  undolog::TUndoLogFiles files;
  size_t part = 0;
  for (char c : input) {
    // A 0xFF byte moves on to the next file. Once the last file is reached, further ones are kept
    // as its text.
    if (c == '\xff' && part + 1 < undolog::ufCount) ++part;
    else files.Text[part] += c;
  }
  const std::vector<undolog::TUndoRecord> records = undolog::ParseUndoLog(files);
  std::vector<undolog::TUndoRecord> storable;
  for (const auto& r : records)
    if (undolog::IsStorableRecord(r)) storable.push_back(r);
  // Only storable records must survive formatting and parsing unchanged; the others still take
  // part in the replay below.
  if (undolog::ParseUndoLog(undolog::FormatUndoLog(storable)) != storable) std::abort();

  std::set<AnsiString, TNoCase> items;
  for (const auto& r : records)
    for (const AnsiString& item : undolog::SplitUndoData(r.Element, r.Data)) items.insert(item);

  TFakeUndoSystem sys;
  TFuzzContext ctx;
  ctx.Abort = size > 0 && (data[0] & 1);
  Populate(sys);
  sys.AddFolder("C:\\Cache\\R");
  for (int f = 0; f < undolog::ufCount; ++f)
    sys.Files[AnsiString(kBase) + undolog::kUndoFileSuffixes[f]] = files.Text[f];
  // Taken after the log files are planted, so these count as present before the replay.
  const auto filesBefore = sys.Files;
  const auto foldersBefore = sys.Folders;
  SetUndoSystem(&sys);
  SetUndoContext(&ctx);
  ClearPendingUndoEntries();
  try {
    ReplayUndoLog(true);
  } catch (const Exception&) {
  }
  // Both pointers lead to locals of this function, so they are reset on the exception path too.
  SetUndoSystem(nullptr);
  SetUndoContext(nullptr);

  for (const auto& f : filesBefore) {
    // The log's own files may change or vanish; sizeof counts the closing NUL, hence the - 1.
    if (CompareText(f.first.substr(0, sizeof kBase - 1), kBase) == 0) continue;
    auto now = sys.Files.find(f.first);
    if ((now == sys.Files.end() || now->second != f.second) && !Named(items, f.first)) std::abort();
  }
  for (const auto& d : foldersBefore)
    if (!sys.Folders.count(d) && !Named(items, d) && d != "C:\\Cache\\R") std::abort();
  const AnsiString odbc = "SOFTWARE\\ODBC\\ODBCINST.INI\\";
  for (const AnsiString& j : sys.Journal) {
    // Split at the first blank only, since a path may hold more of them.
    const size_t blank = j.find(' ');
    const AnsiString kind = j.substr(0, blank), target = j.substr(blank + 1);
    const AnsiString key = ExtractFileDir(target), name = ExtractFileName(target);
    bool ok;
    // A value passes if a record names its key or the value itself. Below the ODBC key the short
    // name will do: for "SOFTWARE\ODBC\ODBCINST.INI\Drv\UsageCount", a record naming "Drv" is
    // enough.
    if (kind == "regdel" || kind == "regset")
      ok = Named(items, key) || Named(items, name) ||
           (CompareText(key.substr(0, odbc.size()), odbc) == 0 && Named(items, key.substr(odbc.size())));
    else if (kind == "regdelkey")
      ok = Named(items, target) ||
           (CompareText(target.substr(0, odbc.size()), odbc) == 0 && Named(items, target.substr(odbc.size())));
    else
      ok = Named(items, target);
    if (!ok) std::abort();
  }
  return 0;
}

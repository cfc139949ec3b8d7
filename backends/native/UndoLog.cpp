/*
 * Records what an install did and replays the records backwards to uninstall it or roll it back.
 * New records wait in memory until a flush appends them to the parallel files under one base path;
 * a replay flushes, reads and parses those files, then reverses each record according to its
 * element name. System access and user interaction go through two replaceable objects. A rollback
 * depends on the log's record count being noted before the run's own records are flushed.
 */
#include "backends/native/UndoLog.h"

#include <map>
#include <mutex>

#include "base/SyncObjs.h"
#include "core/EngineMessages.h"
#include "core/SetupEntry.h"
#include "core/VariableManager.h"

using undolog::TUndoRecord;

namespace {

// Null selects the built-in default. Nothing here deletes an installed object, so whoever sets one
// has to keep it alive while it is in use.
TUndoSystem* gSystem = nullptr;
TUndoContext* gContext = nullptr;

TUndoContext& DefaultContext() {
  static TUndoContext context;
  return context;
}

const char kSharedDllsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";
const char kSharedDllsPath[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls\\";
const char kOdbcInstKey[] = "SOFTWARE\\ODBC\\ODBCINST.INI\\";
const char kIdentCacheKey[] = "SOFTWARE\\Harrowgate\\Brambleworks\\Ident.Cache\\";
const int32_t kHkcu = undolog::kRootHandleBase + 1;
const int32_t kHklm = undolog::kRootHandleBase + 2;

struct TPendingRecord {
  TUndoRecord Record;
  TUndoTicket Ticket;
};

// Pending records are made on the worker and flushed from the main thread: one lock for all.
TCriticalSection gLock;
std::vector<TPendingRecord> gPending;
// Starts at 1 because 0 is the ticket for "nothing was recorded".
TUndoTicket gNextTicket = 1;
// Per log base: its record count when this run first touched it. A rollback replays only the
// records behind that count.
std::map<AnsiString, size_t> gRunStart;
bool gRunBegun = false;
// LoadUndoLog / SaveUndoLog.
bool gLoaded = false;
AnsiString gLoadedBase;
undolog::TUndoLogFiles gLoadedFiles;

// An unset variable leaves logging on; only the word FALSE, in either case, turns it off.
bool LoggingOff() { return SameText(GetVariable("NATIVE_LOGGING"), "FALSE"); }

AnsiString ParentLevel(const AnsiString& level) {
  return ExcludeTrailingPathDelimiter(ExtractFileDir(level));
}

bool ReadLog(const AnsiString& base, undolog::TUndoLogFiles& files) {
  for (int f = 0; f < undolog::ufCount; ++f)
    if (!UndoSystem().ReadFile(base + undolog::kUndoFileSuffixes[f], files.Text[f])) return false;
  return true;
}

// A log with a file missing or unreadable counts as 0 records.
size_t RecordCount(const AnsiString& base) {
  undolog::TUndoLogFiles files;
  if (!UndoLogExists(base) || !ReadLog(base, files)) return 0;
  return undolog::ParseUndoLog(files).size();
}

// Only the first call for a base counts. A later one would include records this run has already
// flushed, and a rollback would then skip them. Callers hold gLock.
void NoteRunStart(const AnsiString& base) {
  if (!gRunStart.count(base)) gRunStart[base] = RecordCount(base);
}

void WriteLog(const AnsiString& base, const undolog::TUndoLogFiles& files) {
  for (int f = 0; f < undolog::ufCount; ++f)
    if (!UndoSystem().WriteFile(base + undolog::kUndoFileSuffixes[f], files.Text[f]))
      throw EInOutError("Cannot write the undo log " + base + undolog::kUndoFileSuffixes[f]);
}

void DeleteLog(const AnsiString& base) {
  for (const char* suffix : undolog::kUndoFileSuffixes) UndoSystem().DeleteFile(base + suffix);
}

AnsiString WithSlash(const AnsiString& part) { return IncludeTrailingPathDelimiter(part); }

// ---- Replay ----

enum class TStep { Done, Aborted, Terminated };

// Undoes one record. A new object is made for each, so both flags start out false. Aborted means
// an error answer stopped the work and the record must stay in the log; Terminated means the
// record was handled, but the user interface asked to go no further.
class TReplay {
 public:
  TReplay(bool uninstall, int64_t total) : FUninstall(uninstall), FTotal(total) {}

  TStep Record(const TUndoRecord& r);

 private:
  TUndoSystem& Sys() { return UndoSystem(); }
  TUndoContext& Ctx() { return UndoContext(); }
  void Trace(const AnsiString& s) { Ctx().Trace(s); }

  // The retry loop: op gives a system error code (0 on success).
  template <class Op>
  bool Retried(const AnsiString& object, Op op) {
    // HandleError returning true aborts the replay; false with retry set runs op again; false
    // without it gives up on this object only. A false result therefore has two meanings, and
    // callers check FAborted to tell them apart.
    for (;;) {
      uint32_t code = op();
      if (code == 0) return true;
      bool retry = false;
      if (Ctx().HandleError(Sys().ErrorText(code) + "\r\r" + object, code, retry)) {
        FAborted = true;
        return false;
      }
      if (!retry) return false;
    }
  }

  void Step(const AnsiString& text, int64_t weight) {
    // The position lives in a variable because each record has its own TReplay. With a total of 10
    // and weights 4 and then 3, an uninstall shows 4 and 7, a rollback 6 and 3.
    int64_t position = StrToInt64Def(GetVariable("NATIVE_PROGRESS"), 0) + weight;
    SetVariable("NATIVE_PROGRESS", IntToStr(position), "Native Engine Progress");
    // A rollback runs the bar backwards.
    int64_t shown = FUninstall ? position : FTotal - position;
    // The progress report can stop an uninstall but not a rollback.
    if (!Ctx().ReportProgress(text, shown, FTotal) && FUninstall) FTerminated = true;
  }

  bool DeleteFileRule(const AnsiString& file);
  void DeleteRegistry(const std::vector<AnsiString>& items, int64_t weight);
  void Unshare(const AnsiString& file, bool selfRegistering, int64_t weight);
  void DeleteOdbcDriver(const std::vector<AnsiString>& items, int64_t weight);
  void DeleteEnvironment(const std::vector<AnsiString>& items, int64_t weight);
  void RemoveIniEntry(const std::vector<AnsiString>& items, int64_t weight);
  void DeleteFolder(const std::vector<AnsiString>& items, int64_t weight);

  bool FUninstall;
  int64_t FTotal;
  bool FAborted = false;
  bool FTerminated = false;
};

// A short line yields empty items instead of an index past the end.
AnsiString Item(const std::vector<AnsiString>& items, size_t i) {
  return i < items.size() ? items[i] : AnsiString();
}

bool TReplay::DeleteFileRule(const AnsiString& file) {
  bool ok = Retried(file, [&]() -> uint32_t {
    uint32_t code = Sys().DeleteFile(file);
    // A delete that fails on a file no longer there counts as done. For a file still present,
    // ClearLockedFile decides: true leaves it for deletion at reboot, false with movedAside set
    // also counts as done, and anything else goes to the retry question with the original code.
    if (code == 0 || !Sys().FileExists(file)) return 0;
    bool movedAside = false;
    if (Sys().ClearLockedFile(file, movedAside)) {
      Sys().DeleteAtReboot(file);
      Ctx().SetRebootNeeded();
      return 0;
    }
    return movedAside ? 0 : code;
  });
  if (ok) Trace("          < " + file + " >");
  return ok;
}

// Items are root, key, value name, then the key levels that were missing when the record was made,
// as AddUndoEntry lists them.
void TReplay::DeleteRegistry(const std::vector<AnsiString>& items, int64_t weight) {
  int32_t root;
  if (!undolog::RootFromHandleText(Item(items, 0), root)) return;
  const AnsiString rootName = undolog::RootDisplayName(root);
  const AnsiString key = Item(items, 1), name = Item(items, 2);
  const AnsiString object = WithSlash(rootName) + WithSlash(key) + WithSlash(name);
  bool ok = Retried(object, [&]() -> uint32_t {
    uint32_t code = Sys().RegDeleteValue(root, key, name);
    // An error matters only if the value still exists; one already removed raises no question. The
    // key and folder deletions judge their errors the same way.
    return code != 0 && Sys().RegValueExists(root, key, name) ? code : 0;
  });
  if (FAborted) return;
  if (ok) Trace("          < " + object + " >");
  // The levels this record created: the key itself and its parents, deepest first. A level
  // that is not the key or one of its parents ends the walk (a damaged line).
  AnsiString expected = ExcludeTrailingPathDelimiter(key);
  // For key "Software\A\B" with levels "Software\A\B" and "Software\A", the first matches and is
  // deleted if empty, expected moves up to "Software\A", and that goes next. "Software" is not
  // listed, so it stays. A level unrelated to the key drives expected to empty and ends the loop.
  for (size_t i = 3; i < items.size(); ++i) {
    const AnsiString level = ExcludeTrailingPathDelimiter(items[i]);
    while (!expected.empty() && !SameText(expected, level)) {
      const AnsiString parent = ParentLevel(expected);
      // A key that ends in a drive-like part ("...\C:") has no parent to walk to.
      expected = parent == expected ? AnsiString() : parent;
    }
    if (level.empty() || expected.empty()) break;
    // A level that still holds something stays, and so must its parents, since they contain it.
    if (!Sys().RegKeyEmpty(root, level)) break;
    const AnsiString levelText = WithSlash(rootName) + level;
    bool deleted = Retried(levelText, [&]() -> uint32_t {
      uint32_t code = Sys().RegDeleteKey(root, level);
      return code != 0 && Sys().RegKeyExists(root, level) ? code : 0;
    });
    if (FAborted) return;
    if (!deleted) break;
    Trace("          < " + levelText + " >");
    expected = ParentLevel(level);
  }
  Step(WithSlash(rootName) + WithSlash(key) + name, weight);
}

void TReplay::Unshare(const AnsiString& file, bool selfRegistering, int64_t weight) {
  Step(kSharedDllsPath + file, weight);
  // Without a shared count the file is left alone, though its weight has already been added to the
  // progress.
  if (file.empty() || !Sys().RegValueExists(kHklm, kSharedDllsKey, file)) return;
  uint32_t stored = 0;
  // An unreadable count is taken as 10000, so 9999 is written back and the file stays. The 64-bit
  // type lets a stored 0 become -1 instead of wrapping round, which leads to deletion just as a
  // stored 1 does.
  int64_t count = Sys().RegReadDword(kHklm, kSharedDllsKey, file, stored) ? stored : 10000;
  count -= 1;
  bool ok = Retried(kSharedDllsPath + file, [&]() -> uint32_t {
    return count > 0 ? Sys().RegWriteDword(kHklm, kSharedDllsKey, file, static_cast<uint32_t>(count))
                     : Sys().RegDeleteValue(kHklm, kSharedDllsKey, file);
  });
  if (FAborted || !ok) return;
  if (count <= 0) {
    if (selfRegistering) {
      // Weight 0 changes the text shown without moving the bar. Unregistering has to come before
      // the deletion, because a self-registering file carries its own unregistration code.
      Step("unregsvr32 " + file, 0);
      Sys().UnregisterFile(file);
    }
    if (!DeleteFileRule(file)) return;
  }
  Trace("        < " + file + " >");
}

void TReplay::DeleteOdbcDriver(const std::vector<AnsiString>& items, int64_t weight) {
  const AnsiString driver = Item(items, 0);
  Step(driver, weight);
  // A driver whose key has gone was removed by someone else: nothing of it is ours to touch.
  const AnsiString key = kOdbcInstKey + driver;
  if (driver.empty() || !Sys().RegKeyExists(kHklm, key)) return;
  uint32_t stored = 1;
  // A missing UsageCount is read as 1, making this product the only user. A stored 2 is written
  // back as 1 and the driver stays; a stored 1 goes on to remove the two files, the driver's key
  // and its entry under "ODBC Drivers".
  if (!Sys().RegReadDword(kHklm, key, "UsageCount", stored)) stored = 1;
  int64_t count = static_cast<int64_t>(stored) - 1;
  if (count > 0) {
    const AnsiString object = key + "\\UsageCount\\" + IntToStr(count);
    if (Retried(object, [&] {
          return Sys().RegWriteDword(kHklm, key, "UsageCount", static_cast<uint32_t>(count));
        }))
      Trace("        < " + object + " >");
    return;
  }
  // Each step stands on its own: a file the policy left in place keeps nothing else behind.
  if (!Item(items, 1).empty()) DeleteFileRule(Item(items, 1));
  if (!FAborted && !Item(items, 2).empty()) DeleteFileRule(Item(items, 2));
  if (FAborted) return;
  if (Retried(key, [&]() -> uint32_t {
        uint32_t code = Sys().RegDeleteKey(kHklm, key);
        return code != 0 && Sys().RegKeyExists(kHklm, key) ? code : 0;
      }))
    Trace("        < " + key + " >");
  if (FAborted) return;
  const AnsiString drivers = AnsiString(kOdbcInstKey) + "ODBC Drivers";
  if (Retried(key, [&]() -> uint32_t {
        uint32_t code = Sys().RegDeleteValue(kHklm, drivers, driver);
        return code != 0 && Sys().RegValueExists(kHklm, drivers, driver) ? code : 0;
      }))
    Trace("        < " + drivers + "\\" + driver + " >");
}

void TReplay::DeleteEnvironment(const std::vector<AnsiString>& items, int64_t weight) {
  int32_t root;
  if (!undolog::RootFromHandleText(Item(items, 0), root)) return;
  const AnsiString key = Item(items, 1), name = Item(items, 2), value = Item(items, 3);
  if (name.empty()) return;
  // Anything but "1", a missing item included, selects the expandable form, and the same flag is
  // used for reading and writing back.
  const bool expand = Item(items, 4) != "1";
  AnsiString text;
  bool ok;
  // Item 5 true removes the whole variable whatever it holds now. Otherwise only this record's
  // value is taken out of the current text, and if it cannot be found the variable is left
  // untouched.
  if (TextToBool(Item(items, 5))) {
    ok = Retried(name + "=", [&]() -> uint32_t {
      uint32_t code = Sys().RegDeleteValue(root, key, name);
      return code != 0 && Sys().RegValueExists(root, key, name) ? code : 0;
    });
  } else {
    if (!Sys().RegReadText(root, key, name, expand, text) || text.empty()) return;
    if (!undolog::RemoveEnvironmentItem(text, value)) return;
    // Nothing left but what this product put there: the variable goes, as it came.
    ok = Retried(name + "=" + text, [&]() -> uint32_t {
      if (!text.empty()) return Sys().RegWriteText(root, key, name, text, expand);
      uint32_t code = Sys().RegDeleteValue(root, key, name);
      return code != 0 && Sys().RegValueExists(root, key, name) ? code : 0;
    });
  }
  if (FAborted) return;
  if (ok) {
    Trace("        < " + name + "=" + text + " >");
    // Running programs such as Explorer learn of a changed variable only through this notice, so
    // it follows a successful change.
    Sys().BroadcastEnvironmentChange();
  }
  Step(name + "=" + text, weight);
}

void TReplay::RemoveIniEntry(const std::vector<AnsiString>& items, int64_t weight) {
  const AnsiString file = Item(items, 0), section = Item(items, 1), key = Item(items, 2),
                   value = Item(items, 3);
  // Without a file the system would pick its own (win.ini).
  if (file.empty() || section.empty() || key.empty()) return;
  AnsiString text;
  // An empty value means the whole key goes: text stays empty, which selects IniDeleteKey below.
  // With a value, only that item leaves the list and the rest is written back, so the key is
  // deleted only when nothing remains.
  if (!value.empty()) {
    text = Sys().IniRead(file, section, key);
    if (text.empty() || Pos(UpperCase(value), UpperCase(text)) == 0) return;
    if (!undolog::RemoveIniListItem(text, value)) return;
  }
  const AnsiString object = file + ": [" + section + "] " + key + "=" + text;
  bool ok = Retried(object, [&] {
    return text.empty() ? Sys().IniDeleteKey(file, section, key)
                        : Sys().IniWrite(file, section, key, text);
  });
  if (FAborted) return;
  if (ok) Trace("        < " + object + " >");
  // The install's key was the section's only one: the section goes with it.
  if (ok && text.empty()) Sys().IniDropEmptySection(file, section);
  Step(object, weight);
}

void TReplay::DeleteFolder(const std::vector<AnsiString>& items, int64_t weight) {
  AnsiString expected;
  // Levels come deepest first: "C:\A\B" is removed if empty, then "C:\A" is expected and treated
  // alike. The first item has nothing to be compared with. A folder that still has content ends
  // the walk, since its parents cannot be empty either.
  for (const AnsiString& item : items) {
    const AnsiString level = ExcludeTrailingPathDelimiter(item);
    // Each level is the parent of the one before (a damaged line ends the walk).
    if (level.empty() || (!expected.empty() && !SameText(level, expected))) break;
    if (!Sys().IsFolderEmpty(level)) break;
    bool ok = Retried(level, [&]() -> uint32_t {
      uint32_t code = Sys().RemoveFolder(level);
      return code != 0 && Sys().DirectoryExists(level) ? code : 0;
    });
    if (FAborted || !ok) break;
    Trace("          < " + level + " >");
    expected = ParentLevel(level);
    // A root is its own parent, so there is nothing further up.
    if (SameText(expected, level)) break;
  }
  if (FAborted) return;
  // The whole weight is added in one step, however many levels were really removed.
  Step(Item(items, 0), weight);
}

TStep TReplay::Record(const TUndoRecord& r) {
  const AnsiString& e = r.Element;
  Trace("        <" + e + ">");
  Ctx().SetPackagePlatform(r.Bitness);
  // Has to be paired with EndPlatform on both ways out, which is why the catch block below ends it
  // before rethrowing.
  Sys().BeginPlatform(r.Bitness);
  const std::vector<AnsiString> items = undolog::SplitUndoData(e, r.Data);
  Trace("        < " + undolog::JoinUndoItems(items) + " >");
  const AnsiString first = Item(items, 0);
  try {
    // An element that matches none of these names changes nothing and still returns Done, so it
    // leaves the log like a handled record.
    if (e == "Delete Registry") {
      DeleteRegistry(items, r.Weight);
    } else if (e == "Delete File") {
      if (!first.empty()) DeleteFileRule(first);
      if (!FAborted) Step(first, r.Weight);
    } else if (e == "Unshare File" || e == "Unshare Self Registering File") {
      Unshare(first, e == "Unshare Self Registering File", r.Weight);
    } else if (e == "Unregister File") {
      Step("unregsvr32 " + first, r.Weight);
      if (!first.empty()) Sys().UnregisterFile(first);
      Trace("        < " + first + " >");
    } else if (e == "Remove Assembly") {
      if (!first.empty() && Sys().RemoveAssembly(first, Ctx().ProductCode()))
        Trace("        < GAC: " + first + " >");
      Step("GAC: " + first, r.Weight);
    } else if (e == "Delete Service") {
      if (!first.empty() && Retried(first, [&] { return Sys().DeleteService(first); }))
        Trace("        < " + first + " >");
      if (!FAborted) Step(first, r.Weight);
    } else if (e == "Delete ODBC Driver") {
      DeleteOdbcDriver(items, r.Weight);
    } else if (e == "Remove ODBC DSN") {
      Step(first, r.Weight);
      if (!first.empty() && Sys().RemoveOdbcDsn(TextToBool(Item(items, 2)), Item(items, 1), first))
        Trace("        < " + first + " >");
    } else if (e == "Delete Environment") {
      DeleteEnvironment(items, r.Weight);
    } else if (e == "Remove INI Entry") {
      RemoveIniEntry(items, r.Weight);
    } else if (e == "Delete Folder") {
      DeleteFolder(items, r.Weight);
    }
  } catch (...) {
    Trace("        </" + e + ">");
    Sys().EndPlatform();
    throw;
  }
  Trace("        </" + e + ">");
  Sys().EndPlatform();
  if (FAborted) return TStep::Aborted;
  return FTerminated ? TStep::Terminated : TStep::Done;
}

}  // namespace

// ---- Seams ----

bool TUndoContext::FileExists(const AnsiString& path) { return UndoSystem().FileExists(path); }
bool TUndoContext::DirectoryExists(const AnsiString& path) {
  return UndoSystem().DirectoryExists(path);
}
bool TUndoContext::ReadIdentCacheFolder(const AnsiString& productCode, AnsiString& folder) {
  const AnsiString key = kIdentCacheKey + productCode;
  // The machine-wide key wins whenever it exists; the user's is not tried even if the value under
  // the first cannot be read.
  const int32_t root = UndoSystem().RegKeyExists(kHklm, key) ? kHklm : kHkcu;
  return UndoSystem().RegReadText(root, key, "", false, folder);
}

void SetUndoSystem(TUndoSystem* system) { gSystem = system; }
TUndoSystem& UndoSystem() {
  if (!gSystem) {
    // Created on the first call that finds no installed object, and kept for the life of the
    // process.
    static TUndoSystem* platform = CreatePlatformUndoSystem();
    return *platform;
  }
  return *gSystem;
}
void SetUndoContext(TUndoContext* context) { gContext = context; }
TUndoContext& UndoContext() { return gContext ? *gContext : DefaultContext(); }

// ---- Pending records ----

TUndoTicket AddUndoEntry(const AnsiString& actionName, const std::vector<AnsiString>& items) {
  // Has to run before the action it describes: the two level kinds record which keys or folders
  // are missing at this moment. Called afterwards, it would find them present and the undo would
  // leave them behind. Returns 0 when nothing was kept.
  if (LoggingOff()) return 0;
  const undolog::TUndoElementRule* rule = undolog::FindUndoRule(actionName);
  if (!rule) return 0;
  TUndoRecord r;
  r.Element = rule->Element;
  r.Weight = rule->Weight;
  r.Bitness = UndoContext().PackagePlatform();
  TUndoSystem& sys = UndoSystem();
  switch (rule->Kind) {
    case undolog::TUndoDataKind::Single:
      r.Data = undolog::WrapUndoData(Item(items, 0));
      break;
    case undolog::TUndoDataKind::ItemList:
      r.Data = undolog::WrapUndoData(undolog::JoinUndoItems(items));
      break;
    case undolog::TUndoDataKind::RegistryLevels: {
      // With only "Software" present, key "Software\A\B" adds the levels "Software\A\B" and
      // "Software\A", and the weight becomes three times the rule's: once for the value and once
      // for each level.
      std::vector<AnsiString> data = {Item(items, 0), Item(items, 1), Item(items, 2)};
      int32_t root;
      if (undolog::RootFromHandleText(data[0], root)) {
        AnsiString level = ExcludeTrailingPathDelimiter(data[1]);
        while (!level.empty() && !sys.RegKeyExists(root, level)) {
          AnsiString parent = ParentLevel(level);
          if (parent == level) break;
          data.push_back(level);
          r.Weight += rule->Weight;
          level = parent;
        }
      }
      r.Data = undolog::JoinUndoItems(data);
      break;
    }
    case undolog::TUndoDataKind::FolderLevels: {
      std::vector<AnsiString> levels;
      AnsiString level = ExcludeTrailingPathDelimiter(Item(items, 0));
      while (!level.empty() && !sys.DirectoryExists(level)) {
        AnsiString parent = ParentLevel(level);
        if (parent == level) break;
        levels.push_back(level);
        level = parent;
      }
      // The folder already existed, so it is not the install's to remove and no record is made.
      if (levels.empty()) return 0;
      r.Weight = rule->Weight * static_cast<int64_t>(levels.size());
      r.Data = undolog::JoinUndoItems(levels);
      break;
    }
  }
  // The log is stored as lines in parallel files, so a line break inside the data would put every
  // following record out of step.
  if (!undolog::IsStorableRecord(r)) {
    UndoContext().Trace("        < undo record not kept: line break in its data >");
    return 0;
  }
  TLockGuard guard(gLock);
  // The count is taken before any record of this run can reach the files, so it covers earlier
  // runs only.
  if (!gRunBegun) {
    gRunBegun = true;
    NoteRunStart(GetUndoLogBase());
  }
  gPending.push_back({r, gNextTicket});
  return gNextTicket++;
}

TUndoTicket AddUndoEntry(const AnsiString& actionName, const AnsiString& data) {
  return AddUndoEntry(actionName, std::vector<AnsiString>{data});
}

void DropLastUndoEntry(TUndoTicket ticket) {
  if (ticket == 0 || LoggingOff()) return;
  TLockGuard guard(gLock);
  // The search is by ticket because another thread may have added a record since. A record already
  // flushed is no longer found here and stays in the log.
  for (size_t i = gPending.size(); i-- > 0;)
    if (gPending[i].Ticket == ticket) {
      gPending.erase(gPending.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

std::vector<TUndoRecord> PendingUndoRecords() {
  TLockGuard guard(gLock);
  std::vector<TUndoRecord> out;
  for (const TPendingRecord& p : gPending) out.push_back(p.Record);
  return out;
}

void ClearPendingUndoEntries() {
  TLockGuard guard(gLock);
  gPending.clear();
  // Forgetting the counts as well makes the next added entry start a new run with a fresh count.
  gRunStart.clear();
  gRunBegun = false;
}

// ---- Files ----

bool UndoLogExists(const AnsiString& base) {
  // The log counts as present only when all its files are; a partial set is treated as none.
  for (const char* suffix : undolog::kUndoFileSuffixes)
    if (!UndoContext().FileExists(base + suffix)) return false;
  return true;
}

AnsiString GetUndoLogBase() {
  // NATIVE_LOGGING is both a switch and a path: it names the base only if a full log already
  // exists there, otherwise the cache path is used. The answer can change as files come and go, so
  // code working on one log asks once and keeps the result.
  const AnsiString logging = GetVariable("NATIVE_LOGGING");
  if (!logging.empty() && !SameText(logging, "FALSE") &&
      UndoContext().DirectoryExists(ExtractFilePath(logging)) && UndoLogExists(logging))
    return logging;
  TUndoContext& ctx = UndoContext();
  return ctx.LogCacheRoot() + ctx.RevisionCode() + "\\" + ctx.ProductCode();
}

void FlushUndoEntries(const AnsiString& base, AnsiString& createdFolder) {
  // Filled in only if this call creates the folder, which lets a replay remove a folder that it
  // made itself.
  createdFolder.clear();
  TLockGuard guard(gLock);
  TUndoSystem& sys = UndoSystem();
  const AnsiString folder = ExtractFilePath(base);
  if (!folder.empty() && !sys.DirectoryExists(folder)) {
    if (gPending.empty()) return;
    if (!sys.ForceDirectories(folder)) throw EInOutError("Cannot create the folder " + folder);
    createdFolder = IncludeTrailingPathDelimiter(folder);
  }
  // Must precede the appends, or the count would take in the records about to be written.
  NoteRunStart(base);
  undolog::TUndoLogFiles lines;
  for (const TPendingRecord& p : gPending) undolog::AppendRecordLines(lines, p.Record);
  for (int f = 0; f < undolog::ufCount; ++f) {
    if (sys.AppendFile(base + undolog::kUndoFileSuffixes[f], lines.Text[f])) continue;
    // Take the lines back from the files that got them, so that the four stay parallel and a
    // later flush of the same records does not write them twice.
    for (int done = 0; done < f; ++done) {
      const AnsiString file = base + undolog::kUndoFileSuffixes[done];
      AnsiString bytes;
      const AnsiString& added = lines.Text[done];
      // The file is cut only if it still ends in exactly the added bytes: one that grew from 100
      // to 120 bytes goes back to 100.
      if (sys.ReadFile(file, bytes) && bytes.size() >= added.size() &&
          bytes.compare(bytes.size() - added.size(), added.size(), added) == 0)
        sys.WriteFile(file, bytes.substr(0, bytes.size() - added.size()));
    }
    throw EInOutError("Cannot write the undo log " + base + undolog::kUndoFileSuffixes[f]);
  }
  // Reached only when every file has its lines; after a throw the records remain pending for
  // another flush.
  gPending.clear();
}

void FlushUndoEntries(const AnsiString& base) {
  AnsiString created;
  FlushUndoEntries(base, created);
}

void BeginUndoRun() {
  TLockGuard guard(gLock);
  // Pending records are not dropped here. Any left over are flushed behind the new count and so
  // belong to the new run.
  gRunStart.clear();
  gRunBegun = true;
  NoteRunStart(GetUndoLogBase());
}

void LoadUndoLog() {
  TLockGuard guard(gLock);
  // The base is remembered with the contents, so that SaveUndoLog writes to the same place even if
  // GetUndoLogBase would answer differently by then.
  gLoadedBase = GetUndoLogBase();
  gLoadedFiles = {};
  gLoaded = UndoLogExists(gLoadedBase) && ReadLog(gLoadedBase, gLoadedFiles);
}

void SaveUndoLog() {
  TLockGuard guard(gLock);
  if (!gLoaded) return;
  // Cleared before writing, so one load serves one save; a second call does nothing, even after a
  // failed write.
  gLoaded = false;
  const AnsiString folder = ExtractFilePath(gLoadedBase);
  if (!folder.empty() && !UndoSystem().DirectoryExists(folder) &&
      !UndoSystem().ForceDirectories(folder))
    throw EInOutError("Cannot create the folder " + folder);
  undolog::TUndoLogFiles files = std::move(gLoadedFiles);
  gLoadedFiles = {};
  WriteLog(gLoadedBase, files);
}

// ---- Replay ----

bool ReplayUndoLog(bool uninstall) {
  TUndoContext& ctx = UndoContext();
  AnsiString base, createdFolder;
  std::vector<TUndoRecord> records;
  size_t first = 0;
  {
    // The lock is not held while records are replayed: the error question waits on the main
    // thread, which may flush.
    TLockGuard guard(gLock);
    base = GetUndoLogBase();
    NoteRunStart(base);
    // Takes gLock again on the same thread, so the lock has to be re-entrant.
    FlushUndoEntries(base, createdFolder);
    undolog::TUndoLogFiles files;
    if (!ReadLog(base, files)) throw EInOutError("Cannot read the undo log " + base);
    records = undolog::ParseUndoLog(files);
    // If the log held 5 records and this run added 3, a rollback handles indexes 7, 6 and 5, an
    // uninstall 7 down to 0. The min covers a log that has become shorter than the noted count.
    first = uninstall ? 0 : std::min(gRunStart[base], records.size());
  }
  int64_t total = 0;
  for (size_t i = first; i < records.size(); ++i) total += records[i].Weight;

  // Replaying overwrites the platform, the progress variable and the total, so all three are saved
  // here and restored on both the normal and the exception path.
  const AnsiString platform = ctx.PackagePlatform();
  const int64_t progressTotal = ctx.ProgressTotal();
  const AnsiString progress = GetVariable("NATIVE_PROGRESS");
  SetVariable("NATIVE_PROGRESS", "0", "Native Engine Progress");
  ctx.SetProgressTotal(total);

  size_t kept = records.size();  // records [0, kept) stay in the log
  bool complete = true;
  try {
    // Newest first, so that a file is gone before the folder created for it is tried. Testing
    // before decrementing keeps the unsigned index valid when first is 0.
    for (size_t i = records.size(); i-- > first;) {
      TReplay replay(uninstall, total);
      TStep step = replay.Record(records[i]);
      if (step == TStep::Aborted) {
        // The aborted record stays for another attempt: stopping at index 5 of 8 keeps records 0
        // to 5. A terminated record was handled, so the same index keeps only 0 to 4, and the
        // replay is complete only if that record was the last one due.
        kept = i + 1;
        complete = false;
        break;
      }
      kept = i;
      if (step == TStep::Terminated) {
        complete = kept == first;
        break;
      }
    }
  } catch (...) {
    SetVariable("NATIVE_PROGRESS", progress, "Native Engine Progress");
    ctx.SetPackagePlatform(platform);
    ctx.SetProgressTotal(progressTotal);
    // Leaves before the log is rewritten, so the files keep every record, those already replayed
    // included.
    throw;
  }
  SetVariable("NATIVE_PROGRESS", progress, "Native Engine Progress");
  ctx.SetPackagePlatform(platform);
  ctx.SetProgressTotal(progressTotal);

  TLockGuard guard(gLock);
  if (kept == 0) {
    // Nothing of the log is left: it is not written back.
    DeleteLog(base);
    if (!createdFolder.empty()) UndoSystem().RemoveFolder(ExcludeTrailingPathDelimiter(createdFolder));
    // The log is gone, so records added later in this run must count from 0.
    gRunStart[base] = 0;
  } else if (kept < records.size()) {
    records.resize(kept);
    WriteLog(base, undolog::FormatUndoLog(records));
  }
  return complete;
}

// ---- Installed product ----

bool IsNativeLogInstalled() {
  // Installed means a full log exists and the cached folder's last part equals the current
  // revision code, so another revision of the same product does not count. An exception along the
  // way is answered as not installed.
  try {
    TUndoContext& ctx = UndoContext();
    if (ctx.ProductCode().empty() || !UndoLogExists(GetUndoLogBase())) return false;
    AnsiString folder;
    if (!ctx.ReadIdentCacheFolder(ctx.ProductCode(), folder)) return false;
    folder = ExcludeTrailingPathDelimiter(folder);
    return !folder.empty() && ExtractFileName(folder) == ctx.RevisionCode();
  } catch (...) {
    return false;
  }
}

int GetProductInstallState(const AnsiString& productCode) {
  // The current product is judged by its own log first; without one, and for other products, the
  // system is asked.
  if (!productCode.empty() && SameText(productCode, UndoContext().ProductCode()) &&
      IsNativeLogInstalled())
    return 5;
  return UndoSystem().QueryProductState(productCode);
}

bool EnsureOriginalSources() {
  TUndoContext& ctx = UndoContext();
  const AnsiString marker = ctx.DataMarkerName();
  // Nothing is asked when the marker is already in DataDir, outside maintenance, or in cache mode
  // 2.
  if (ctx.FileExists(DataDir + marker) || !TextToBool(GetVariable("MAINTENANCE")) ||
      ctx.CacheMode() == 2)
    return true;
  for (;;) {
    AnsiString chosen;
    if (ctx.Silent() || !ctx.ChooseFolder(EngineMessage(17), chosen)) break;
    chosen = IncludeTrailingPathDelimiter(chosen);
    AnsiString dataDir;
    // Either the chosen folder or its "data" subfolder may hold the marker. If neither does, the
    // question is put again; only silent mode or a declined choice leaves the loop, setting
    // LASTERROR and returning false.
    if (ctx.FileExists(chosen + marker)) dataDir = chosen;
    else if (ctx.FileExists(chosen + "data\\" + marker)) dataDir = chosen + "data\\";
    if (!dataDir.empty()) {
      DataDir = dataDir;
      ctx.SetDataDir(dataDir);
      return true;
    }
  }
  SetVariable("LASTERROR", EngineMessage(18), "Native Engine Source Acquisition");
  return false;
}

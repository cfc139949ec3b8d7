#include "backends/native/NativeEngine.h"

#include <charconv>
#include <mutex>

#include "backends/native/NativeRetry.h"
#include "backends/native/UndoLog.h"
#include "base/Classes.h"
#include "core/EngineMessages.h"
#include "core/VariableManager.h"

int NativeResult = 1;
AnsiString NativeErrorText;
bool NativeRebootNeeded = false;
int64_t NativeProgressTotal = 0;
std::vector<AnsiString> NativeCommandParams;

namespace {

// The queue is written on the main thread and copied into each start; the lock keeps a
// given-up worker's late reads apart from the main thread's appends.
std::mutex QueueLock;
std::vector<TNativeQueueEntry> Queue;
int64_t QueueTotal = 0;

const char kErrorSource[] = "Native Error Processor";

bool ParseInt64(const AnsiString& text, int64_t& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last && first != last;
}

AnsiString JoinComma(const std::vector<AnsiString>& items) {
  TStringList list;
  for (const AnsiString& s : items) list.Add(s);
  return list.CommaText();
}

std::vector<AnsiString> SplitComma(const AnsiString& text) {
  TStringList list;
  list.SetCommaText(text);
  std::vector<AnsiString> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

AnsiString UpToBar(const AnsiString& text) { return text.substr(0, text.find('|')); }

AnsiString Dollars(AnsiString text) {
  for (char& c : text)
    if (c == '[' || c == ']') c = '$';
  return text;
}

}  // namespace

bool TNativeHost::ReplayUndoLog(bool uninstall) { return ::ReplayUndoLog(uninstall); }
uint64_t TNativeHost::AddUndoEntry(const AnsiString& action, const AnsiString& data) {
  return ::AddUndoEntry(action, data);
}
uint64_t TNativeHost::AddUndoItems(const AnsiString& action,
                                   const std::vector<AnsiString>& items) {
  return ::AddUndoEntry(action, items);
}
void TNativeHost::DropUndoEntry(uint64_t ticket) { DropLastUndoEntry(ticket); }

int64_t NativeQueueWeight(const AnsiString& action) {
  static const struct {
    const char* name;
    int64_t weight;
  } kWeights[] = {
      {"Write Registry", 512},      {"Control Service", 2097152}, {"Create Shortcut", 10240},
      {"Create File Type", 5120},   {"Create Folder", 1024},      {"Delete Files", 102400},
      {"Set Environment", 1024},    {"Edit INI File", 10240},     {"Create ODBC DSN", 5120},
  };
  for (const auto& w : kWeights)
    if (action == w.name) return w.weight;
  return 0;
}

void AppendNativeQueue(const TNativeQueueEntry& entry, int64_t weight) {
  std::lock_guard<std::mutex> lock(QueueLock);
  Queue.push_back(entry);
  QueueTotal += weight;
}

std::vector<TNativeQueueEntry> NativeQueueEntries() {
  std::lock_guard<std::mutex> lock(QueueLock);
  return Queue;
}

std::vector<AnsiString> NativeQueueLines() {
  std::lock_guard<std::mutex> lock(QueueLock);
  std::vector<AnsiString> lines;
  for (const TNativeQueueEntry& e : Queue) {
    lines.push_back(e.action);
    lines.push_back(IntToStr(e.lineNumber));
    lines.push_back(e.params);
    lines.push_back(e.platform);
  }
  return lines;
}

int64_t NativeQueueTotal() {
  std::lock_guard<std::mutex> lock(QueueLock);
  return QueueTotal;
}

void ResetNativeQueue() {
  std::lock_guard<std::mutex> lock(QueueLock);
  Queue.clear();
  QueueTotal = 0;
}

AnsiString TNativeLineParams::Expanded(int n) { return ExpandVariables(Raw(n)); }
AnsiString TNativeLineParams::Path(int n) { return NormalizePath(Raw(n)); }

AnsiString BuildNativeParams(const AnsiString& action, TNativeLineParams* line) {
  if (!line || action == "UNINSTALL" || action == "DELAYEDINSTALL" || action == "ROLLBACK")
    return AnsiString();
  std::vector<AnsiString> p;
  auto raw = [&](int n) { return line->Raw(n); };
  auto exp = [&](int n) { return line->Expanded(n); };
  auto path = [&](int n) { return line->Path(n); };
  auto boolText = [&](int n) { return TextToBool(raw(n)); };
  auto prepared = [&] { p = NativeCommandParams; };
  if (action == "Write Registry") {
    p.push_back(raw(1) == "10" ? "TRUE" : "FALSE");
    AnsiString root = raw(2);
    if (root == "4") root = TextToBool(GetVariable("ALLUSERS")) ? "2" : "1";
    p.push_back(root);
    p.push_back(exp(3));
    p.push_back(exp(4));
    p.push_back(exp(5));
    p.push_back(boolText(6) ? "STRING" : boolText(7) ? "INTEGER" : raw(7));
  } else if (action == "Install Files") {
    prepared();
    p.push_back(path(3));
    for (int n : {4, 5, 6, 7, 9, 10, 11, 12}) p.push_back(raw(n));
  } else if (action == "Create Folder") {
    p.push_back(path(1));
  } else if (action == "Install Assembly") {
    prepared();
    p.push_back(path(3));
    p.push_back(raw(2));
  } else if (action == "Install Service") {
    prepared();
    p.push_back(path(2));
    for (int n : {7, 8, 11, 12}) p.push_back(raw(n));
    for (int n : {13, 14, 15}) p.push_back(exp(n));
  } else if (action == "Control Service") {
    prepared();
    p.push_back(path(2));
    p.push_back(raw(3));
    p.push_back(raw(4));
  } else if (action == "Create Shortcut") {
    prepared();
    p.push_back(path(7));
    p.push_back(UpToBar(raw(8)));
    p.push_back(UpToBar(raw(9)));
  } else if (action == "Create File Type") {
    prepared();
    p.push_back(raw(6));
    p.push_back(raw(7));
  } else if (action == "Install ODBC Driver") {
    prepared();
    p.push_back(exp(1));
    p.push_back(path(4));
    p.push_back(ExpandVariables(Dollars(raw(6))));
  } else if (action == "Set Environment") {
    p.push_back(exp(1));
    p.push_back(exp(2));
    for (int n : {3, 4, 5, 6}) p.push_back(raw(n));
  } else if (action == "Edit INI File") {
    p.push_back(IncludeTrailingPathDelimiter(path(1)) + exp(2));
    for (int n : {4, 5, 6, 3}) p.push_back(exp(n));
  } else if (action == "Create ODBC DSN") {
    p.push_back(exp(1));
    p.push_back(exp(2));
    p.push_back(raw(3));
    p.push_back(ExpandVariables(Dollars(raw(4))));
  } else if (action == "Delete Files") {
    p.push_back(path(1));
    p.push_back(exp(2));
  } else if (action == "Copy/Move Local Files") {
    p.push_back(path(1));
    p.push_back(exp(2));
    p.push_back(path(3));
    p.push_back(raw(5));
    AnsiString r = raw(6);
    size_t bar = r.find('|');
    AnsiString recurse = bar == AnsiString::npos ? AnsiString() : r.substr(bar + 1);
    p.push_back(recurse.empty() ? "FALSE" : recurse);
    p.push_back(path(4));
  }
  return JoinComma(p);
}

bool IsNativeEngine() { return SameText(GetVariable("NATIVE_ENGINE"), "TRUE"); }
bool IsDelayUntilApplyChanges() { return SameText(GetVariable("DELAYUNTIL_APPLYCHANGES"), "TRUE"); }
bool IsNativeRollbackEnabled() { return !SameText(GetVariable("NATIVE_ROLLBACK"), "FALSE"); }

TErrorPolicy GetErrorPolicy() {
  AnsiString v = GetVariable("NATIVE_ERROR");
  if (SameText(v, "ABORT")) return TErrorPolicy::Abort;
  if (SameText(v, "RETRY")) return TErrorPolicy::Retry;
  if (SameText(v, "IGNORE")) return TErrorPolicy::Ignore;
  return TErrorPolicy::Prompt;
}

TNativeRun::TNativeRun(TNativeHost& host, const AnsiString& action, const AnsiString& params,
                       int lineNumber, int64_t progressTotal,
                       std::vector<TNativeQueueEntry> queue, int64_t queueTotal)
    : host_(host),
      actionName_(action),
      paramText_(params),
      lineNumber_(lineNumber),
      progressTotal_(progressTotal),
      queue_(std::move(queue)),
      queueTotal_(queueTotal) {}

void TNativeRun::Execute() {
  queueReplay_ = false;
  countCopiedBytes_ = false;
  const AnsiString name = actionName_;
  if (name == "UNINSTALL" || name == "ROLLBACK") {
    rollback_ = name == "ROLLBACK";
    try {
      host_.Trace("      <NATIVE " + name + ">");
      Result = host_.ReplayUndoLog(name == "UNINSTALL") ? 1 : 0;
      host_.Trace("      </NATIVE " + name + ">");
    } catch (...) {
      // Whatever the replay raised, the start reports the one general failure.
      Result = -1;
      ErrorText = EngineMessage(19);
    }
    if (rollback_) Result = 1;
    return;
  }
  if (name == "DELAYEDINSTALL") {
    queueReplay_ = true;
    host_.Trace("      <NATIVE DELAYEDINSTALL>");
    const AnsiString platform = host_.PackagePlatform();
    progressTotal_ = queueTotal_;
    bool complete = true;
    for (const TNativeQueueEntry& entry : queue_) {
      actionName_ = entry.action;
      lineNumber_ = entry.lineNumber;
      paramText_ = entry.params;
      host_.SetPackagePlatform(entry.platform);
      try {
        if (!ApplyAction(false)) {
          Result = 0;
          complete = false;
          break;
        }
      } catch (...) {
        // Any raise inside an action ends the replay with the general failure.
        Result = -1;
        ErrorText = EngineMessage(19);
        complete = false;
        break;
      }
    }
    if (complete) {
      host_.Trace("      </NATIVE DELAYEDINSTALL>");
      Result = 1;
    }
    host_.SetPackagePlatform(platform);
    return;
  }
  try {
    host_.Trace("      <NATIVE INSTALL>");
    if (!ApplyAction(false)) {
      Result = 0;
      return;
    }
    host_.Trace("      </NATIVE INSTALL>");
  } catch (...) {
    // As above: one general failure for whatever the action raised.
    Result = -1;
    ErrorText = EngineMessage(19);
  }
}

bool TNativeRun::ApplyAction(bool nested) {
  const AnsiString name = actionName_;
  host_.Trace("        <" + name + ">");
  params_ = SplitComma(paramText_);
  const bool outerNested = nested_;
  if (nested) nested_ = true;
  bool completed = true;
  try {
    if (name == "Create Folder")
      completed = CreateFolder();
    else if (name == "Delete Files")
      completed = DeleteFiles();
    else if (name == "Control Service")
      completed = ControlService();
    else if (name == "Create ODBC DSN")
      completed = CreateOdbcDsn();
    else if (name == "Write Registry")
      completed = WriteRegistry();
    else if (name == "Create Shortcut")
      completed = CreateShortcut();
    else if (name == "Create File Type")
      completed = CreateFileType();
    else if (name == "Set Environment")
      completed = SetEnvironment();
    else if (name == "Edit INI File")
      completed = EditIniFile();
  } catch (...) {
    if (nested) nested_ = outerNested;
    if (!nested) host_.RestoreRedirection();
    throw;  // cleans up, the mode's guard reports it
  }
  if (nested) nested_ = outerNested;
  // The outer block may have switched redirection off for itself: it ends with the outer one.
  if (!nested) host_.RestoreRedirection();
  if (!completed) return false;
  host_.Trace("        </" + name + ">");
  return true;
}

bool TNativeRun::StepProgress(const AnsiString& text, int64_t bytes) {
  if (nested_) bytes = 0;
  int64_t position = bytes, old = 0;
  if (ParseInt64(GetVariable("NATIVE_PROGRESS"), old)) position = old + bytes;
  SetVariable("NATIVE_PROGRESS", IntToStr(position), "Native Spooler");
  host_.ReportProgress(text, rollback_ ? progressTotal_ - position : position, progressTotal_);
  return !host_.Terminated();
}

bool TNativeRun::HandleError(const AnsiString& text, bool& retry, uint32_t code) {
  retry = false;
  if (code == 0) return false;
  host_.Trace("        <NATIVE ERROR>");
  host_.Trace("          < " + text + " >");
  host_.Trace("        </NATIVE ERROR>");
  switch (GetErrorPolicy()) {
    case TErrorPolicy::Retry:
      retry = true;
      return false;
    case TErrorPolicy::Ignore:
      return false;
    case TErrorPolicy::Abort:
      SetVariable("QORV_IsCancelled", "TRUE", kErrorSource);
      return true;
    case TErrorPolicy::Prompt:
      break;
  }
  if (host_.Silent()) return false;
  const TNativeAnswer answer =
      host_.AskRetry(text + "\r\r" + EngineMessage(117));
  retry = answer == TNativeAnswer::Yes || answer == TNativeAnswer::YesToAll;
  const bool abort = answer == TNativeAnswer::Cancel;
  if (answer == TNativeAnswer::YesToAll) SetVariable("NATIVE_ERROR", "RETRY", kErrorSource);
  if (answer == TNativeAnswer::NoToAll) SetVariable("NATIVE_ERROR", "IGNORE", kErrorSource);
  if (abort) SetVariable("QORV_IsCancelled", "TRUE", kErrorSource);
  return abort;
}

TOverwritePolicy GetOverwritePolicy() {
  TOverwritePolicy p;
  p.older = SameText(GetVariable("NATIVE_OVERWRITE_OLDER"), "TRUE");
  const AnsiString v = GetVariable("NATIVE_OVERWRITE");
  if (SameText(v, "ALWAYS"))
    p.always = true;
  else if (SameText(v, "NEVER"))
    p.never = true;
  else
    p.prompt = true;
  return p;
}

namespace {
bool HasVersion(const TNativeHost::TFileFacts& f) {
  return f.version[0] || f.version[1] || f.version[2] || f.version[3];
}
AnsiString VersionText(const TNativeHost::TFileFacts& f) {
  if (!HasVersion(f)) return EngineMessage(126);
  return IntToStr(f.version[0]) + "." + IntToStr(f.version[1]) + "." + IntToStr(f.version[2]) +
         "." + IntToStr(f.version[3]);
}
}  // namespace

bool CompareFileVersions(const TNativeHost::TFileFacts& first,
                         const TNativeHost::TFileFacts& second, AnsiString& firstVersion,
                         AnsiString& secondVersion) {
  firstVersion = VersionText(first);
  secondVersion = VersionText(second);
  if (HasVersion(first) && HasVersion(second)) {
    for (int i = 0; i < 4; ++i)
      if (first.version[i] != second.version[i]) return first.version[i] > second.version[i];
    return false;
  }
  if (!HasVersion(first) && HasVersion(second)) return false;
  return first.modified > second.modified;
}

bool TNativeRun::CheckOverwrite(const AnsiString& source, const AnsiString& target,
                                bool& overwrite) {
  overwrite = true;
  const TNativeHost::TFileFacts old = host_.FileFacts(target);
  if (!old.exists) return false;
  const TOverwritePolicy policy = GetOverwritePolicy();
  if (policy.never) {
    overwrite = false;
    return false;
  }
  if (policy.always && policy.older) return false;
  const TNativeHost::TFileFacts fresh = host_.FileFacts(source);
  AnsiString freshVersion, oldVersion;
  const bool newer = CompareFileVersions(fresh, old, freshVersion, oldVersion);
  if (policy.always && newer) return false;
  if (!newer && !policy.older) {
    overwrite = false;
    return false;
  }
  // A silent run never waits for an answer, and never replaces a file it was not told to.
  if (host_.Silent()) {
    overwrite = false;
    return false;
  }
  const AnsiString text = target + "\r\r" + EngineMessage(120) + oldVersion + "\r" +
                          EngineMessage(119) + old.dateText + "\r\r" + EngineMessage(122) +
                          freshVersion + "\r" + EngineMessage(121) + fresh.dateText + "\r\r" +
                          EngineMessage(124);
  const TNativeAnswer answer = host_.AskOverwrite(text);
  overwrite = answer == TNativeAnswer::Yes || answer == TNativeAnswer::YesToAll;
  const bool cancel = answer == TNativeAnswer::Cancel;
  if (answer == TNativeAnswer::YesToAll)
    SetVariable("NATIVE_OVERWRITE", "ALWAYS", "Native Overwrite Processor");
  if (answer == TNativeAnswer::NoToAll)
    SetVariable("NATIVE_OVERWRITE", "NEVER", "Native Overwrite Processor");
  if (cancel) SetVariable("QORV_IsCancelled", "TRUE", kErrorSource);
  return cancel;
}

bool TNativeRun::CreateFolder() {
  const AnsiString folder = Param(0);
  host_.RedirectionOff(host_.PackagePlatform());
  if (!StepProgress(folder, 1024)) return false;
  const uint64_t ticket = host_.AddUndoEntry("Create Folder", folder);
  bool aborted = false;
  const bool ok = RetryLoop(
      [&](uint32_t& code) {
        return host_.ForceDirectories(folder, code) || host_.DirectoryExists(folder);
      },
      folder, aborted);
  if (!ok) {
    if (ticket) host_.DropUndoEntry(ticket);
    return !aborted;
  }
  host_.Trace("        < " + folder + " >");
  return true;
}

bool TNativeRun::DeleteFiles() {
  const AnsiString path = IncludeTrailingPathDelimiter(Param(0)) + Param(1);
  host_.RedirectionOff(host_.PackagePlatform());
  if (!StepProgress(path, 102400)) return false;
  // Deletions are silent: a file that stays is left as it is.
  for (const AnsiString& file : host_.FindFiles(path)) host_.RemoveFile(file);
  host_.Trace("        < " + path + " >");
  return true;
}

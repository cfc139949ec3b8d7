/*
 * Carries out install actions one by one, or replays a queue of them, with file and system access
 * going through TNativeHost. BuildNativeParams turns a script line into comma text, and
 * TNativeRun::Execute selects undo, queue or single action. ApplyAction splits that text again and
 * calls the method matching the action name. Progress, error policy and overwrite policy live in
 * script variables, so an answer given "to all" in one action also governs later ones. An action
 * method returns false to stop the run; a failure the policy lets pass often still returns true.
 */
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
// ApplyAction asks this hook after an action has completed; a true answer makes that action count
// as failed.
TActionFaultHook ActionFaultHook = nullptr;
bool NativeRebootNeeded = false;
int64_t NativeProgressTotal = 0;
// Leading parameters for the actions that call prepared() in BuildNativeParams. They must be
// filled in before that call, which copies them as they stand.
std::vector<AnsiString> NativeCommandParams;
std::vector<AnsiString> NativeInstallFileTable;

namespace {

// The queue is written on the main thread and copied into each start; the lock keeps a
// given-up worker's late reads apart from the main thread's appends.
std::mutex QueueLock;
std::vector<TNativeQueueEntry> Queue;
int64_t QueueTotal = 0;

const char kErrorSource[] = "Native Error Processor";

// Accepts only a whole number and nothing around it: "12a", "+" and empty text fail, as does a
// value beyond 64 bits. The plus sign is skipped by hand because from_chars does not take one.
bool ParseInt64(const AnsiString& text, int64_t& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last && first != last;
}

// Joining and splitting both go through TStringList, so the quoting on one side matches the
// reading on the other and an item containing a comma stays one parameter.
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

// Without a bar, find gives npos and the whole text is returned.
AnsiString UpToBar(const AnsiString& text) { return text.substr(0, text.find('|')); }

// Rewrites [NAME] as $NAME$, the form ExpandVariables is then given.
AnsiString Dollars(AnsiString text) {
  for (char& c : text)
    if (c == '[' || c == ']') c = '$';
  return text;
}

}  // namespace

const std::vector<AnsiString>& TNativeHost::InstallFileTable() {
  static const std::vector<AnsiString> kNone;
  return kNone;
}

// The leading :: is needed here and below: without it the name would find the member itself and
// the call would never end.
bool TNativeHost::ReplayUndoLog(bool uninstall) { return ::ReplayUndoLog(uninstall); }
uint64_t TNativeHost::AddUndoEntry(const AnsiString& action, const AnsiString& data) {
  return ::AddUndoEntry(action, data);
}
uint64_t TNativeHost::AddUndoItems(const AnsiString& action,
                                   const std::vector<AnsiString>& items) {
  return ::AddUndoEntry(action, items);
}
void TNativeHost::DropUndoEntry(uint64_t ticket) { DropLastUndoEntry(ticket); }

// For the table H1, NEWHEADER, a.dll, sub, H2, NEWHEADER and the header H1 the search stops at 0.
// The end moves from 2 to 4, where the next marker is seen, so the range is 2 to 4 with the end
// excluded. An unknown header returns before that, and a last item without a partner is left out.
TInstallFileRange InstallFileGroupRange(const std::vector<AnsiString>& table,
                                        const AnsiString& header) {
  size_t h = 0;
  // Headers stand at even indexes, each followed by its marker; a media file or subfolder that
  // happens to read like a header is never taken for one.
  while (h + 1 < table.size() && !(table[h] == header && table[h + 1] == "NEWHEADER")) h += 2;
  if (h + 1 >= table.size()) return {};
  size_t end = h + 2;
  while (end + 1 < table.size() && table[end + 1] != "NEWHEADER") end += 2;
  return {h + 2, end};
}

std::vector<TInstallFilePair> InstallFileGroup(const std::vector<AnsiString>& table,
                                               const AnsiString& header) {
  std::vector<TInstallFilePair> pairs;
  const TInstallFileRange range = InstallFileGroupRange(table, header);
  for (size_t i = range.first; i < range.end; i += 2) pairs.push_back({table[i], table[i + 1]});
  return pairs;
}

// Guards the actions that write or delete in bulk. "C:\a\.." counts as a root because its depth
// returns to 0, while "C:\a\b\.." ends at 1 and passes. The path is judged as text only; the disk
// is not consulted.
bool IsEmptyOrRootFolder(const AnsiString& folder) {
  // Components after the root, ".." taking one back and "." none.
  AnsiString path = folder;
  for (char& c : path)
    if (c == '/') c = '\\';
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':') {
    start = 2;
  } else if (path.rfind("\\\\", 0) == 0) {
    // \\server\share is the root of a network path.
    size_t server = path.find('\\', 2);
    if (server == AnsiString::npos) return true;
    size_t share = path.find('\\', server + 1);
    if (share == AnsiString::npos) return true;
    // For \\srv\share\app this is index 11, the backslash behind the share, so server and share do
    // not count as folders.
    start = share;
  }
  int depth = 0;
  bool any = false;
  while (start < path.size()) {
    size_t end = path.find('\\', start);
    if (end == AnsiString::npos) end = path.size();
    const AnsiString part = path.substr(start, end - start);
    if (part == "..") {
      // ".." at the root stays at the root, so "C:\..\a" still has depth 1.
      if (depth > 0) --depth;
    } else if (!part.empty() && part != ".") {
      ++depth;
      any = true;
    }
    start = end + 1;
  }
  return !any || depth == 0;
}

// A weight has to agree with the bytes its action passes to StepProgress, as 1024 does for Create
// Folder and 102400 for Delete Files; otherwise the bar would miss its end during a replay.
// Unlisted actions weigh 0.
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

// The entry and its weight are added under one lock, so a total is never read while it lags behind
// the list.
void AppendNativeQueue(const TNativeQueueEntry& entry, int64_t weight) {
  std::lock_guard<std::mutex> lock(QueueLock);
  Queue.push_back(entry);
  QueueTotal += weight;
}

std::vector<TNativeQueueEntry> NativeQueueEntries() {
  std::lock_guard<std::mutex> lock(QueueLock);
  return Queue;
}

// Each entry takes exactly four lines in this order, so a reader can step through the list by
// fours.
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

// The order of the pushes is a contract with the action methods, which read the same positions
// through Param. Raw values pass unchanged, exp expands variables and path also normalizes; this
// happens now, so a queued action keeps the values of this moment. Without a line, or for the
// three run modes, there are no parameters.
AnsiString BuildNativeParams(const AnsiString& action, TNativeLineParams* line) {
  if (!line || action == "UNINSTALL" || action == "DELAYEDINSTALL" || action == "ROLLBACK")
    return AnsiString();
  std::vector<AnsiString> p;
  auto raw = [&](int n) { return line->Raw(n); };
  auto exp = [&](int n) { return line->Expanded(n); };
  auto path = [&](int n) { return line->Path(n); };
  auto boolText = [&](int n) { return TextToBool(raw(n)); };
  // Replaces p instead of appending to it, so it has to be the first step of a branch.
  auto prepared = [&] { p = NativeCommandParams; };
  if (action == "Write Registry") {
    p.push_back(raw(1) == "10" ? "TRUE" : "FALSE");
    AnsiString root = raw(2);
    // Root 4 is settled here from ALLUSERS: 2 when it is true, else 1. The stored parameters
    // therefore never carry a 4.
    if (root == "4") root = TextToBool(GetVariable("ALLUSERS")) ? "2" : "1";
    p.push_back(root);
    p.push_back(exp(3));
    p.push_back(exp(4));
    p.push_back(exp(5));
    p.push_back(boolText(6) ? "STRING" : boolText(7) ? "INTEGER" : raw(7));
  } else if (action == "Install Files") {
    prepared();
    p.push_back(path(3));
    // InstallFiles reads these as Param(2) to Param(9), which works only when the prepared part
    // holds exactly one item, the group header. Line parameter 8 is left out, so 9 lands in
    // Param(6).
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
    // The part behind the bar is the recurse flag: "x|TRUE" gives TRUE, while a missing bar or
    // nothing behind it gives FALSE.
    AnsiString recurse = bar == AnsiString::npos ? AnsiString() : r.substr(bar + 1);
    p.push_back(recurse.empty() ? "FALSE" : recurse);
    p.push_back(path(4));
  }
  return JoinComma(p);
}

bool IsNativeEngine() { return SameText(GetVariable("NATIVE_ENGINE"), "TRUE"); }
bool IsDelayUntilApplyChanges() { return SameText(GetVariable("DELAYUNTIL_APPLYCHANGES"), "TRUE"); }
// Rollback is on unless the variable says FALSE, whereas the two switches above are off unless
// theirs say TRUE.
bool IsNativeRollbackEnabled() { return !SameText(GetVariable("NATIVE_ROLLBACK"), "FALSE"); }

// The variable is read at each error, not once per run, so an answer stored by HandleError counts
// from the next error on. An unset or unknown value means asking.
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

// Result is 1 for success, 0 when an action or the undo replay reported failure, and -1 with a
// general text when something was raised. Exceptions from the work are caught here and do not
// reach the caller.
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
    // A rollback reports 1 even when the replay failed or raised; ErrorText is left as it was set.
    if (rollback_) Result = 1;
    return;
  }
  if (name == "DELAYEDINSTALL") {
    queueReplay_ = true;
    host_.Trace("      <NATIVE DELAYEDINSTALL>");
    // Each entry sets its own platform, so the caller's is kept here and put back after the loop,
    // also when the loop broke off.
    const AnsiString platform = host_.PackagePlatform();
    // The queue's fixed weights leave out the file actions, which step by their bytes: the
    // payload's byte total is added, so the bar ends near its end instead of passing it.
    progressTotal_ = queueTotal_ + progressTotal_;
    bool complete = true;
    for (const TNativeQueueEntry& entry : queue_) {
      // ApplyAction takes its name and parameters from these members, so they must be replaced
      // before each call.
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

// Runs the action named in actionName_. A name that matches no branch does nothing and counts as
// completed. The closing trace line is written only after success, so an open tag in the trace
// shows where a run stopped.
bool TNativeRun::ApplyAction(bool nested) {
  const AnsiString name = actionName_;
  host_.Trace("        <" + name + ">");
  params_ = SplitComma(paramText_);
  // The earlier value is restored on both ways out, so a nested action inside another nested one
  // does not switch byte counting back on too early.
  const bool outerNested = nested_;
  if (nested) nested_ = true;
  bool completed = true;
  try {
    if (name == "Create Folder")
      completed = CreateFolder();
    else if (name == "Delete Files")
      completed = DeleteFiles();
    else if (name == "Install Files")
      completed = InstallFiles();
    else if (name == "Install Assembly")
      completed = InstallAssembly();
    else if (name == "Copy/Move Local Files")
      completed = CopyMoveLocalFiles();
    else if (name == "Control Service")
      completed = ControlService();
    else if (name == "Create ODBC DSN")
      completed = CreateOdbcDsn();
    else if (name == "Install Service")
      completed = InstallService();
    else if (name == "Install ODBC Driver")
      completed = InstallOdbcDriver();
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
    // A nested block runs under the outer block's switch; the outer one ends it.
    if (!nested) {
      host_.RestoreRedirection();
      redirectionOff_ = false;
    }
    throw;  // cleans up, the mode's guard reports it
  }
  if (nested) nested_ = outerNested;
  // The outer block may have switched redirection off for itself: it ends with the outer one.
  if (!nested) {
    host_.RestoreRedirection();
    redirectionOff_ = false;
  }
  if (completed && ActionFaultHook && ActionFaultHook(name)) completed = false;
  if (!completed) return false;
  host_.Trace("        </" + name + ">");
  return true;
}

// Adds to the running position and polls for a stop: false means the host was terminated, and the
// caller has to end its action. A nested action adds nothing, since the outer action already
// accounts for the progress.
bool TNativeRun::StepProgress(const AnsiString& text, int64_t bytes) {
  if (nested_) bytes = 0;
  int64_t position = bytes, old = 0;
  // Text that is no number counts as 0, so the first step starts the count. In a rollback the bar
  // runs backward: with a total of 1000 and a position of 300 it reports 700.
  if (ParseInt64(GetVariable("NATIVE_PROGRESS"), old)) position = old + bytes;
  SetVariable("NATIVE_PROGRESS", IntToStr(position), "Native Spooler");
  host_.ReportProgress(text, rollback_ ? progressTotal_ - position : position, progressTotal_);
  return !host_.Terminated();
}

// Gives two answers: the return value says whether to abort, and retry whether to try again. Both
// false means going on without the failed step. A code of 0 is no error and leaves no trace.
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
  // A silent run cannot ask, so the prompt policy then acts like IGNORE, after the error has been
  // traced.
  if (host_.Silent()) return false;
  const TNativeAnswer answer =
      host_.AskRetry(text + "\r\r" + EngineMessage(117));
  retry = answer == TNativeAnswer::Yes || answer == TNativeAnswer::YesToAll;
  const bool abort = answer == TNativeAnswer::Cancel;
  // Stored as the new policy, so later errors are settled by the switch above without a question.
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
// Four zeros count as having no version at all.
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
  // A file without a version never beats one that has one. In the remaining pairs, including a
  // versioned file against an unversioned one, the later date wins.
  if (!HasVersion(first) && HasVersion(second)) return false;
  return first.modified > second.modified;
}

// Returns true only when the user cancels; whether to write is told by overwrite. A missing target
// is written without a question, so the policies matter only for existing files.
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
  // A file that is not newer, which includes one of equal version, is left out without a question
  // unless older files are allowed. A question comes up only for a newer file, or for an older one
  // when that is allowed.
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

void TNativeRun::RedirectionOff() {
  if (redirectionOff_) return;  // a nested block runs under the outer block's switch
  host_.RedirectionOff(host_.PackagePlatform());
  redirectionOff_ = true;
}

bool TNativeRun::CreateFolder() {
  const AnsiString folder = Param(0);
  RedirectionOff();
  if (!StepProgress(folder, 1024)) return false;
  // The undo record is written before the folder is made, so a run that breaks off halfway can
  // still be undone. When the attempt fails, the ticket removes the record again.
  const uint64_t ticket = host_.AddUndoEntry("Create Folder", folder);
  // The levels missing now, deepest first: a failed attempt may have made the upper ones, and
  // the dropped record would no longer name them.
  std::vector<AnsiString> missing;
  // With only C:\A present, C:\A\B\C gives the list C:\A\B\C, C:\A\B. The check of the parent
  // against the level ends the walk at a root, which has no parent but itself.
  for (AnsiString level = ExcludeTrailingPathDelimiter(folder);
       !level.empty() && !host_.DirectoryExists(level);) {
    missing.push_back(level);
    const AnsiString parent = ExcludeTrailingPathDelimiter(ExtractFilePath(level));
    if (parent == level) break;
    level = parent;
  }
  bool aborted = false;
  const bool ok = RetryLoop(
      [&](uint32_t& code) {
        // A folder that exists afterwards is a success even when the call reported a failure.
        return host_.ForceDirectories(folder, code) || host_.DirectoryExists(folder);
      },
      folder, aborted);
  if (!ok) {
    if (ticket) host_.DropUndoEntry(ticket);
    for (const AnsiString& level : missing) host_.RemoveEmptyFolder(level);
    // Only an abort ends the run; a folder that could not be made is otherwise passed over.
    return !aborted;
  }
  host_.Trace("        < " + folder + " >");
  return true;
}

bool TNativeRun::DeleteFiles() {
  const AnsiString path = IncludeTrailingPathDelimiter(Param(0)) + Param(1);
  RedirectionOff();
  // The second check covers a mask that brings its own path: "C:\App" with "..\*.*" passes the
  // first check but would empty the root of the drive.
  if (FolderRefused(Param(0), "folder") || FolderRefused(ExtractFilePath(path), "folder"))
    return false;
  if (!StepProgress(path, 102400)) return false;
  // Deletions are silent: a file that stays is left as it is.
  for (const AnsiString& file : host_.FindFiles(path)) host_.RemoveFile(file);
  host_.Trace("        < " + path + " >");
  return true;
}

namespace {
const char kSharedDlls[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls\\";
// Reported as the error when a stop request ends a copy.
const uint32_t kCopyStopped = 1235;  // ERROR_REQUEST_ABORTED

bool HasWildcard(const AnsiString& text) { return text.find_first_of("?*") != AnsiString::npos; }
bool IsExe(const AnsiString& file) { return SameText(ExtractFileExt(file), ".exe"); }
}  // namespace

// True means refused. The text also goes to ErrorText, and callers return false at once, before
// any file has been touched.
bool TNativeRun::FolderRefused(const AnsiString& folder, const AnsiString& what) {
  if (!IsEmptyOrRootFolder(folder)) return false;
  // Never a question: no answer makes such a folder safe to write over or empty.
  const AnsiString text = "The " + what + " \"" + folder +
                          "\" is empty or the root of a drive; the action was refused.";
  host_.Trace("        <NATIVE ERROR>");
  host_.Trace("          < " + text + " >");
  host_.Trace("        </NATIVE ERROR>");
  ErrorText = text;
  return true;
}

// Transfer saves the position before a copy with progress. If that copy fails, the bytes it had
// counted are taken back and the plain copy can count the file from the start.
void TNativeRun::BackupProgress() {
  SetVariable("NATIVE_PROGRESS_BACKUP", GetVariable("NATIVE_PROGRESS"), "Native Spooler");
}

void TNativeRun::RestoreProgress() {
  SetVariable("NATIVE_PROGRESS", GetVariable("NATIVE_PROGRESS_BACKUP"), "Native Spooler");
}

// The copy routine reports a running total, so the difference is counted: totals of 100, 250 and
// 400 add 100, 150 and 150. When bytes do not count, the step of 0 still polls for a stop.
// copyStopped_ lets Transfer tell a stop from a real failure.
bool TNativeRun::CopyProgress(int64_t transferred) {
  if (!queueReplay_ && !countCopiedBytes_) {
    if (StepProgress("$IGNORE$", 0)) return true;
    copyStopped_ = true;
    return false;
  }
  if (copyLast_ == 0) {
    copyLast_ = copyDelta_ = transferred;
  } else {
    copyDelta_ = transferred - copyLast_;
    copyLast_ = transferred;
  }
  if (StepProgress("$IGNORE$", copyDelta_)) return true;
  copyStopped_ = true;
  return false;
}

bool TNativeRun::Transfer(const AnsiString& source, const AnsiString& destination, bool move,
                          int64_t bytes, uint32_t& code) {
  copyStopped_ = false;
  const bool counting = queueReplay_ || countCopiedBytes_;
  if (host_.WindowsNT()) {
    BackupProgress();
    // Must be cleared for each file; a total left from the previous one would make the first
    // difference wrong.
    copyLast_ = copyDelta_ = 0;
    if (!StepProgress(destination, 0)) {
      copyStopped_ = true;
      code = kCopyStopped;
      return false;
    }
    TRunCopyProgress progress(*this);
    const bool ok = move ? host_.MoveWithProgress(source, destination, progress, code)
                         : host_.CopyWithProgress(source, destination, progress, code);
    if (ok) {
      // Bytes the copy routine did not report (some systems never call it) count now, so the
      // file's bytes count once whatever the routine saw. A stop request is noticed at the next
      // step.
      if (counting && bytes > copyLast_) StepProgress("$IGNORE$", bytes - copyLast_);
      return true;
    }
    if (copyStopped_) {
      code = kCopyStopped;
      return false;
    }
    RestoreProgress();
  }
  // The plain routines report nothing while they work, so the whole size is counted before they
  // start.
  if (!StepProgress(destination, counting ? bytes : 0)) {
    copyStopped_ = true;
    code = kCopyStopped;
    return false;
  }
  if (move ? host_.PlainMove(source, destination, code)
           : host_.PlainCopy(source, destination, code))
    return true;
  return host_.FileExists(destination);
}

// Returns the path the caller must write to: the target itself once it is deleted or renamed away,
// else a placeholder. Without a placeholder name the locked target comes back, and the copy has to
// deal with it.
AnsiString TNativeRun::ClearTarget(const AnsiString& target, bool& placeholder) {
  placeholder = false;
  bool movedAside = false;
  if (!host_.ClearTargetFile(target, true, movedAside)) return target;
  // Still locked: the bytes go to a placeholder that replaces the target at the next start.
  const AnsiString spare = host_.NewMovePlaceholder();
  if (spare.empty()) return target;
  // The pending rename is registered by path, so the empty file can be removed afterwards and the
  // copy creates it anew under that name.
  host_.MoveFileAtReboot(spare, target);
  host_.RemoveFile(spare);
  placeholder = true;
  RebootNeeded = true;
  return spare;
}

TNativeRun::TCopyOutcome TNativeRun::CopyOneFile(const AnsiString& source, const AnsiString& target,
                                              const AnsiString& undoName,
                                              AnsiString& destination, bool& placeholder) {
  destination = target;
  placeholder = false;
  bool overwrite = true;
  if (CheckOverwrite(source, target, overwrite)) return TCopyOutcome::Aborted;
  if (!overwrite) return TCopyOutcome::Skipped;
  destination = ClearTarget(target, placeholder);
  // Taken from the target, not from destination: a placeholder may lie elsewhere, but the rename
  // at the next start needs the real folder.
  const AnsiString folder = ExtractFilePath(target);
  if (!host_.DirectoryExists(folder) && !RunNested("Create Folder", {folder}))
    return TCopyOutcome::Aborted;
  // The record names the target even when the bytes go to a placeholder. An empty undoName leaves
  // the ticket at 0, so there is nothing to drop after a failure.
  const uint64_t ticket = undoName.empty() ? 0 : host_.AddUndoEntry(undoName, target);
  const int64_t size = host_.FileSize(source);
  bool aborted = false;
  const bool ok = RetryLoop(
      [&](uint32_t& code) { return Transfer(source, destination, false, size, code); },
      destination, aborted);
  if (ok) return TCopyOutcome::Copied;
  if (ticket) host_.DropUndoEntry(ticket);
  return aborted ? TCopyOutcome::Aborted : TCopyOutcome::Failed;
}

bool TNativeRun::InstallFiles() {
  // Bytes count here even outside a queue replay, because this action advances by the sizes of its
  // files.
  countCopiedBytes_ = true;
  RedirectionOff();
  const AnsiString header = Param(0), folder = Param(1);
  const bool readOnly = TextToBool(Param(2)), hidden = TextToBool(Param(3)),
             system = TextToBool(Param(4)), failWhenLeft = TextToBool(Param(5)),
             selfRegister = TextToBool(Param(6)), shared = TextToBool(Param(7)),
             permanent = TextToBool(Param(8)), skipExisting = TextToBool(Param(9));
  if (FolderRefused(folder, "target folder")) return false;
  // The low bits are the Windows read-only, hidden and system attributes; read-only with system
  // gives 0x85.
  const uint32_t attributes =
      0x80 | (readOnly ? 1u : 0u) | (hidden ? 2u : 0u) | (system ? 4u : 0u);
  const AnsiString dataDir = IncludeTrailingPathDelimiter(host_.DataDir());
  // Walked in place: a group may list many thousands of files.
  const std::vector<AnsiString>& table = host_.InstallFileTable();
  const TInstallFileRange range = InstallFileGroupRange(table, header);
  for (size_t i = range.first; i < range.end; i += 2) {
    const TInstallFilePair pair{table[i], table[i + 1]};
    const AnsiString source = dataDir + pair.media;
    AnsiString targetFolder = IncludeTrailingPathDelimiter(folder);
    if (!pair.second.empty()) targetFolder = IncludeTrailingPathDelimiter(targetFolder + pair.second);
    // Only the file name of the media path is kept: sub\a.dll with the folder C:\App and the
    // subfolder bin becomes C:\App\bin\a.dll.
    const AnsiString target = targetFolder + ExtractFileName(source);
    if (!StepProgress(target, 0)) return false;
    if (skipExisting && host_.FileExists(target)) continue;
    // Has to be read before the copy, after which the file exists in any case. The share count
    // below depends on it.
    const bool existed = shared && host_.FileExists(target);
    AnsiString destination;
    bool placeholder = false;
    const TCopyOutcome outcome = CopyOneFile(source, target, permanent || shared ? "" : "Create File",
                                          destination, placeholder);
    if (outcome == TCopyOutcome::Aborted) return false;
    if (outcome == TCopyOutcome::Skipped) {
      if (failWhenLeft) return false;
      continue;
    }
    if (outcome == TCopyOutcome::Failed) {
      if (failWhenLeft) return false;
      host_.Trace("        < " + target + " >");
      continue;
    }
    if (selfRegister) {
      if (!StepProgress("regsvr32 " + target, 0)) return false;
      const AnsiString registrar = host_.SystemFolder() + "regsvr32.exe";
      if (placeholder) {
        // The file is only there after the restart: it registers at the next log-on.
        host_.AddRunOnceRegistration(IsExe(target) ? AnsiString() : registrar, target);
      } else if (IsExe(target)) {
        host_.RegisterServerExe(target);
      } else {
        host_.RunRegsvr32(target, targetFolder, host_.ImagePlatform(target));
      }
      // Permanent files leave no undo record, and shared ones get theirs below together with the
      // count.
      if (!permanent && !shared) host_.AddUndoEntry("Register File", target);
      host_.Trace("          < regsvr32 " + target + " >");
    }
    if (shared) {
      host_.SetPackageView();
      uint32_t count = 0;
      // A stored count of 3 becomes 4. Without a count, a file that was already there gets 2, one
      // for its earlier user and one for this install, and a new file gets 1.
      count = host_.ReadSharedCount(target, count) ? count + 1 : existed ? 2 : 1;
      bool aborted = false;
      const bool written = RetryLoop(
          [&](uint32_t& code) { return (code = host_.WriteSharedCount(target, count)) == 0; },
          kSharedDlls + target, aborted);
      host_.ResetRegistryView();
      if (aborted) return false;
      // A count this run did not write is not this run's to take back.
      if (written && !permanent)
        host_.AddUndoEntry(selfRegister ? "Share Self Registering File" : "Share File", target);
      host_.Trace("          < share " + target + " >");
      if (!StepProgress(kSharedDlls + target, 0)) return false;
    }
    // Set last, since a read-only mark set earlier would hinder the copy, and set on destination,
    // because that is where the bytes are when a placeholder is used.
    if (readOnly || hidden || system) {
      bool aborted = false;
      RetryLoop([&](uint32_t& code) { return (code = host_.SetAttributes(destination, attributes)) == 0; },
                destination, aborted);
      if (aborted) return false;
      host_.Trace("          < attributes " + target + " >");
    }
    host_.Trace("        < " + target + " >");
  }
  return true;
}

bool TNativeRun::InstallAssembly() {
  countCopiedBytes_ = true;
  RedirectionOff();
  const AnsiString folder = Param(1);
  const bool intoCache = TextToBool(Param(2));
  // The folder is not used for the cache, so only a plain install has it checked.
  if (!intoCache && FolderRefused(folder, "target folder")) return false;
  const AnsiString dataDir = IncludeTrailingPathDelimiter(host_.DataDir());
  for (const TInstallFilePair& pair : InstallFileGroup(host_.InstallFileTable(), Param(0))) {
    const AnsiString source = dataDir + pair.media;
    const AnsiString name = ExtractFileName(source);
    if (!intoCache) {
      const AnsiString target = IncludeTrailingPathDelimiter(folder) + name;
      if (!StepProgress(target, 0)) return false;
      AnsiString destination;
      bool placeholder = false;
      // Only an abort ends the walk; a skipped or failed file is traced and the next one follows.
      if (CopyOneFile(source, target, "Create File", destination, placeholder) ==
          TCopyOutcome::Aborted)
        return false;
      host_.Trace("        < " + target + " >");
      continue;
    }
    if (!StepProgress("GAC: " + name, 0)) return false;
    std::unique_ptr<TAssemblyCache> cache = host_.CreateAssemblyCache();
    if (!StepProgress("GAC: " + name, host_.FileSize(source))) return false;
    // Cache failures are silent: no question, no trace, the walk goes on.
    if (cache && cache->InstallAssembly(source, host_.ProductCode(),
                                        SameText(GetVariable("NATIVE_OVERWRITE_OLDER"), "TRUE"))) {
      // Recorded only after success, unlike a file copy, so there is no ticket to drop when the
      // cache refuses.
      host_.AddUndoEntry("Install Assembly", pair.second);
      host_.Trace("        < GAC: " + name + " >");
    }
  }
  return true;
}

bool TNativeRun::CopyMoveLocalFiles() {
  RedirectionOff();
  const AnsiString source = IncludeTrailingPathDelimiter(Param(0));
  const AnsiString mask = Param(1);
  const AnsiString destination = IncludeTrailingPathDelimiter(Param(2));
  const bool copy = TextToBool(Param(3)), recurse = TextToBool(Param(4));
  AnsiString newName = Param(5);
  // A new name fits a single file only: with a wildcard mask the matches in a folder would land on
  // the same target, each replacing the one before.
  if (HasWildcard(mask) || HasWildcard(newName)) newName.clear();
  if (FolderRefused(Param(0), "source folder") ||
      FolderRefused(ExtractFilePath(source + mask), "source folder") ||
      FolderRefused(Param(2), "destination folder"))
    return false;
  // Outside a queue replay the action counts one flat step, because Transfer then adds no bytes of
  // its own. In a replay the file sizes count instead.
  if (!queueReplay_ && !StepProgress(source + " -> " + destination, 1048576)) return false;
  for (const AnsiString& file : host_.FindAllFiles(source + mask, recurse)) {
    const AnsiString folder = ExtractFilePath(file);
    const AnsiString relative =
        folder.size() >= source.size() && SameText(folder.substr(0, source.size()), source)
            ? folder.substr(source.size())
            : AnsiString();
    const AnsiString targetFolder = destination + relative;
    const AnsiString target = targetFolder + (newName.empty() ? ExtractFileName(file) : newName);
    if (!host_.DirectoryExists(targetFolder) && !RunNested("Create Folder", {targetFolder}))
      return false;
    bool overwrite = true;
    if (CheckOverwrite(file, target, overwrite)) return false;
    if (!overwrite) continue;
    bool placeholder = false;
    const AnsiString to = ClearTarget(target, placeholder);
    // Rolling back a move must not lose the user's file: deleting the target would, since the
    // source is gone. A moved file is therefore left where it went.
    const uint64_t ticket = copy ? host_.AddUndoEntry("Create File", target) : 0;
    const int64_t size = host_.FileSize(file);
    bool aborted = false;
    // A file that fails without an abort loses its undo record and is passed over, so the
    // remaining files are still handled and the action completes.
    const bool ok = RetryLoop(
        [&](uint32_t& code) { return Transfer(file, to, !copy, size, code); },
        file + "\r->\r" + target, aborted);
    if (!ok) {
      if (ticket) host_.DropUndoEntry(ticket);
      if (aborted) return false;
      continue;
    }
    host_.Trace("        < " + file + " -> " + target + " >");
  }
  host_.Trace("        < " + source + mask + " -> " + destination + " >");
  return true;
}

/*
 * Creates, changes and deletes work items through the Task Scheduler's COM interfaces.
 * ScheduleTask and DeleteScheduledTask each open COM, connect a TTaskScheduler to the target
 * computer, do their work and deactivate it, turning an Exception into a false result. The
 * scheduler owns its task items and keeps them sorted by name, because Find searches by halves; an
 * item in turn owns its ITask reference and its triggers. Trigger setters only fill a local record
 * that Apply hands to COM, and the changes to a task are stored by Save.
 */
#include "backends/tasks/TaskScheduler_w32.h"

#include <algorithm>

#include "base/OSError_w32.h"
#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/uRegEx_w32.h"

namespace {

// ITask bits of the flag set, in the order of TTaskFlag.
const DWORD kTaskBits[] = {0x1, 0x2, 0x4, 0x200, 0x2000, 0x10, 0x1000, 0x20, 0x800, 0x40, 0x80,
                           0x400};

// Only failing codes raise; a success code such as S_FALSE passes unnoticed, so callers that care
// about it must look at the HRESULT themselves.
void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) RaiseOSError(static_cast<DWORD>(hr), what);
}

// Wide names compare by the user's locale without case, as the task list is sorted.
int CompareNames(const AnsiString& a, const AnsiString& b) {
  const std::wstring wa = AnsiToWide(a), wb = AnsiToWide(b);
  // CompareStringW answers 1, 2 or 3 for less, equal or greater; taking 2 away gives the usual
  // negative, zero or positive result.
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, wa.c_str(), -1, wb.c_str(), -1) - 2;
}

// The scheduler's calls take a work item by its name without the extension it lists them with
// (a name with a dot is refused outright on some systems).
std::wstring SchedulerName(const AnsiString& fileName) {
  return AnsiToWide(TaskDisplayName(fileName));
}

[[noreturn]] void NotRunning() { throw ESchedulerError("Task Scheduler service is not running."); }

}  // namespace

DWORD TaskBitsOf(TTaskFlags flags) {
  DWORD bits = 0;
  // Bit i of the set selects kTaskBits[i]: a set of 0x11 (Interactive and RunOnlyIfLoggedOn, bits
  // 0 and 4) gives 0x1 | 0x2000 = 0x2001. A new flag needs its place in the enum, its table entry
  // and a higher limit in both loops.
  for (int i = 0; i < 12; ++i)
    if (flags & (1u << i)) bits |= kTaskBits[i];
  return bits;
}

// Bits that are not in the table are dropped, so reading the flags and writing them back keeps
// only those the component knows.
TTaskFlags TaskFlagsOf(DWORD bits) {
  TTaskFlags flags = 0;
  for (int i = 0; i < 12; ++i)
    if (bits & kTaskBits[i]) flags |= 1u << i;
  return flags;
}

bool StartTaskSchedulerService() {
  if (!IsWindowsNT()) {
    // Outside Windows NT the scheduler is an ordinary process, not a service, and its window shows
    // that it is running.
    if (FindWindowA("SAGEWINDOWCLASS", "SYSTEM AGENT COM WINDOW")) return true;
    char path[MAX_PATH] = {};
    if (SearchPathA(nullptr, "mstask.exe", nullptr, MAX_PATH, path, nullptr) != 0) {
      STARTUPINFOA si = {};
      si.cb = sizeof si;
      PROCESS_INFORMATION pi = {};
      if (CreateProcessA(path, nullptr, nullptr, nullptr, FALSE,
                         CREATE_NEW_CONSOLE | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &si,
                         &pi)) {
        // Closing the handles does not end the new process; it only gives up this process's hold
        // on it.
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return true;
      }
    }
    return GetLastError() == 0;
  }
  return StartServiceIfStopped("Schedule");
}

bool StartServiceIfStopped(const char* name) {
  bool ok = false;
  DWORD error = 0;  // taken at the failing call: closing the handles may change it
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return GetLastError() == 0;
  // Just the rights to query and start are requested; asking for more could be refused to an
  // account that is allowed these two.
  SC_HANDLE service = OpenServiceA(manager, name, SERVICE_QUERY_STATUS | SERVICE_START);
  if (!service) {
    error = GetLastError();
  } else {
    SERVICE_STATUS status = {};
    if (!QueryServiceStatus(service, &status))
      error = GetLastError();
    // A start asked for is enough: work items can be written before the service runs. A
    // service still starting from an earlier request counts as started too (asked again, it
    // refuses as running already).
    else if (status.dwCurrentState == SERVICE_RUNNING ||
             status.dwCurrentState == SERVICE_START_PENDING)
      ok = true;
    else if (StartServiceA(service, 0, nullptr))
      ok = true;
    else if ((error = GetLastError()) == ERROR_SERVICE_ALREADY_RUNNING)
      ok = true;
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  // ok has to count by itself, because the already-running case leaves error set to a nonzero
  // code.
  return ok || error == 0;
}

// ---- TTrigger ----

TTrigger::TTrigger(ITaskTrigger* trigger) : trigger_(trigger), record_() {
  // The initializer list has zeroed the record; the scheduler also expects its size to be filled
  // in before the structure is passed.
  record_.cbTriggerSize = sizeof(TASK_TRIGGER);
}

TTrigger::~TTrigger() {
  if (trigger_) trigger_->Release();
}

void TTrigger::SetBeginDate(WORD year, WORD month, WORD day) {
  record_.wBeginYear = year;
  record_.wBeginMonth = month;
  record_.wBeginDay = day;
}

void TTrigger::SetStartTime(WORD hour, WORD minute) {
  record_.wStartHour = hour;
  record_.wStartMinute = minute;
}

void TTrigger::SetTriggerType(TASK_TRIGGER_TYPE type) { record_.TriggerType = type; }

void TTrigger::SetTypeData(const uint16_t data[4]) {
  // The four words are laid over the whole union, so their meaning follows the trigger type: for a
  // weekly trigger word 0 is the interval in weeks and word 1 the day bits. The assertion keeps
  // the copy within both sides.
  static_assert(sizeof(record_.Type) == 8);
  memcpy(&record_.Type, data, sizeof(record_.Type));
}

void TTrigger::Apply() { Check(trigger_->SetTrigger(&record_), "Trigger not written"); }

// ---- TTriggers ----

void TTriggers::Load() {
  items_.clear();
  ITask* task = owner_.Task();
  WORD count = 0;
  Check(task->GetTriggerCount(&count), "Triggers not counted");
  for (WORD i = 0; i < count; ++i) {
    ITaskTrigger* t = nullptr;
    Check(task->GetTrigger(i, &t), "Trigger not read");
    // The item owns the interface from here on, so if the read below raises, the reference is
    // still released.
    auto item = std::make_unique<TTrigger>(t);
    Check(t->GetTrigger(&item->record_), "Trigger not read");
    items_.push_back(std::move(item));
  }
}

void TTriggers::Clear() {
  ITask* task = owner_.Task();
  WORD count = 0;
  Check(task->GetTriggerCount(&count), "Triggers not counted");
  items_.clear();
  // Deleting from the end keeps the remaining indexes valid: three triggers go as 2, 1, 0, while
  // going upwards would move trigger 1 to index 0 after the first delete. The signed counter lets
  // the loop end at -1, also when there are no triggers.
  for (int i = count - 1; i >= 0; --i)
    Check(task->DeleteTrigger(static_cast<WORD>(i)), "Trigger not deleted");
}

TTrigger& TTriggers::Add() {
  WORD index = 0;
  ITaskTrigger* t = nullptr;
  Check(owner_.Task()->CreateTrigger(&index, &t), "Trigger not created");
  // The vector holds pointers, so the returned reference survives later calls to Add; Clear and
  // Load end its life. The record is still blank here and must be filled before Apply.
  items_.push_back(std::make_unique<TTrigger>(t));
  return *items_.back();
}

TTrigger& TTriggers::GetItem(int index) {
  if (index < 0 || index >= Count())
    throw ETriggerError(Format("Trigger index out of bounds (%d)", index));
  return *items_[index];
}

void TTriggers::Apply() {
  for (auto& t : items_) t->Apply();
}

// ---- TTaskItem ----

TTaskItem::TTaskItem(TTaskScheduler& owner, const AnsiString& name, ITask* task)
    : owner_(owner), name_(name), task_(task), triggers_(*this) {}

TTaskItem::~TTaskItem() {
  if (task_) task_->Release();
}

ITask* TTaskItem::Task() {
  if (!task_) throw ETaskError(Format("Task \"%s\" is not activated.", DisplayName().c_str()));
  return task_;
}

void TTaskItem::Activate() {
  if (!owner_.Active()) NotRunning();
  ITask* task = owner_.Open(name_);
  if (!task)
    throw ESchedulerError(Format("Could not activate \"%s\" task.", DisplayName().c_str()));
  // The old work item is released only after the new one has opened, so a failed activation leaves
  // the item with what it had.
  if (task_) task_->Release();
  task_ = task;
  triggers_.Load();
}

TTaskFlags TTaskItem::GetFlags() {
  DWORD bits = 0;
  Check(Task()->GetFlags(&bits), "Task flags not read");
  return TaskFlagsOf(bits);
}

void TTaskItem::SetFlags(TTaskFlags flags) {
  Check(Task()->SetFlags(TaskBitsOf(flags)), "Task flags not written");
}

void TTaskItem::SetApplicationName(const AnsiString& name) {
  Check(Task()->SetApplicationName(AnsiToWide(name).c_str()), "Task program not written");
}

void TTaskItem::SetParameters(const AnsiString& params) {
  Check(Task()->SetParameters(AnsiToWide(params).c_str()), "Task parameters not written");
}

void TTaskItem::SetWorkingDirectory(const AnsiString& dir) {
  Check(Task()->SetWorkingDirectory(AnsiToWide(dir).c_str()), "Task folder not written");
}

void TTaskItem::SetAccountInformation(const AnsiString& user, const AnsiString& password) {
  // Fetched before the platform test, so a task that is not activated raises on every system.
  ITask* task = Task();
  if (!IsWindowsNT()) return;
  const std::wstring u = AnsiToWide(user), p = AnsiToWide(password);
  Check(task->SetAccountInformation(u.c_str(), password.empty() ? nullptr : p.c_str()),
        "Task account not written");
}

void TTaskItem::Save() {
  IPersistFile* file = nullptr;
  Check(Task()->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)),
        "Task not saved");
  // Saved to the file it came from: a save to its own path fails once the file exists, which
  // would lose every change made to an existing task.
  const HRESULT hr = file->Save(nullptr, TRUE);
  // Released before the result is checked, since Check may raise and would leave the interface
  // unreleased.
  file->Release();
  Check(hr, "Task not saved");
}

TTriggers& TTaskItem::GetTriggers() {
  // Called only for its check: a task that is not activated raises here.
  Task();
  return triggers_;
}

// ---- TTaskScheduler ----

TTaskScheduler::~TTaskScheduler() { Deactivate(); }

void TTaskScheduler::Activate() {
  if (scheduler_) return;
  if (!StartTaskSchedulerService()) NotRunning();
  Check(CoCreateInstance(kClsidTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, kIidTaskScheduler,
                         reinterpret_cast<void**>(&scheduler_)),
        "Task Scheduler not available");
}

void TTaskScheduler::Deactivate() {
  // The items go first, so their ITask references are released before the scheduler itself. With
  // the pointer null afterwards, a second call such as the destructor's has nothing left to
  // release.
  tasks_.clear();
  if (scheduler_) scheduler_->Release();
  scheduler_ = nullptr;
}

ITaskScheduler* TTaskScheduler::Scheduler() {
  if (!scheduler_) NotRunning();
  return scheduler_;
}

void TTaskScheduler::SetTargetComputer(const AnsiString& name) {
  const std::wstring w = AnsiToWide(name);
  // A null name selects the local computer.
  Check(Scheduler()->SetTargetComputer(name.empty() ? nullptr : w.c_str()),
        "Target computer not set");
}

AnsiString TTaskScheduler::GetTargetComputer() {
  if (!scheduler_) return AnsiString();
  LPWSTR name = nullptr;
  Check(scheduler_->GetTargetComputer(&name), "Target computer not read");
  AnsiString text = name ? WideToAnsi(name) : AnsiString();
  // The scheduler allocates the string and the caller must free it; CoTaskMemFree accepts null.
  CoTaskMemFree(name);
  return text;
}

ITask* TTaskScheduler::Open(const AnsiString& fileName) {
  ITask* task = nullptr;
  // Every failure becomes null, whatever its cause. On success the caller receives a reference
  // that it must release or pass to a TTaskItem.
  if (FAILED(Scheduler()->Activate(SchedulerName(fileName).c_str(), kIidTask,
                                   reinterpret_cast<IUnknown**>(&task))))
    return nullptr;
  return task;
}

// When the name is not found, the result is the place where it belongs: with "a.job" and "c.job"
// in the list, "b.job" gives 1 and found is false. This relies on tasks_ being sorted by
// CompareNames.
int TTaskScheduler::Find(const AnsiString& fileName, bool& found) const {
  auto it = std::lower_bound(tasks_.begin(), tasks_.end(), fileName,
                             [](const std::unique_ptr<TTaskItem>& t, const AnsiString& n) {
                               return CompareNames(t->Name(), n) < 0;
                             });
  found = it != tasks_.end() && CompareNames((*it)->Name(), fileName) == 0;
  return static_cast<int>(it - tasks_.begin());
}

TTaskItem& TTaskScheduler::Insert(const AnsiString& fileName, ITask* task) {
  bool found = false;
  const int at = Find(fileName, found);
  auto item = std::make_unique<TTaskItem>(*this, fileName, task);
  TTaskItem& ref = *item;
  // Inserting at the position from Find keeps the list sorted without another sort. Only pointers
  // move, so references to other items stay valid.
  tasks_.insert(tasks_.begin() + at, std::move(item));
  return ref;
}

void TTaskScheduler::Refresh() {
  // Destroys every listed item, so pointers and references obtained earlier are dead after a
  // refresh.
  tasks_.clear();
  IEnumWorkItems* items = nullptr;
  Check(Scheduler()->Enum(&items), "Tasks not listed");
  for (;;) {
    LPWSTR* names = nullptr;
    ULONG got = 0;
    const HRESULT hr = items->Next(1, &names, &got);
    // S_FALSE marks the end of the list, and an error ends the loop the same way.
    if (hr != S_OK || got == 0) break;
    const AnsiString name = WideToAnsi(names[0]);
    CoTaskMemFree(names[0]);
    // The name and the array that held it are separate allocations, each freed on its own.
    CoTaskMemFree(names);
    ITask* task = Open(name);
    if (!task) continue;
    auto item = std::make_unique<TTaskItem>(*this, name, task);
    bool canAdd = true;
    // The item is open but not yet listed; if the handler refuses it, the unique_ptr destroys it
    // and its ITask reference goes with it.
    if (OnBeforeTaskAdded) OnBeforeTaskAdded(*this, *item, canAdd);
    if (canAdd) tasks_.push_back(std::move(item));
  }
  items->Release();
  // The items were appended in the order they were listed; Find needs them in this one.
  std::sort(tasks_.begin(), tasks_.end(),
            [](const std::unique_ptr<TTaskItem>& a, const std::unique_ptr<TTaskItem>& b) {
              return CompareNames(a->Name(), b->Name()) < 0;
            });
}

TTaskItem* TTaskScheduler::ActivateTask(const AnsiString& name) {
  if (AutoRefresh) Refresh();
  const AnsiString fileName = TaskFileName(name);
  bool found = false;
  const int at = Find(fileName, found);
  // The listed item is returned as it is, without loading its triggers; TTaskItem::Activate does
  // that.
  if (found) return tasks_[at].get();
  ITask* task = Open(fileName);
  if (!task) return nullptr;
  return &Insert(fileName, task);
}

TTaskItem& TTaskScheduler::NewTask(const AnsiString& name) {
  if (AutoRefresh) Refresh();
  const AnsiString fileName = TaskFileName(name);
  const auto exists = [&] {
    return ETaskError(
        Format("Task with the name \"%s\" already exists.", TaskDisplayName(fileName).c_str()));
  };
  bool found = false;
  const int at = Find(fileName, found);
  if (found) {
    if (Duplicate == TTaskDuplicate::tdActivateFirst) return *tasks_[at];
    throw exists();
  }
  // The list holds only what was refreshed or opened through this object, so the scheduler itself
  // is asked as well before a name counts as free.
  if (ITask* task = Open(fileName)) {
    if (Duplicate == TTaskDuplicate::tdActivateFirst) return Insert(fileName, task);
    // No item has taken this reference, so it must be given back before raising.
    task->Release();
    throw exists();
  }
  ITask* task = nullptr;
  Check(Scheduler()->NewWorkItem(SchedulerName(fileName).c_str(), kClsidTask, kIidTask,
                                 reinterpret_cast<IUnknown**>(&task)),
        "Task not created");
  TTaskItem& item = Insert(fileName, task);
  // SetFlags replaces the whole set, so these defaults last only until a caller such as
  // ScheduleTask writes its own.
  item.SetFlags(FlagOf(TTaskFlag::DontStartIfOnBatteries) |
                FlagOf(TTaskFlag::KillIfGoingOnBatteries));
  return item;
}

void TTaskScheduler::DeleteTask(const AnsiString& name) {
  const AnsiString fileName = TaskFileName(name);
  bool found = false;
  const int at = Find(fileName, found);
  // Drops the item and its ITask reference before the work item is deleted. It stays out of the
  // list even if the delete raises.
  if (found) tasks_.erase(tasks_.begin() + at);
  Check(Scheduler()->Delete(SchedulerName(fileName).c_str()), "Task not deleted");
}

// ---- the commands ----

namespace {

// COM for the length of one command; the engine's main thread has it already, tests may not.
class TComScope {
 public:
  // S_FALSE, meaning COM was already initialized on this thread, is a success too and needs its
  // own CoUninitialize; a failed call must not be balanced.
  TComScope() : ok_(SUCCEEDED(CoInitialize(nullptr))) {}
  ~TComScope() {
    if (ok_) CoUninitialize();
  }

 private:
  bool ok_;
};

// Activates the scheduler and points it at the computer; false (deactivated) on any failure.
bool Connect(TTaskScheduler& scheduler, const AnsiString& computer) {
  try {
    if (!StartTaskSchedulerService()) return false;
    scheduler.Activate();
  } catch (const Exception&) {
    return false;
  }
  try {
    scheduler.SetTargetComputer(computer);
    const AnsiString target = scheduler.GetTargetComputer();
    // The name read back may lack the leading backslashes; "PC1" is then set again as "\\PC1".
    if (target.compare(0, 2, "\\\\") != 0) scheduler.SetTargetComputer("\\\\" + target);
  } catch (const Exception&) {
    scheduler.Deactivate();
    return false;
  }
  return true;
}

}  // namespace

bool DeleteScheduledTask(const AnsiString& name, const AnsiString& computer) {
  // Declared before the scheduler so that it is destroyed after it: interfaces must be released
  // before COM is closed.
  TComScope com;
  TTaskScheduler scheduler;
  if (!Connect(scheduler, computer)) return false;
  bool deleted = true;
  try {
    scheduler.DeleteTask(name);
  } catch (const Exception&) {
    deleted = false;  // no such task: nothing to do
  }
  scheduler.Deactivate();
  return deleted;
}

bool ScheduleTask(const TTaskRequest& r) {
  TComScope com;
  TTaskScheduler scheduler;
  if (!Connect(scheduler, r.computer)) return false;
  // Paired with the revert at the end; the handlers below swallow each Exception so that control
  // gets there.
  DisableFsRedirection(true);
  bool saved = false;
  try {
    TTaskItem* item = scheduler.ActivateTask(r.name);
    if (!item)
      item = &scheduler.NewTask(r.name);
    else
      item->Activate();
    item->SetWorkingDirectory(r.workingDir);
    item->SetParameters(r.parameters);
    item->SetApplicationName(r.program);
    // Translates the request's scheduler bits into component positions. 0x2000 becomes bit 4,
    // which SetFlags turns back into 0x2000; passed on directly it would be bit 13, which
    // TaskBitsOf ignores.
    TTaskFlags flags = 0;
    if (r.flags & kTaskRunOnlyIfLoggedOn) flags |= FlagOf(TTaskFlag::RunOnlyIfLoggedOn);
    if (r.flags & kTaskInteractive) flags |= FlagOf(TTaskFlag::Interactive);
    if (r.flags & kTaskRunIfConnectedToInternet)
      flags |= FlagOf(TTaskFlag::RunIfConnectedToInternet);
    item->SetFlags(flags);
    TTriggers& triggers = item->GetTriggers();
    // Removes the triggers of an existing task, which would otherwise go on firing beside the new
    // one.
    triggers.Clear();
    TTrigger& trigger = triggers.Add();
    trigger.SetTriggerType(static_cast<TASK_TRIGGER_TYPE>(r.type));
    trigger.SetStartTime(static_cast<WORD>(r.startHour), static_cast<WORD>(r.startMinute));
    SYSTEMTIME today;
    GetLocalTime(&today);
    // The record starts zeroed, so without this the trigger would carry no valid begin date.
    trigger.SetBeginDate(today.wYear, today.wMonth, today.wDay);
    trigger.SetTypeData(r.typeData);
    trigger.Apply();
    triggers.Apply();
    // Must come before Save; if the account is refused, the exception skips the save.
    item->SetAccountInformation(r.user, r.password);
    try {
      item->Save();
      saved = true;
    } catch (const Exception&) {
      // A failed save ends the command like any other failure; the script goes on.
    }
  } catch (const Exception&) {
    // Any failure before the save leaves the task as it was.
  }
  RevertFsRedirection(true);
  scheduler.Deactivate();
  return saved;
}

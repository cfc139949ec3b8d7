// The Task Scheduler 1.0 (".job" work items) behind a small component: the scheduler with its
// sorted list of tasks, each task with its triggers. Main thread only.
#pragma once

#include <windows.h>
#include <mstask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "backends/tasks/TaskRequest.h"
#include "base/SysUtils.h"

// The scheduler's class and interface ids, kept here so that no import library has to carry
// them.
inline const CLSID kClsidTaskScheduler = {0x148BD52A, 0xA2AB, 0x11CE,
                                          {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
inline const CLSID kClsidTask = {0x148BD520, 0xA2AB, 0x11CE,
                                 {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
inline const IID kIidTaskScheduler = {0x148BD527, 0xA2AB, 0x11CE,
                                      {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
inline const IID kIidTask = {0x148BD524, 0xA2AB, 0x11CE,
                             {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};

ENGINE_DECLARE_EXCEPTION(ESchedulerError, Exception);
ENGINE_DECLARE_EXCEPTION(ETaskError, Exception);
ENGINE_DECLARE_EXCEPTION(ETriggerError, Exception);

// True when the scheduler's service runs or was asked to start.
bool StartTaskSchedulerService();
// Windows NT: true when the service runs or its start was accepted (not waited for), or when
// a failure left no error code.
bool StartServiceIfStopped(const char* name);

// The task's flag set, in the component's order; each maps to one ITask flag bit.
enum class TTaskFlag {
  Interactive, DeleteWhenDone, Disabled, Hidden, RunOnlyIfLoggedOn, StartOnlyIfIdle,
  SystemRequired, KillOnIdleEnd, RestartOnIdleResume, DontStartIfOnBatteries,
  KillIfGoingOnBatteries, RunIfConnectedToInternet
};
using TTaskFlags = uint32_t;  // bit i: member i of TTaskFlag
constexpr TTaskFlags FlagOf(TTaskFlag f) { return 1u << static_cast<int>(f); }
// The ITask bits of a flag set and back.
DWORD TaskBitsOf(TTaskFlags flags);
TTaskFlags TaskFlagsOf(DWORD bits);

class TTaskItem;

class TTrigger {
 public:
  explicit TTrigger(ITaskTrigger* trigger);  // takes the reference
  ~TTrigger();
  TTrigger(const TTrigger&) = delete;
  TTrigger& operator=(const TTrigger&) = delete;

  void SetBeginDate(WORD year, WORD month, WORD day);
  void SetStartTime(WORD hour, WORD minute);
  void SetTriggerType(TASK_TRIGGER_TYPE type);
  void SetTypeData(const uint16_t data[4]);
  void Apply();  // writes the record to the trigger
  const TASK_TRIGGER& Record() const { return record_; }

 private:
  friend class TTriggers;
  ITaskTrigger* trigger_;
  TASK_TRIGGER record_;
};

class TTriggers {
 public:
  explicit TTriggers(TTaskItem& owner) : owner_(owner) {}
  void Load();   // reads every trigger of the task
  void Clear();  // deletes the task's triggers, last first
  TTrigger& Add();
  TTrigger& GetItem(int index);
  int Count() const { return static_cast<int>(items_.size()); }
  void Apply();

 private:
  TTaskItem& owner_;
  std::vector<std::unique_ptr<TTrigger>> items_;
};

class TTaskScheduler;

class TTaskItem {
 public:
  TTaskItem(TTaskScheduler& owner, const AnsiString& name, ITask* task);  // takes the reference
  ~TTaskItem();
  TTaskItem(const TTaskItem&) = delete;
  TTaskItem& operator=(const TTaskItem&) = delete;

  const AnsiString& Name() const { return name_; }  // with ".job"
  AnsiString DisplayName() const { return TaskDisplayName(name_); }
  void Activate();  // opens the work item again and loads its triggers
  TTaskFlags GetFlags();
  void SetFlags(TTaskFlags flags);
  void SetApplicationName(const AnsiString& name);
  void SetParameters(const AnsiString& params);
  void SetWorkingDirectory(const AnsiString& dir);
  // Windows NT only; an empty password is passed as none.
  void SetAccountInformation(const AnsiString& user, const AnsiString& password);
  void Save();
  TTriggers& GetTriggers();
  ITask* Task();  // raises when not activated

 private:
  friend class TTaskScheduler;
  TTaskScheduler& owner_;
  AnsiString name_;
  ITask* task_;
  TTriggers triggers_;
};

enum class TTaskDuplicate { tdError, tdActivateFirst };

class TTaskScheduler {
 public:
  TTaskScheduler() = default;
  ~TTaskScheduler();
  TTaskScheduler(const TTaskScheduler&) = delete;
  TTaskScheduler& operator=(const TTaskScheduler&) = delete;

  bool Active() const { return scheduler_ != nullptr; }
  void SetActive(bool on) { on ? Activate() : Deactivate(); }
  void Activate();
  void Deactivate();
  bool AutoRefresh = false;
  TTaskDuplicate Duplicate = TTaskDuplicate::tdError;
  // Asked for every work item that Refresh finds; false leaves it out of the list.
  std::function<void(TTaskScheduler&, TTaskItem&, bool& canAdd)> OnBeforeTaskAdded;

  void SetTargetComputer(const AnsiString& name);  // empty: this computer
  AnsiString GetTargetComputer();                  // empty when inactive
  void Refresh();
  TTaskItem* ActivateTask(const AnsiString& name);  // null when there is no such task
  TTaskItem& NewTask(const AnsiString& name);
  void DeleteTask(const AnsiString& name);
  int Count() const { return static_cast<int>(tasks_.size()); }
  TTaskItem& Item(int index) { return *tasks_[index]; }
  ITaskScheduler* Scheduler();  // raises when inactive

 private:
  friend class TTaskItem;
  int Find(const AnsiString& fileName, bool& found) const;
  TTaskItem& Insert(const AnsiString& fileName, ITask* task);
  ITask* Open(const AnsiString& fileName);  // null when it cannot be opened

  ITaskScheduler* scheduler_ = nullptr;
  std::vector<std::unique_ptr<TTaskItem>> tasks_;
};

// "Schedule Task" and "Delete Scheduled Task" on the system's scheduler: false when the command
// ended early (service, target computer or an error before the save).
bool ScheduleTask(const TTaskRequest& request);
bool DeleteScheduledTask(const AnsiString& name, const AnsiString& computer);

// The task wrapper and the two task commands against the system's own Task Scheduler: every
// result is read back through a scheduler object of the test's own.
#include <gtest/gtest.h>
#include <windows.h>
#include <mstask.h>

#include <string>
#include <vector>

#include "backends/tasks/TaskScheduler_w32.h"
#include "base/OSError_w32.h"
#include "core/FileUtils_w32.h"

namespace {

// What the scheduler holds for one task, read without the wrapper.
struct TStored {
  // Stays false unless Activate finds the work item, so a failed lookup and a missing task look
  // the same to the tests.
  bool exists = false;
  DWORD flags = 0;
  std::wstring program, parameters, folder;
  std::vector<TASK_TRIGGER> triggers;
};

// Opens its own scheduler object instead of asking the wrapper, so a wrong write cannot be hidden
// by an equally wrong read. COM must already be initialised on the calling thread, which the
// fixture's SetUp does. When the object cannot be created or the task is not found, the default
// TStored comes back.
TStored ReadBack(const std::string& name) {
  TStored s;
  ITaskScheduler* scheduler = nullptr;
  if (FAILED(CoCreateInstance(kClsidTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                              kIidTaskScheduler, reinterpret_cast<void**>(&scheduler))))
    return s;
  ITask* task = nullptr;
  // Activate hands out the interface named by the IID through an IUnknown pointer, hence the cast
  // of the ITask address.
  if (SUCCEEDED(scheduler->Activate(AnsiToWide(name).c_str(), kIidTask,
                                    reinterpret_cast<IUnknown**>(&task)))) {
    s.exists = true;
    task->GetFlags(&s.flags);
    LPWSTR text = nullptr;
    // The getters allocate the text with the COM task allocator and the caller owns it. The comma
    // expression copies it into the wide string first and frees it afterwards.
    if (SUCCEEDED(task->GetApplicationName(&text))) s.program = text, CoTaskMemFree(text);
    if (SUCCEEDED(task->GetParameters(&text))) s.parameters = text, CoTaskMemFree(text);
    if (SUCCEEDED(task->GetWorkingDirectory(&text))) s.folder = text, CoTaskMemFree(text);
    WORD count = 0;
    task->GetTriggerCount(&count);
    for (WORD i = 0; i < count; ++i) {
      ITaskTrigger* t = nullptr;
      TASK_TRIGGER record = {};
      // GetTrigger expects the record's size to be filled in by the caller, so it is set before
      // the call.
      record.cbTriggerSize = sizeof record;
      if (SUCCEEDED(task->GetTrigger(i, &t))) {
        t->GetTrigger(&record);
        t->Release();
      }
      // Pushed even when the trigger could not be opened, so the vector's size matches the count
      // the scheduler reported; such an entry has only its size field set.
      s.triggers.push_back(record);
    }
    task->Release();
  }
  scheduler->Release();
  return s;
}

// Gives the path of the work item's file, such as C:\Windows\Tasks\EngineTestTask.job for
// "EngineTestTask". Looking for the file checks the result on disk without going through COM. The
// name must come without ".job", which is added here.
std::string TaskFile(const std::string& name) {
  char dir[MAX_PATH] = {};
  GetWindowsDirectoryA(dir, MAX_PATH);
  return std::string(dir) + "\\Tasks\\" + name + ".job";
}

std::string LocalComputer() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  // On input the size counts the whole buffer including the terminating zero, which is why the
  // array is one longer than the longest name.
  DWORD size = sizeof name;
  GetComputerNameA(name, &size);
  return name;
}

class TaskScheduler : public ::testing::Test {
 protected:
  void SetUp() override { CoInitialize(nullptr); }
  // Removes both names the tests may create, whatever a failed test left behind, so the next test
  // starts without them. The deletes run before CoUninitialize, while COM is still available on
  // this thread.
  void TearDown() override {
    for (const char* n : {"EngineTestTask", "EngineTestTwo"}) DeleteScheduledTask(n, "");
    CoUninitialize();
  }
};

// Builds the common request; tests vary the trigger type, its two data words and the flags. No
// start date is set, and the first test expects today's date to be stored in its place.
TTaskRequest Request(TTaskTriggerType type, uint16_t data0, uint16_t data1, uint32_t flags) {
  TTaskRequest r;
  r.name = "EngineTestTask";
  r.type = type;
  r.typeData[0] = data0;
  r.typeData[1] = data1;
  r.startHour = 15;
  r.startMinute = 30;
  r.flags = flags;
  r.program = "C:\\windows\\notepad.exe";
  r.workingDir = "C:\\windows";
  // Leading double backslashes and dollar signs show that the parameters reach the task unchanged,
  // with no escaping or substitution.
  r.parameters = "/p \\\\server\\share\\$x$";
  return r;
}

TEST_F(TaskScheduler, EachTriggerTypeAndFlagSetIsStoredAsAsked) {
  using T = TTaskTriggerType;
  // The meaning of the data words depends on the type: for Daily, data0 is the interval in days;
  // for Weekly, data0 is the interval in weeks and data1 the mask of weekdays. The last row asks
  // for no flags and expects none stored.
  const struct {
    T type;
    uint16_t data0, data1;
    uint32_t flags, storedFlags;
  } cases[] = {
      {T::Once, 0, 0, kTaskRunOnlyIfLoggedOn, TASK_FLAG_RUN_ONLY_IF_LOGGED_ON},
      {T::Daily, 1, 0, kTaskInteractive | kTaskRunOnlyIfLoggedOn,
       TASK_FLAG_INTERACTIVE | TASK_FLAG_RUN_ONLY_IF_LOGGED_ON},
      {T::Weekly, 1, 0x04, kTaskInteractive, TASK_FLAG_INTERACTIVE},
      {T::AtSystemStart, 0, 0, kTaskRunIfConnectedToInternet,
       TASK_FLAG_RUN_IF_CONNECTED_TO_INTERNET},
      {T::AtLogon, 0, 0, 0, 0},
  };
  SYSTEMTIME today;
  GetLocalTime(&today);
  for (const auto& c : cases) {
    // Adds the trigger type's number to each failure message, since all rows share the same
    // checks.
    SCOPED_TRACE(static_cast<int>(c.type));
    // Without this delete, later rows would change the task left by the row before and no longer
    // test creation.
    DeleteScheduledTask("EngineTestTask", "");
    ASSERT_TRUE(ScheduleTask(Request(c.type, c.data0, c.data1, c.flags)));
    const TStored s = ReadBack("EngineTestTask");
    ASSERT_TRUE(s.exists);
    EXPECT_EQ(GetFileAttributesA(TaskFile("EngineTestTask").c_str()) != INVALID_FILE_ATTRIBUTES,
              true);
    // The battery flags of a new task are replaced by the ones asked for.
    EXPECT_EQ(s.flags, c.storedFlags);
    EXPECT_EQ(s.parameters, L"/p \\\\server\\share\\$x$");
    EXPECT_EQ(s.folder, L"C:\\windows");
    // Looks only for the file name, leaving open how the folder part of the stored path is
    // spelled.
    EXPECT_NE(s.program.find(L"notepad.exe"), std::wstring::npos);
    // Has to be an ASSERT, because the next line takes a reference to the first element.
    ASSERT_EQ(s.triggers.size(), 1u);
    const TASK_TRIGGER& t = s.triggers[0];
    // The cast compares plain numbers, so the members of TTaskTriggerType must keep the same
    // values as the system's TASK_TRIGGER_TYPE.
    EXPECT_EQ(t.TriggerType, static_cast<TASK_TRIGGER_TYPE>(c.type));
    EXPECT_EQ(t.wStartHour, 15);
    EXPECT_EQ(t.wStartMinute, 30);
    EXPECT_EQ(t.wBeginYear, today.wYear);
    EXPECT_EQ(t.wBeginMonth, today.wMonth);
    EXPECT_EQ(t.wBeginDay, today.wDay);
    // Type is a union, so only the member that belongs to the stored trigger type may be read.
    if (c.type == T::Weekly) {
      EXPECT_EQ(t.Type.Weekly.WeeksInterval, 1);
      EXPECT_EQ(t.Type.Weekly.rgfDaysOfTheWeek, 0x04);
    }
    if (c.type == T::Daily) {
      EXPECT_EQ(t.Type.Daily.DaysInterval, 1);
    }
  }
}

// The second request names the same work item with a ".job" suffix. A trigger count of one shows
// that the weekly trigger took the place of the daily one and was not added beside it, and the
// flags must be replaced too, not merged.
TEST_F(TaskScheduler, ExistingTaskIsChangedInPlaceWithOneTrigger) {
  ASSERT_TRUE(ScheduleTask(Request(TTaskTriggerType::Daily, 1, 0, kTaskRunOnlyIfLoggedOn)));
  TTaskRequest change = Request(TTaskTriggerType::Weekly, 1, 0x20, kTaskInteractive);
  change.name = "EngineTestTask.job";  // the same work item
  change.parameters = "/second";
  change.startHour = 8;
  ASSERT_TRUE(ScheduleTask(change));
  const TStored s = ReadBack("EngineTestTask");
  ASSERT_TRUE(s.exists);
  EXPECT_EQ(s.parameters, L"/second");
  EXPECT_EQ(s.flags, static_cast<DWORD>(TASK_FLAG_INTERACTIVE));
  ASSERT_EQ(s.triggers.size(), 1u);
  EXPECT_EQ(s.triggers[0].TriggerType, TASK_TIME_TRIGGER_WEEKLY);
  EXPECT_EQ(s.triggers[0].wStartHour, 8);
  EXPECT_EQ(s.triggers[0].Type.Weekly.rgfDaysOfTheWeek, 0x20);
}

TEST_F(TaskScheduler, DeleteRemovesTheWorkItemAndAMissingOneIsNoError) {
  ASSERT_TRUE(ScheduleTask(Request(TTaskTriggerType::Once, 0, 0, 0)));
  EXPECT_TRUE(DeleteScheduledTask("EngineTestTask.job", ""));
  EXPECT_FALSE(ReadBack("EngineTestTask").exists);
  EXPECT_EQ(GetFileAttributesA(TaskFile("EngineTestTask").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(DeleteScheduledTask("EngineTestTask", ""));  // nothing there: ignored
}

TEST_F(TaskScheduler, ComputerNameWithAndWithoutBackslashesIsThisComputer) {
  const std::string local = LocalComputer();
  // An empty computer name is covered by the other tests; here the plain and the "\\name" spelling
  // must both reach the local scheduler, for creating as well as for deleting.
  for (const std::string& computer : {local, "\\\\" + local}) {
    TTaskRequest r = Request(TTaskTriggerType::Once, 0, 0, 0);
    r.computer = computer;
    EXPECT_TRUE(ScheduleTask(r)) << computer;
    EXPECT_TRUE(ReadBack("EngineTestTask").exists) << computer;
    EXPECT_TRUE(DeleteScheduledTask("EngineTestTask", computer)) << computer;
  }
  TTaskScheduler scheduler;
  scheduler.Activate();
  scheduler.SetTargetComputer("");
  // Compares only the first two characters: an empty target turns into a name with leading
  // backslashes while the scheduler is active, and the text is empty again after Deactivate.
  EXPECT_EQ(scheduler.GetTargetComputer().compare(0, 2, "\\\\"), 0);
  scheduler.Deactivate();
  EXPECT_EQ(scheduler.GetTargetComputer(), "");
}

// The steps build on each other: the filtered list holds one item, which serves the lookups, then
// the duplicate handling, then the insertion of a second item and at last the deletion.
TEST_F(TaskScheduler, WrapperListsFindsAndRefusesDuplicates) {
  ASSERT_TRUE(ScheduleTask(Request(TTaskTriggerType::Once, 0, 0, 0)));
  TTaskScheduler scheduler;
  EXPECT_THROW(scheduler.Refresh(), ESchedulerError);  // inactive
  scheduler.Activate();
  std::vector<std::string> offered;
  // The handler sees each task offered and decides through canAdd whether it enters the list.
  // Refusing the others keeps Count at 1 even on a machine with tasks of its own. Name carries the
  // ".job" suffix, DisplayName does not.
  scheduler.OnBeforeTaskAdded = [&](TTaskScheduler&, TTaskItem& item, bool& canAdd) {
    offered.push_back(item.Name());
    canAdd = item.DisplayName() == "EngineTestTask";
  };
  scheduler.Refresh();
  EXPECT_NE(std::find(offered.begin(), offered.end(), "EngineTestTask.job"), offered.end());
  ASSERT_EQ(scheduler.Count(), 1);
  EXPECT_EQ(scheduler.Item(0).Name(), "EngineTestTask.job");

  // Found in the list, by either spelling.
  EXPECT_EQ(scheduler.ActivateTask("enginetesttask"), &scheduler.Item(0));
  EXPECT_EQ(scheduler.ActivateTask("EngineTestTask.job"), &scheduler.Item(0));
  EXPECT_EQ(scheduler.ActivateTask("EngineTestMissing"), nullptr);
  try {
    scheduler.NewTask("EngineTestTask");
    // Reached only when NewTask returns normally; without it a missing exception would pass
    // unnoticed.
    ADD_FAILURE() << "duplicate accepted";
  } catch (const ETaskError& e) {
    EXPECT_EQ(e.Message(), "Task with the name \"EngineTestTask\" already exists.");
  }
  // The same call that has just thrown now returns the item already in the list, as the address
  // comparison shows.
  scheduler.Duplicate = TTaskDuplicate::tdActivateFirst;
  EXPECT_EQ(&scheduler.NewTask("EngineTestTask"), &scheduler.Item(0));

  // A new task carries the battery flags until it is told otherwise; unsaved it leaves no file.
  TTaskItem& fresh = scheduler.NewTask("EngineTestTwo");
  EXPECT_EQ(fresh.GetFlags(), FlagOf(TTaskFlag::DontStartIfOnBatteries) |
                                  FlagOf(TTaskFlag::KillIfGoingOnBatteries));
  EXPECT_EQ(scheduler.Count(), 2);
  EXPECT_EQ(scheduler.Item(1).Name(), "EngineTestTwo.job");  // kept in name order
  TTriggers& triggers = fresh.GetTriggers();
  EXPECT_EQ(triggers.Count(), 0);
  try {
    // A new task has no triggers, so index 0 is already one past the end.
    triggers.GetItem(0);
    ADD_FAILURE() << "index accepted";
  } catch (const ETriggerError& e) {
    EXPECT_EQ(e.Message(), "Trigger index out of bounds (0)");
  }
  EXPECT_EQ(GetFileAttributesA(TaskFile("EngineTestTwo").c_str()), INVALID_FILE_ATTRIBUTES);

  scheduler.DeleteTask("EngineTestTask");
  EXPECT_EQ(scheduler.Count(), 1);
  EXPECT_FALSE(ReadBack("EngineTestTask").exists);
  // The item has left the list and the work item is gone, so a second delete throws, whereas
  // DeleteScheduledTask reports a missing task by returning false.
  EXPECT_THROW(scheduler.DeleteTask("EngineTestTask"), EOSError);
}

TEST_F(TaskScheduler, ItemWithoutTaskAndFlagMapping) {
  TTaskScheduler scheduler;
  // Built directly with a null task and never added to the scheduler's list, which gives an item
  // with a name but nothing behind it.
  TTaskItem item(scheduler, "Loose.job", nullptr);
  try {
    item.GetFlags();
    ADD_FAILURE() << "no task, yet flags read";
  } catch (const ETaskError& e) {
    EXPECT_EQ(e.Message(), "Task \"Loose\" is not activated.");
  }
  // Both failures of Activate throw the same type, so the later check also compares the message to
  // tell a missing task from an inactive owner.
  EXPECT_THROW(item.Activate(), ESchedulerError);  // owner inactive
  scheduler.Activate();
  try {
    item.Activate();
    ADD_FAILURE() << "missing task activated";
  } catch (const ESchedulerError& e) {
    EXPECT_EQ(e.Message(), "Could not activate \"Loose\" task.");
  }
  // Each member maps to its own bit, both ways.
  const DWORD all = TaskBitsOf(0xFFF);
  // Twelve flags must give twelve different bits, together 0x3EF7; if two shared a bit, the union
  // would lack one.
  EXPECT_EQ(all, 0x1u | 0x2 | 0x4 | 0x200 | 0x2000 | 0x10 | 0x1000 | 0x20 | 0x800 | 0x40 | 0x80 |
                     0x400);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(TaskFlagsOf(TaskBitsOf(1u << i)), 1u << i) << i;
}

// Wine's scheduler service cannot be stopped; the update service, stopped in a fresh prefix
// and stoppable, shows the start of a stopped service. Not the spooler: other tests running
// at the same time read its state as stopped.
TEST_F(TaskScheduler, ServiceIsStartedWhenStopped) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  ASSERT_NE(manager, nullptr);
  // This handle can query and stop but not start, so a start seen below cannot have come through
  // it.
  SC_HANDLE service = OpenServiceA(manager, "wuauserv", SERVICE_QUERY_STATUS | SERVICE_STOP);
  ASSERT_NE(service, nullptr) << GetLastError();
  SERVICE_STATUS status = {};
  // Polls up to 100 times, 50 ms apart, so about five seconds at most. It returns the last state
  // read, so after a timeout the caller's comparison shows the state the service was stuck in.
  const auto waitFor = [&](DWORD state) {
    for (int i = 0; i < 100; ++i) {
      if (QueryServiceStatus(service, &status) && status.dwCurrentState == state) break;
      Sleep(50);
    }
    return status.dwCurrentState;
  };
  // The result is ignored because stopping a service that is already stopped fails; the wait that
  // follows decides.
  ControlService(service, SERVICE_CONTROL_STOP, &status);
  ASSERT_EQ(waitFor(SERVICE_STOPPED), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_TRUE(StartServiceIfStopped("wuauserv"));
  // Asked again at once, while it may still be starting.
  EXPECT_TRUE(StartServiceIfStopped("wuauserv"));
  // The service has to be running before the next call, which is meant to meet the already running
  // case.
  EXPECT_EQ(waitFor(SERVICE_RUNNING), static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_TRUE(StartServiceIfStopped("wuauserv"));  // running already
  // Leaves the service stopped again for whatever runs next.
  ControlService(service, SERVICE_CONTROL_STOP, &status);
  waitFor(SERVICE_STOPPED);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  // No such service: the open fails with an error code.
  EXPECT_FALSE(StartServiceIfStopped("NoSuchEngineTestService"));
  EXPECT_TRUE(StartTaskSchedulerService());
}

}  // namespace

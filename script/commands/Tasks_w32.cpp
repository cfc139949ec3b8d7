// The task commands on the system's Task Scheduler.
#include "backends/tasks/TaskScheduler_w32.h"
#include "script/commands/Tasks.h"

namespace {

class TWin32TaskSeam : public TTaskSeam {
 public:
  void Schedule(const TTaskRequest& request) override { ScheduleTask(request); }
  void Delete(const AnsiString& name, const AnsiString& computer) override {
    DeleteScheduledTask(name, computer);
  }
};

}  // namespace

TTaskSeam* CreatePlatformTaskSeam() {
  static TWin32TaskSeam seam;
  return &seam;
}

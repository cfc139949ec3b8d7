// What the two task commands hand the scheduler, read from their parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VariableManager.h"
#include "script/commands/Tasks.h"
#include "script/commands/tests/CommandLineRunner.h"

namespace {

// The fake scheduler keeps each request in a vector, so the tests can compare what the commands
// pass on without touching real tasks. The fixture installs it before each test and takes it out
// afterwards; between the two, command lines go through the runner, their parameters are parsed,
// and the result lands in scheduled or deleted. Setting fail makes both calls throw, which shows
// how the commands treat a scheduler error.
class RecordingTasks : public TTaskSeam {
 public:
  std::vector<TTaskRequest> scheduled;
  std::vector<std::pair<std::string, std::string>> deleted;
  bool fail = false;
  void Schedule(const TTaskRequest& r) override {
    // The request is stored before the throw, so a failing call is still recorded.
    scheduled.push_back(r);
    if (fail) throw Exception("scheduler gone");
  }
  void Delete(const AnsiString& name, const AnsiString& computer) override {
    deleted.emplace_back(name, computer);
    if (fail) throw Exception("scheduler gone");
  }
};

class TaskCommands : public ::testing::Test {
 protected:
  CommandLineRunner run;
  RecordingTasks tasks;
  void SetUp() override {
    SetTaskSeam(&tasks);
    SetVariable("APP", "C:\\Program Files\\App", "test");
    // PW has a value so that an expanded password would read differently from the one written in
    // the script.
    SetVariable("PW", "expanded", "test");
  }
  // The seam is a plain pointer to a fixture member, so it must be cleared before the fixture is
  // destroyed.
  void TearDown() override { SetTaskSeam(nullptr); }
};

TEST_F(TaskCommands, ScheduleReadsEachParameterAsTheSchedulerNeedsIt) {
  // The C++ literals halve the backslashes once: the program arrives as $APP$\\bin\\backup.exe
  // with doubled separators, and the command collapses them to single ones.
  run.Run("Schedule Task",
          {"Backup $APP$", "PC1", "", "", "TRUE", "Thursday", "2:45 PM", "TRUE", "TRUE|FALSE",
           "$APP$\\\\bin\\\\backup.exe", "$APP$", "/to \\\\nas\\b $APP$", "ops\\\\admin",
           "pa\\\\ss$PW$word"});
  ASSERT_EQ(tasks.scheduled.size(), 1u);
  const TTaskRequest& r = tasks.scheduled[0];
  EXPECT_EQ(r.name, "Backup C:\\Program Files\\App");
  EXPECT_EQ(r.computer, "PC1");
  EXPECT_EQ(r.type, TTaskTriggerType::Weekly);
  // Weekdays are bits counted from Sunday as 1, so Thursday is 1 << 4 = 0x10.
  EXPECT_EQ(r.typeData[1], 0x10);
  // 2:45 PM is carried in 24-hour form, as 14 and 45.
  EXPECT_EQ(r.startHour, 14);
  EXPECT_EQ(r.startMinute, 45);
  EXPECT_EQ(r.flags, kTaskInteractive | kTaskRunIfConnectedToInternet);
  EXPECT_EQ(r.program, "C:\\Program Files\\App\\bin\\backup.exe");
  EXPECT_EQ(r.workingDir, "C:\\Program Files\\App");
  // Program parameters have their variables expanded but keep their backslashes.
  EXPECT_EQ(r.parameters, "/to \\\\nas\\b C:\\Program Files\\App");
  EXPECT_EQ(r.user, "ops\\admin");
  // The password is used exactly as written: no expansion, no collapsed backslashes.
  EXPECT_EQ(r.password, "pa\\\\ss$PW$word");
  // The start of the password is searched for in every trace line, since the command's parameters
  // must not leak it into the log.
  for (const std::string& line : run.host.traces)
    EXPECT_EQ(line.find("pa\\\\ss"), std::string::npos) << line;
}

TEST_F(TaskCommands, ShortLineReadsMissingParametersAsEmpty) {
  run.Run("Schedule Task", {"Nightly"});
  ASSERT_EQ(tasks.scheduled.size(), 1u);
  // Without a trigger type the task falls back to running once.
  EXPECT_EQ(tasks.scheduled[0].type, TTaskTriggerType::Once);
  EXPECT_EQ(tasks.scheduled[0].flags, kTaskRunOnlyIfLoggedOn);
  EXPECT_EQ(tasks.scheduled[0].password, "");
}

TEST_F(TaskCommands, DeleteAndFailuresNeverStopTheScript) {
  run.Run("Delete Scheduled Task", {"Backup $APP$", "\\\\PC1"});
  ASSERT_EQ(tasks.deleted.size(), 1u);
  EXPECT_EQ(tasks.deleted[0].first, "Backup C:\\Program Files\\App");
  EXPECT_EQ(tasks.deleted[0].second, "\\\\PC1");  // a leading UNC pair is kept
  tasks.fail = true;
  // LASTERROR is emptied first, so the final check shows that neither failing command wrote to it.
  SetVariable("LASTERROR", "", "test");
  EXPECT_NO_THROW(run.Run("Delete Scheduled Task", {"X", ""}));
  EXPECT_NO_THROW(run.Run("Schedule Task", {"X"}));
  EXPECT_EQ(GetVariable("LASTERROR"), "");
}

}  // namespace

/*
 * Checks how script parameters become a task request, without needing a scheduler: work item
 * names, clock times, weekday bits, and the trigger and flags that BuildTaskRequest derives. Most
 * checks run through tables whose loops print the row's text on failure, so a new case is usually
 * just a new row. Params fills only the positions a row names and leaves the others empty, which
 * lets the rows show the defaults as well.
 */
#include "backends/tasks/TaskRequest.h"

#include <gtest/gtest.h>

namespace {

TEST(TaskNames, JobExtensionAddedOnceAndDroppedForDisplay) {
  const struct {
    const char *name, *file, *display;
  } cases[] = {{"Nightly", "Nightly.job", "Nightly"},
               {"Nightly.job", "Nightly.job", "Nightly"},
               {"Nightly.JOB", "Nightly.JOB", "Nightly"},
               {"Nightly.txt", "Nightly.txt.job", "Nightly.txt"},
               {"", ".job", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(TaskFileName(c.name), c.file) << c.name;
    // The display name is taken from the result of TaskFileName, so each row checks the round
    // trip. "Nightly.JOB" keeps its capitals as a file name and still loses the extension for
    // display.
    EXPECT_EQ(TaskDisplayName(TaskFileName(c.name)), c.display) << c.name;
  }
}

TEST(UsTime, ReadsTwelveAndTwentyFourHourForms) {
  const struct {
    const char* text;
    bool ok;
    int hour, minute;
  } cases[] = {{"12:00 AM", true, 0, 0},   {"12:30 PM", true, 12, 30}, {"1:05 pm", true, 13, 5},
               {"11:59:59 PM", true, 23, 59}, {"7 AM", true, 7, 0},    {"17:45", true, 17, 45},
               {" 9:15AM ", true, 9, 15},  {"13:00 PM", false, 0, 0},  {"0:10 AM", false, 0, 0},
               {"24:00", false, 0, 0},     {"10:60", false, 0, 0},     {"noon", false, 0, 0},
               {"", false, 0, 0},          {"10:", false, 0, 0},       {"10:15 XM", false, 0, 0}};
  for (const auto& c : cases) {
    // No successful parse yields -1, so an output that was left unwritten shows up in the
    // comparison.
    int h = -1, m = -1;
    EXPECT_EQ(ParseUsTime(c.text, h, m), c.ok) << c.text;
    // For refused texts only the return value is checked; the zeros in those rows are not
    // compared.
    if (c.ok) {
      EXPECT_EQ(h, c.hour) << c.text;
      EXPECT_EQ(m, c.minute) << c.text;
    }
  }
}

TEST(UsTime, WeekdayMaskTakesTheFirstDayInWeekOrder) {
  EXPECT_EQ(WeekdayMask("Friday and Tuesday"), 0x04);  // Tuesday comes first in the order
  EXPECT_EQ(WeekdayMask("SUNDAY"), 0x01);
  EXPECT_EQ(WeekdayMask("saturday, sunday"), 0x40);
  // Zero is the answer that makes BuildTaskRequest choose a daily trigger.
  EXPECT_EQ(WeekdayMask("every day"), 0);
}

TScheduleParams Params(std::initializer_list<std::pair<int, const char*>> values) {
  TScheduleParams p;
  // Positions run from 1 to 14, as BuildTaskRequest reads them.
  for (const auto& [n, v] : values) p[n] = v;
  return p;
}

TEST(ScheduleRequest, TriggerFromTheScheduleParameters) {
  using T = TTaskTriggerType;
  // The first row gives a time but no schedule, so the time is never parsed and midnight stays. In
  // the row where logon wins, Monday's 0x02 is worked out but not stored, because only weekly and
  // daily triggers fill the type data.
  const struct {
    const char* what;
    TScheduleParams p;
    T type;
    int hour, minute;
    uint16_t data0, data1;
  } cases[] = {
      {"nothing: once at midnight", Params({{7, "3:00 PM"}}), T::Once, 0, 0, 0, 0},
      {"weekly on Wednesday", Params({{5, "TRUE"}, {6, "Wednesday"}, {7, "3:30 PM"}}), T::Weekly,
       15, 30, 1, 0x08},
      {"two days: the first in order", Params({{5, "TRUE"}, {6, "friday tuesday"}}), T::Weekly,
       0, 0, 1, 0x04},
      {"every day", Params({{5, "TRUE"}, {6, "every day"}, {7, "6:15 AM"}}), T::Daily, 6, 15, 1,
       0},
      {"unreadable time", Params({{5, "TRUE"}, {6, "Monday"}, {7, "soon"}}), T::Weekly, 0, 0, 1,
       0x02},
      {"schedule only when exactly TRUE", Params({{5, "true"}, {6, "Monday"}}), T::Once, 0, 0, 0,
       0},
      {"logon beats the schedule", Params({{4, "TRUE"}, {5, "TRUE"}, {6, "Monday"}}), T::AtLogon,
       0, 0, 0, 0},
      {"system start beats logon", Params({{3, "TRUE"}, {4, "TRUE"}}), T::AtSystemStart, 0, 0,
       0, 0},
  };
  for (const auto& c : cases) {
    const TTaskRequest r = BuildTaskRequest(c.p);
    EXPECT_EQ(r.type, c.type) << c.what;
    EXPECT_EQ(r.startHour, c.hour) << c.what;
    EXPECT_EQ(r.startMinute, c.minute) << c.what;
    EXPECT_EQ(r.typeData[0], c.data0) << c.what;
    EXPECT_EQ(r.typeData[1], c.data1) << c.what;
    // Only the first two words are ever filled, whatever the trigger type.
    EXPECT_EQ(r.typeData[2], 0) << c.what;
  }
}

TEST(ScheduleRequest, FlagsFromTheLogonAndInternetParameters) {
  const uint32_t I = kTaskInteractive, L = kTaskRunOnlyIfLoggedOn,
                 N = kTaskRunIfConnectedToInternet;
  const struct {
    const char *p8, *p9;
    uint32_t flags;
  } cases[] = {{"", "", L},
               {"", "TRUE", I | L},
               {"", "TRUE|", I | L},
               {"", "TRUE|FALSE", I},  // interactive, and it runs when nobody is logged on
               {"", "FALSE|TRUE", L},
               {"", "true|false", 0},  // interactive only when exactly TRUE
               {"", "|1", 0},  // the truth texts are "TRUE" and "-1",
               {"TRUE", "|-1", L | N},
               {"true", "", L}};
  for (const auto& c : cases) {
    const TTaskRequest r = BuildTaskRequest(Params({{8, c.p8}, {9, c.p9}}));
    EXPECT_EQ(r.flags, c.flags) << c.p8 << " / " << c.p9;
  }
}

}  // namespace

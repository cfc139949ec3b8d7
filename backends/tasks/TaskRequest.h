// What "Schedule Task" asks of the Task Scheduler, worked out from the script's parameters
// without touching the system: the one trigger, the flags and the program to run.
#pragma once

#include <cstdint>

#include "base/SysUtils.h"

// Trigger types and flag bits of the Task Scheduler 1.0 interfaces.
enum class TTaskTriggerType : uint16_t { Once = 0, Daily = 1, Weekly = 2, AtSystemStart = 6,
                                         AtLogon = 7 };
inline constexpr uint32_t kTaskInteractive = 0x1;
inline constexpr uint32_t kTaskRunOnlyIfLoggedOn = 0x2000;
inline constexpr uint32_t kTaskRunIfConnectedToInternet = 0x400;

// The name of a work item: ".job" appended unless it is already there (in any case).
AnsiString TaskFileName(const AnsiString& name);
// The name without a final ".job".
AnsiString TaskDisplayName(const AnsiString& name);

// A time in the English (United States) form: "h[:mm[:ss]] [AM|PM]", or 24-hour without the
// suffix. False when the text is not such a time.
bool ParseUsTime(const AnsiString& text, int& hour, int& minute);

// The day bit of the first weekday named in text (Monday first, Sunday last); 0 when none.
uint16_t WeekdayMask(const AnsiString& text);

struct TTaskRequest {
  AnsiString name;      // as the script gave it
  AnsiString computer;  // empty: this computer
  TTaskTriggerType type = TTaskTriggerType::Once;
  uint16_t typeData[4] = {};  // the trigger's type union
  int startHour = 0, startMinute = 0;
  uint32_t flags = 0;
  AnsiString program, workingDir, parameters, user, password;
};

// The parameters of "Schedule Task" by position, 1 to 14, already read as the command reads
// them. Positions 3 to 9 decide the trigger and the flags.
struct TScheduleParams {
  AnsiString p[15];
  const AnsiString& operator[](int n) const { return p[n]; }
  AnsiString& operator[](int n) { return p[n]; }
};
TTaskRequest BuildTaskRequest(const TScheduleParams& params);

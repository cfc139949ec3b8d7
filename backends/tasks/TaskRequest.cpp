/*
 * Turns the positional text parameters of a schedule command into one TTaskRequest.
 * BuildTaskRequest copies the plain texts, gathers the flag bits and then settles the trigger,
 * asking ParseUsTime for the start time and WeekdayMask for the day bit only when the schedule
 * parameter is on. The two name helpers add and drop the extension that work items are listed
 * with.
 */
#include "backends/tasks/TaskRequest.h"

#include <cctype>

#include "core/VariableManager.h"

AnsiString TaskFileName(const AnsiString& name) {
  return SameText(ExtractFileExt(name), ".job") ? name : name + ".job";
}

AnsiString TaskDisplayName(const AnsiString& name) {
  if (name.size() >= 4 && SameText(name.substr(name.size() - 4), ".job"))
    return name.substr(0, name.size() - 4);
  return name;
}

namespace {

// Takes at most three digits and leaves i on the first character not taken. The limit keeps value
// below 1000; "1234" leaves a "4" that ParseUsTime then refuses as a suffix.
bool ReadNumber(const AnsiString& text, size_t& i, int& value) {
  size_t start = i;
  value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - start < 3)
    value = value * 10 + (text[i++] - '0');
  return i > start;
}

}  // namespace

bool ParseUsTime(const AnsiString& raw, int& hour, int& minute) {
  const AnsiString text = Trim(raw);
  size_t i = 0;
  int h = 0, m = 0, s = 0;
  if (!ReadNumber(text, i, h)) return false;
  if (i < text.size() && text[i] == ':') {
    ++i;
    if (!ReadNumber(text, i, m)) return false;
    if (i < text.size() && text[i] == ':') {
      ++i;
      if (!ReadNumber(text, i, s)) return false;
    }
  }
  const AnsiString suffix = UpperCase(Trim(text.substr(i)));
  if (suffix == "AM" || suffix == "PM") {
    if (h < 1 || h > 12) return false;
    // 12 becomes 0 first, so 12:30 AM is 0:30 and 12:30 PM is 0 + 12 = 12:30.
    h %= 12;
    if (suffix == "PM") h += 12;
  } else if (!suffix.empty()) {
    return false;
  }
  if (h > 23 || m > 59 || s > 59) return false;
  // Written only on success; a refused text leaves the caller's values alone.
  hour = h;
  minute = m;
  return true;
}

uint16_t WeekdayMask(const AnsiString& text) {
  static const struct {
    const char* name;
    uint16_t bit;
  } kDays[] = {{"MONDAY", 0x02}, {"TUESDAY", 0x04}, {"WEDNESDAY", 0x08}, {"THURSDAY", 0x10},
               {"FRIDAY", 0x20}, {"SATURDAY", 0x40}, {"SUNDAY", 0x01}};
  const AnsiString upper = UpperCase(text);
  for (const auto& d : kDays)
    if (Pos(d.name, upper) != 0) return d.bit;
  return 0;
}

TTaskRequest BuildTaskRequest(const TScheduleParams& p) {
  TTaskRequest r;
  r.name = p[1];
  r.computer = p[2];
  r.program = p[10];
  r.workingDir = p[11];
  r.parameters = p[12];
  r.user = p[13];
  r.password = p[14];

  const AnsiString& logon = p[9];
  const size_t bar = logon.find('|');
  const AnsiString interactive = bar == AnsiString::npos ? logon : logon.substr(0, bar);
  AnsiString loggedOn = bar == AnsiString::npos ? AnsiString() : logon.substr(bar + 1);
  // A missing second half counts as TRUE, so "TRUE" alone sets both logon flags.
  if (loggedOn.empty()) loggedOn = "TRUE";
  if (TextToBool(loggedOn)) r.flags |= kTaskRunOnlyIfLoggedOn;
  if (interactive == "TRUE") r.flags |= kTaskInteractive;
  if (p[8] == "TRUE") r.flags |= kTaskRunIfConnectedToInternet;

  uint16_t mask = 0;
  if (p[5] == "TRUE") {
    r.type = TTaskTriggerType::Weekly;
    if (!ParseUsTime(p[7], r.startHour, r.startMinute)) r.startHour = r.startMinute = 0;
    mask = WeekdayMask(p[6]);
    if (mask == 0) r.type = TTaskTriggerType::Daily;
  }
  // Later tests overwrite earlier ones: system start beats logon, which beats the schedule.
  if (p[4] == "TRUE") r.type = TTaskTriggerType::AtLogon;
  if (p[3] == "TRUE") r.type = TTaskTriggerType::AtSystemStart;
  if (r.type == TTaskTriggerType::Weekly || r.type == TTaskTriggerType::Daily) {
    r.typeData[0] = 1;  // every day, or every week
    r.typeData[1] = mask;
  }
  return r;
}

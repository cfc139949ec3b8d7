// DATE and TIME texts: the locale's short date and long time.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "base/DateUtils_w32.h"

namespace {

SYSTEMTIME At(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
  SYSTEMTIME t{};
  t.wYear = y, t.wMonth = mo, t.wDay = d, t.wHour = h, t.wMinute = mi, t.wSecond = s;
  return t;
}

std::string LocaleText(LCID locale, LCTYPE what) {
  char buf[128];
  int n = GetLocaleInfoA(locale, what, buf, sizeof buf);
  return n > 0 ? std::string(buf, n - 1) : std::string();
}

TEST(DateUtils, ShortDateAndLongTimeOfEnglishUnitedStates) {
  const LCID us = MAKELCID(0x0409, SORT_DEFAULT);
  const SYSTEMTIME t = At(2009, 1, 2, 15, 4, 5);
  EXPECT_EQ(FormatShortDate(t, us), "1/2/2009");
  EXPECT_EQ(FormatLongTime(t, us), "3:04:05 PM");
  EXPECT_EQ(FormatShortDateLongTime(t, us), "1/2/2009 3:04:05 PM");
}

TEST(DateUtils, TextsFollowTheLocalesShortDateAndLongTimeFormats) {
  // The locale's own patterns (they change between system versions, so none is written here):
  // the short date, not the long one, and the long time, with seconds.
  const SYSTEMTIME t = At(2009, 1, 2, 15, 4, 5);
  for (LANGID lang : {0x0409, 0x040c, 0x0407, 0x0411, 0x0809}) {
    const LCID lc = MAKELCID(lang, SORT_DEFAULT);
    SCOPED_TRACE(testing::Message() << "locale " << std::hex << lc);
    const std::string datePattern = LocaleText(lc, LOCALE_SSHORTDATE);
    const std::string timePattern = LocaleText(lc, LOCALE_STIMEFORMAT);
    ASSERT_FALSE(datePattern.empty());
    ASSERT_NE(timePattern.find('s'), std::string::npos) << timePattern;
    char date[80], time[80];
    ASSERT_GT(GetDateFormatA(lc, 0, &t, datePattern.c_str(), date, sizeof date), 0);
    ASSERT_GT(GetTimeFormatA(lc, 0, &t, timePattern.c_str(), time, sizeof time), 0);
    EXPECT_EQ(FormatShortDate(t, lc), date);
    EXPECT_EQ(FormatLongTime(t, lc), time);
    EXPECT_NE(std::string(time).find("05"), std::string::npos) << "seconds missing: " << time;
  }
}

TEST(DateUtils, DateWithTimeLeavesMidnightOut) {
  const LCID us = MAKELCID(0x0409, SORT_DEFAULT);
  EXPECT_EQ(FormatShortDateLongTime(At(2009, 1, 2, 0, 0, 0), us), "1/2/2009");
  EXPECT_EQ(FormatShortDateLongTime(At(2009, 1, 2, 0, 0, 1), us), "1/2/2009 12:00:01 AM");
}

TEST(DateUtils, InvalidDateGivesEmptyText) {
  EXPECT_EQ(FormatShortDate(At(2009, 13, 40, 0, 0, 0)), "");
  EXPECT_EQ(FormatLongTime(At(2009, 1, 1, 25, 0, 0)), "");
}

TEST(DateUtils, CurrentTextsUseTheUserLocale) {
  // Taken around the call so a change of second or day in between cannot fail the test.
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  std::string date = DateText();
  std::string time = TimeText();
  GetLocalTime(&after);
  EXPECT_TRUE(date == FormatShortDate(before, LOCALE_USER_DEFAULT) ||
              date == FormatShortDate(after, LOCALE_USER_DEFAULT)) << date;
  EXPECT_TRUE(time == FormatLongTime(before, LOCALE_USER_DEFAULT) ||
              time == FormatLongTime(after, LOCALE_USER_DEFAULT)) << time;
}

}  // namespace

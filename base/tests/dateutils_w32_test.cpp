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

// The locale's picture strings applied by hand: an independent model of the system's formatting
// for the pictures short dates and long times use (d, M, y, h, H, m, s, t and quoted literals).
std::string ApplyPicture(const std::string& pic, const SYSTEMTIME& t, LCID lc) {
  auto num = [](int v, size_t width) {
    std::string s = std::to_string(v);
    while (s.size() < width) s = "0" + s;
    return s;
  };
  std::string out;
  for (size_t i = 0; i < pic.size();) {
    const char c = pic[i];
    if (c == '\'') {
      const size_t close = pic.find('\'', i + 1);
      out += pic.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
      i = close == std::string::npos ? pic.size() : close + 1;
      continue;
    }
    size_t n = 1;
    while (i + n < pic.size() && pic[i + n] == c) ++n;
    const size_t w = n < 2 ? n : 2;
    switch (c) {
      case 'd': out += n <= 2 ? num(t.wDay, w) : "<day name>"; break;
      case 'M': out += n <= 2 ? num(t.wMonth, w) : "<month name>"; break;
      case 'y': out += n >= 3 ? num(t.wYear, 4) : num(t.wYear % 100, n); break;
      case 'h': out += num(t.wHour % 12 == 0 ? 12 : t.wHour % 12, w); break;
      case 'H': out += num(t.wHour, w); break;
      case 'm': out += num(t.wMinute, w); break;
      case 's': out += num(t.wSecond, w); break;
      case 't': {
        const std::string mark = LocaleText(lc, t.wHour < 12 ? LOCALE_S1159 : LOCALE_S2359);
        out += n == 1 ? mark.substr(0, 1) : mark;
        break;
      }
      default: out.append(n, c);
    }
    i += n;
  }
  return out;
}

std::string ModelDate(const SYSTEMTIME& t, LCID lc) { return ApplyPicture(LocaleText(lc, LOCALE_SSHORTDATE), t, lc); }
std::string ModelTime(const SYSTEMTIME& t, LCID lc) { return ApplyPicture(LocaleText(lc, LOCALE_STIMEFORMAT), t, lc); }

TEST(DateUtils, ShortDateAndLongTimeOfSeveralLocales) {
  // The short date, not the long one, and the long time with seconds, as this system formats
  // them (German's short date is d.M.yyyy here, Japanese yyyy/M/d).
  struct Case { LANGID lang; const char* date; const char* time; };
  const Case cases[] = {{0x0409, "1/2/2009", "3:04:05 PM"}, {0x040c, "02/01/2009", "15:04:05"},
                        {0x0407, "2.1.2009", "15:04:05"},   {0x0411, "2009/1/2", "15:04:05"},
                        {0x0809, "02/01/2009", "15:04:05"}};
  const SYSTEMTIME t = At(2009, 1, 2, 15, 4, 5);
  for (const Case& c : cases) {
    const LCID lc = MAKELCID(c.lang, SORT_DEFAULT);
    SCOPED_TRACE(testing::Message() << "locale " << std::hex << lc);
    EXPECT_EQ(FormatShortDate(t, lc), c.date);
    EXPECT_EQ(FormatLongTime(t, lc), c.time);
    EXPECT_EQ(ModelDate(t, lc), c.date) << "the model agrees with the system";
    EXPECT_EQ(ModelTime(t, lc), c.time) << "the model agrees with the system";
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
  const LCID user = GetUserDefaultLCID();
  EXPECT_TRUE(date == ModelDate(before, user) || date == ModelDate(after, user))
      << date << " / " << ModelDate(before, user);
  EXPECT_TRUE(time == ModelTime(before, user) || time == ModelTime(after, user))
      << time << " / " << ModelTime(before, user);
}

}  // namespace

#include "base/DateUtils_w32.h"

namespace {

// Both API calls fail on an invalid SYSTEMTIME; the text is then empty, as for an unknown date.
template <class Fn>
std::string Formatted(Fn call) {
  int n = call(nullptr, 0);
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n), '\0');
  n = call(s.data(), n);
  if (n <= 0) return {};
  s.resize(static_cast<size_t>(n - 1));  // n counts the terminating zero
  return s;
}

}  // namespace

std::string FormatShortDate(const SYSTEMTIME& t, LCID locale) {
  return Formatted([&](char* buf, int size) {
    return GetDateFormatA(locale, DATE_SHORTDATE, &t, nullptr, buf, size);
  });
}

std::string FormatLongTime(const SYSTEMTIME& t, LCID locale) {
  return Formatted([&](char* buf, int size) {
    return GetTimeFormatA(locale, 0, &t, nullptr, buf, size);
  });
}

std::string FormatShortDateLongTime(const SYSTEMTIME& t, LCID locale) {
  std::string s = FormatShortDate(t, locale);
  if (t.wHour == 0 && t.wMinute == 0 && t.wSecond == 0 && t.wMilliseconds == 0) return s;
  return s + " " + FormatLongTime(t, locale);
}

std::string DateText() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return FormatShortDate(t);
}

std::string TimeText() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return FormatLongTime(t);
}

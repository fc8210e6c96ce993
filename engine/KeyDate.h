/*
 * Turns a calendar date or the current clock into one number of days, so that two moments can be
 * compared or subtracted as plain doubles. Now takes its whole days from TryEncodeDate, and a date
 * that function refuses leaves the caller's output untouched.
 */
#pragma once
// Stand-in for the platform's dates until they land: days since 1899-12-30, local time as the fraction.
#include <chrono>
#include <ctime>

namespace tesser {

using TDateTime = double;

inline bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                        std::chrono::day{static_cast<unsigned>(day)}};
  constexpr std::chrono::sys_days kEpoch = std::chrono::sys_days{std::chrono::year{1899} / 12 / 30};
  // 1 January 1900 gives 2, two days after the epoch.
  out = static_cast<double>((std::chrono::sys_days{ymd} - kEpoch).count());
  return true;
}

inline TDateTime Now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  TDateTime date = 0;
  TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
  // Noon adds 43200 / 86400 = 0.5 to the day's number.
  return date + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

}  // namespace tesser

/*
 * Converts between day-count dates, calendar fields, system time points and text. Decoding goes
 * through Split, which checks the range and rounds to the millisecond, and then through
 * CivilFromDays for the calendar date; encoding goes the other way through DaysFromCivil. The
 * calendar helpers count days from 1970, so kEpochDays is added or taken away wherever the two
 * counts meet. The only shared state is the replaceable clock, which a mutex guards.
 */
#include "platform/DateTime.h"

#include <time.h>

#include <array>
#include <cmath>
#include <mutex>
#include <utility>

namespace tesser {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

std::mutex g_clock_mutex;
Clock g_clock;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the last months of the year before, so a leap day falls at the
  // end of the shifted year.
  y -= m <= 2;
  // Integer division rounds toward zero, so negative years are moved down by 399 first: year -1
  // gives era -1 and year 399 within it.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from 1 March: 1 March gives 0 and 1 January gives 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, through the same 400-year eras of 146097 days and the same years
// starting in March.
constexpr void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last day of an era, 146096, becomes 145999
  // and so gives year 399, not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

constexpr std::int64_t kEpochDays = DaysFromCivil(1899, 12, 30);
// The first and last allowed days, -693593 and 2958465 in days since 1899-12-30.
constexpr double kMinDateTime = static_cast<double>(DaysFromCivil(1, 1, 1) - kEpochDays);
constexpr double kMaxDateTime = static_cast<double>(DaysFromCivil(9999, 12, 31) - kEpochDays);

bool IsLeapYear(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int DaysInMonth(int y, int m) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[static_cast<std::size_t>(m - 1)];
}

// Whole days since 1899-12-30 and milliseconds into the day, rounded to the millisecond.
// Values come from files and shared memory too: anything outside years 1 to 9999 is refused.
void Split(TDateTime value, std::int64_t& days, std::int64_t& ms) {
  // Written as a negated test so that NaN is refused too. The lower bound lies one day further out
  // because fractions count forwards: -693593.25 is 06:00 on 1 January of year 1.
  if (!(value > kMinDateTime - 1 && value < kMaxDateTime + 1))
    throw EConvertError("Invalid date and time value");
  const double whole = std::trunc(value);
  days = static_cast<std::int64_t>(whole);
  // The sign belongs to the day alone: -2.75 gives day -2 and 64,800,000 ms, which is 18:00.
  ms = std::llround(std::fabs(value - whole) * static_cast<double>(kMsPerDay));
  // Rounding can reach a full day, as with 1.9999999999; this becomes day 2 at 0 ms, so the hour
  // never comes out as 24.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    ++days;
  }
}

// The inverse of Split: before day 0 the fraction is subtracted, so day -2 with 64,800,000 ms
// gives -2.75.
TDateTime Compose(std::int64_t days, std::int64_t ms) {
  const double fraction = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
  return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

constexpr std::array<const char*, 7> kShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 7> kLongDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                      "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> kLongMonthNames = {"January",   "February", "March",    "April",
                                                         "May",       "June",     "July",     "August",
                                                         "September", "October",  "November", "December"};

// Pads with zeros up to width but never cuts: 7 at width 2 gives 07, and 12 at width 1 stays 12.
void AppendNumber(std::string& out, int value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width)
    out.append(static_cast<std::size_t>(width) - digits.size(), '0');
  out += digits;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

void SetClock(Clock clock) {
  std::lock_guard lock(g_clock_mutex);
  g_clock = std::move(clock);
}

TDateTime Now() {
  Clock clock;
  {
    // The clock is copied under the lock and called after it is released, so a clock function may
    // itself call SetClock or Now without a deadlock.
    std::lock_guard lock(g_clock_mutex);
    clock = g_clock;
  }
  return TimePointToDateTime(clock ? clock() : std::chrono::system_clock::now());
}

TDateTime Date() { return std::trunc(Now()); }

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  // The month must be checked before the day, because DaysInMonth uses it as an array index.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  date = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                             kEpochDays);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, day, date))
    throw EConvertError("Invalid argument to date encode: " + std::to_string(year) + "-" +
                        std::to_string(month) + "-" + std::to_string(day));
  return date;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  // The fraction is milliseconds over the day's length: 18:00 is 64,800,000 / 86,400,000 = 0.75.
  time = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) /
         static_cast<double>(kMsPerDay);
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime time = 0;
  if (!TryEncodeTime(hour, minute, second, msec, time))
    throw EConvertError("Invalid argument to time encode");
  return time;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  std::int64_t days = 0, ms = 0;
  Split(date, days, ms);
  CivilFromDays(days + kEpochDays, year, month, day);
}

void DecodeTime(TDateTime time, int& hour, int& minute, int& second, int& msec) {
  std::int64_t days = 0, ms = 0;
  // Uses the same rounding as DecodeDate, so a time rounded up to midnight shows 0:00 here and the
  // next day there.
  Split(time, days, ms);
  msec = static_cast<int>(ms % 1000);
  second = static_cast<int>(ms / 1000 % 60);
  minute = static_cast<int>(ms / 60'000 % 60);
  hour = static_cast<int>(ms / 3'600'000);
}

int DayOfWeek(TDateTime date) {
  std::int64_t days = 0, ms = 0;
  Split(date, days, ms);
  // The second modulo keeps days before 1899-12-30 in range: day -8 gives -2, then 5, then 6 for
  // Friday.
  return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;  // day 0 was a Saturday
}

std::chrono::system_clock::time_point DateTimeToTimePoint(TDateTime value) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;  // let the zone decide
  const std::time_t seconds = ::mktime(&local);
  // mktime works in whole seconds, so the milliseconds are added afterwards.
  return std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(msec);
}

TDateTime TimePointToDateTime(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto ms_total = duration_cast<milliseconds>(when.time_since_epoch()).count();
  auto seconds = ms_total / 1000;
  auto msec = ms_total % 1000;
  // Before 1970 the remainder is negative; -1 ms becomes second -1 with 999 ms, so the part added
  // to the day is never negative.
  if (msec < 0) {
    msec += 1000;
    --seconds;
  }
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  ::localtime_r(&t, &local);
  const std::int64_t days = DaysFromCivil(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
                                          static_cast<unsigned>(local.tm_mday)) -
                            kEpochDays;
  const std::int64_t ms = ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000 + msec;
  return Compose(days, ms);
}

// Decodes the value once, then walks the format by quoted texts, single other characters and runs
// of one letter. A value out of range throws EConvertError from the decoding, even if the format
// holds no codes.
std::string FormatDateTime(std::string_view format, TDateTime value) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
  const int weekday = DayOfWeek(value);

  std::string out;
  char last_letter = 0;  // the previous code letter, upper case
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c == '"' || c == '\'') {
      const std::size_t close = format.find(c, i + 1);
      // A quote that is never closed runs to the end of the format.
      const std::size_t end = close == std::string_view::npos ? format.size() : close;
      out.append(format.substr(i + 1, end - i - 1));
      i = end == format.size() ? end : end + 1;
      continue;
    }
    // Leaves last_letter alone, so the colon in "hh:mm" does not hide the hour code from the
    // minute test.
    if (!IsLetter(c)) {
      out += c;
      ++i;
      continue;
    }
    char code = Upper(c);
    std::size_t count = 1;
    while (i + count < format.size() && Upper(format[i + count]) == code) ++count;
    // Only one or two letters turn into minutes; "h mmm" still gives a month name. Since
    // last_letter then becomes N, a further "mm" is a month again.
    if (code == 'M' && last_letter == 'H' && count <= 2) code = 'N';
    last_letter = code;
    const int n = static_cast<int>(count);
    switch (code) {
      case 'D':
        if (n <= 2)
          AppendNumber(out, day, n);
        else
          out += (n == 3 ? kShortDayNames : kLongDayNames)[static_cast<std::size_t>(weekday - 1)];
        break;
      case 'M':
        if (n <= 2)
          AppendNumber(out, month, n);
        else
          out += (n == 3 ? kShortMonthNames : kLongMonthNames)[static_cast<std::size_t>(month - 1)];
        break;
      case 'Y':
        // One or two letters give two digits, so 2005 becomes 05; three or more give the year with
        // at least four.
        if (n <= 2)
          AppendNumber(out, year % 100, 2);
        else
          AppendNumber(out, year, 4);
        break;
      case 'H':
        AppendNumber(out, hour, n >= 2 ? 2 : 1);
        break;
      case 'N':
        AppendNumber(out, minute, n >= 2 ? 2 : 1);
        break;
      case 'S':
        AppendNumber(out, second, n >= 2 ? 2 : 1);
        break;
      default:
        out.append(format.substr(i, count));  // not a code: copied as it stands
        break;
    }
    i += count;
  }
  return out;
}

}  // namespace tesser

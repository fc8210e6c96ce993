/*
 * Checks a date value that counts days from 30 December 1899, with the time of day as its
 * fraction. The tests cover encoding and decoding, formatting by code strings, days of the week,
 * the replaceable clock behind Now() and the conversion between local values and system time
 * points. Sample() supplies one fixed moment to several of them. Locale, time zone and clock
 * belong to the whole process, so a change made in one test would reach the others if it stayed.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <array>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "platform/DateTime.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using namespace std::chrono;

// Its two-digit fields all differ (99, 03, 05, 14, 02, 33), so a mixed-up code shows in the
// output.
TDateTime Sample() { return EncodeDate(1999, 3, 5) + EncodeTime(14, 2, 33, 0); }  // a Friday

TEST(FormatDateTime, CodesOfTheSuitesFormats) {
  struct Case {
    const char* format;
    const char* expected;
  };
  // Codes work in either case. "mm" is the month unless it follows an hour: in "dd mm yyyy,
  // hh:mm:ss" the first gives 03 and the second 02. Quoted text is copied as it stands, a doubled
  // quote inside it gives one, and an unclosed quote runs to the end of the format.
  const Case cases[] = {
      {"dd mmm yyyy \"at\" hh:nn:ss", "05 Mar 1999 at 14:02:33"},
      {"mmmddyyhhnn", "Mar05991402"},
      {"hh:mm:ss ddd, dd mmm yyyy", "14:02:33 Fri, 05 Mar 1999"},  // "mm" after an hour is the minute
      {"dd mm yyyy, hh:mm:ss", "05 03 1999, 14:02:33"},
      {"hh:nn:ss dd mm yyyy", "14:02:33 05 03 1999"},
      {"YYYYMMDDHHNNSS", "19990305140233"},
      {"YYYY/MM/DD HH:MM:SS", "1999/03/05 14:02:33"},
      {"MM/DD/YY", "03/05/99"},
      {"dddd d mmmm yyyy hh:nn", "Friday 5 March 1999 14:02"},
      {"ssyyhhdd", "33991405"},
      {"ssnndd", "330205"},
      {"d/m/y h:n:s", "5/3/99 14:2:33"},
      {"'it''s' hh", "its 14"},
      {"\"unclosed hh", "unclosed hh"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, Sample()), c.expected) << c.format;
  EXPECT_EQ(FormatDateTime("dd mmm yyyy hh:nn", EncodeDate(2024, 12, 1) + EncodeTime(9, 5, 0, 0)),
            "01 Dec 2024 09:05");
}

TEST(FormatDateTime, NamesAreEnglishInAGermanLocale) {
  // A German locale built for this test, so the check means something on any machine.
  testing::TempDir locales;
  const std::string command = "localedef -i de_DE -f UTF-8 " + (locales / "de_DE.UTF-8") + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "localedef (Debian package locales) is needed";
  ::setenv("LOCPATH", locales.Path().c_str(), 1);
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
  std::tm march{};
  march.tm_mon = 2;
  char month[32] = {};
  std::strftime(month, sizeof month, "%B", &march);
  // Proves that German is really in force. Without this the English names below would show
  // nothing.
  EXPECT_EQ(std::string(month), "März");

  EXPECT_EQ(FormatDateTime("ddd dddd mmm mmmm", Sample()), "Fri Friday Mar March");
  EXPECT_EQ(FormatDateTime("dd mmm yyyy \"at\" hh:nn:ss", Sample()), "05 Mar 1999 at 14:02:33");

  std::setlocale(LC_ALL, "C");
  ::unsetenv("LC_ALL");
  ::unsetenv("LOCPATH");
}

TEST(DateTime, EncodeDateCoversYearsOneTo9999AndRefusesImpossibleDates) {
  struct Case {
    int y, m, d;
    bool valid;
  };
  // 1900 is no leap year, being divisible by 100 but not by 400, while 2000 is one. Year 99 is
  // taken literally, not as 1999.
  const Case cases[] = {
      {1999, 2, 30, false}, {1999, 2, 29, false}, {2000, 2, 29, true},  {1900, 2, 29, false},
      {2024, 2, 29, true},  {99, 3, 5, true},     {1, 1, 1, true},      {9999, 12, 31, true},
      {0, 12, 31, false},   {10000, 1, 1, false}, {2024, 13, 1, false}, {2024, 0, 1, false},
      {2024, 4, 31, false}, {2024, 4, 0, false},
  };
  for (const Case& c : cases) {
    // A marker value: a refused date must leave the output as it was.
    TDateTime date = -12345;
    ASSERT_EQ(TryEncodeDate(c.y, c.m, c.d, date), c.valid) << c.y << "-" << c.m << "-" << c.d;
    if (!c.valid) {
      EXPECT_EQ(date, -12345);
      EXPECT_THROW(EncodeDate(c.y, c.m, c.d), EConvertError);
      continue;
    }
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
  }
  // Day 0 is 30 December 1899, so 31 December is 1 and 1 January 1900 is 2. Earlier dates are
  // negative.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
}

TEST(DateTime, DecodeInvertsEncodeOverTheWholeRange) {
  // Steps of 997 days take some 3,700 samples from year 1 to year 9999. A double holds these whole
  // numbers exactly, so they can be compared for equality.
  for (double day = -693593; day <= 2958465; day += 997) {
    int y = 0, m = 0, d = 0;
    DecodeDate(day, y, m, d);
    ASSERT_EQ(EncodeDate(y, m, d), day);
  }
}

TEST(DateTime, TimesAndDaysOfTheWeek) {
  int h = 0, n = 0, s = 0, ms = 0;
  DecodeTime(Sample() + EncodeTime(0, 0, 0, 250), h, n, s, ms);
  EXPECT_EQ((std::array{h, n, s, ms}), (std::array{14, 2, 33, 250}));
  // The last millisecond of a day: rounding the fraction must not carry it into the next day.
  DecodeTime(EncodeDate(2024, 1, 1) + EncodeTime(23, 59, 59, 999), h, n, s, ms);
  EXPECT_EQ((std::array{h, n, s, ms}), (std::array{23, 59, 59, 999}));
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);

  // Before 30 December 1899 the fraction still counts forwards.
  int y = 0, m = 0, d = 0;
  // The whole part -1 is 29 December and the fraction 0.25 is 06:00. Rounding down to -2 would
  // wrongly give 28 December at 18:00.
  DecodeDate(-1.25, y, m, d);
  DecodeTime(-1.25, h, n, s, ms);
  EXPECT_EQ((std::array{y, m, d, h}), (std::array{1899, 12, 29, 6}));

  EXPECT_EQ(DayOfWeek(Sample()), 6);  // Friday
  EXPECT_EQ(DayOfWeek(0), 7);         // 30 December 1899, a Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 31)), 1);
  // Days run from 1 for Sunday to 7 for Saturday. In C++ the remainder of a negative number is not
  // positive, so days before day 0 need their own check.
  EXPECT_EQ(DayOfWeek(-1), 6);

  // 2958466 is one day past 31 December 9999. NaN fails every ordered comparison, so it can slip
  // through a range check that tests for values outside the bounds.
  for (double bad : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(), 2958466.0})
    EXPECT_THROW(FormatDateTime("yyyy", bad), EConvertError) << bad;
}

TEST(DateTime, NowComesFromASettableClock) {
  const auto fixed = sys_days(year(2001) / 9 / 11) + hours(12);
  // The clock refers to a local variable, so it must be replaced before the test returns.
  SetClock([&] { return fixed; });
  EXPECT_EQ(DateTimeToTimePoint(Now()), fixed);
  EXPECT_EQ(Date(), std::trunc(Now()));
  SetClock({});
  // The two clocks are read one after the other, so a small difference is allowed.
  EXPECT_LT(std::abs(duration_cast<seconds>(DateTimeToTimePoint(Now()) - system_clock::now()).count()), 5);
}

// Runs a test in Berlin time and puts TZ back afterwards. Each change is followed by tzset, which
// makes the C library read the variable again.
class BerlinTime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
  }
  void TearDown() override {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  std::optional<std::string> saved_;
};

TEST_F(BerlinTime, TimePointsRoundTripOnBothDaylightSavingChangeDays) {
  // Summer time starts 31 March 2024 at 02:00 and ends 27 October 2024 at 03:00 local time.
  EXPECT_EQ(DateTimeToTimePoint(EncodeDate(2024, 3, 31) + EncodeTime(1, 30, 0, 0)),
            sys_days(year(2024) / 3 / 31) + minutes(30));
  // 01:30 is still UTC+1, or 00:30 UTC; 03:30 is already UTC+2, or 01:30 UTC. Two hours apart on
  // the wall clock, they are one hour apart in time.
  EXPECT_EQ(DateTimeToTimePoint(EncodeDate(2024, 3, 31) + EncodeTime(3, 30, 0, 0)),
            sys_days(year(2024) / 3 / 31) + minutes(90));
  EXPECT_EQ(DateTimeToTimePoint(EncodeDate(2024, 10, 27) + EncodeTime(4, 0, 0, 0)),
            sys_days(year(2024) / 10 / 27) + hours(3));

  for (const sys_days day : {sys_days(year(2024) / 3 / 31), sys_days(year(2024) / 10 / 27)}) {
    // Starts at 22:00 UTC the evening before, as Berlin's day begins ahead of the UTC day. The odd
    // 7 ms make the milliseconds vary from step to step.
    for (sys_time<milliseconds> when = day - hours(2); when < day + hours(24);
         when += minutes(10) + milliseconds(7)) {
      const TDateTime local = TimePointToDateTime(when);
      int h = 0, n = 0, s = 0, ms = 0;
      DecodeTime(local, h, n, s, ms);
      // On this day 00:30 UTC and 01:30 UTC both read 02:30, so the way back has no single answer.
      if (day == sys_days(year(2024) / 10 / 27) && std::trunc(local) == EncodeDate(2024, 10, 27) && h == 2)
        continue;  // the repeated hour names two instants
      EXPECT_EQ(DateTimeToTimePoint(local), time_point_cast<milliseconds>(when))
          << FormatDateTime("yyyy-mm-dd hh:nn:ss", local);
    }
  }
}

}  // namespace
}  // namespace tesser

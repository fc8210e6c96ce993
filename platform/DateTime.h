#pragma once
// Dates as the suite stores them (key records, the shared logon record, trust data): a TDateTime is
// the number of days since 30 December 1899, with the local time of day as the fraction. Before that
// day the whole part counts backwards while the fraction still counts forwards (-1.25 is
// 29 December 1899 06:00).
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace tesser {

using TDateTime = double;

// An impossible date or time given to EncodeDate or EncodeTime, or a value outside years 1 to 9999
// given to the decoding functions.
TM_DECLARE_EXCEPTION(EConvertError, Exception);

// The clock behind Now and Date. An empty function restores the system clock; tests set their own.
using Clock = std::function<std::chrono::system_clock::time_point()>;
void SetClock(Clock clock);

TDateTime Now();
// Today at midnight.
TDateTime Date();

// Years 1 to 9999; false (and date untouched) for an impossible date.
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime date, int& year, int& month, int& day);
void DecodeTime(TDateTime time, int& hour, int& minute, int& second, int& msec);
// 1 is Sunday, 7 is Saturday.
int DayOfWeek(TDateTime date);

// Through the local time zone.
std::chrono::system_clock::time_point DateTimeToTimePoint(TDateTime value);
TDateTime TimePointToDateTime(std::chrono::system_clock::time_point when);

// Codes, in either case: d dd ddd dddd, m mm mmm mmmm, yy yyyy, h hh, n nn, s ss; "m" or "mm" right
// after an hour code is the minute. Text in double or single quotes is copied without the quotes, as
// is every other character. Day and month names are English whatever the locale.
std::string FormatDateTime(std::string_view format, TDateTime value);

}  // namespace tesser

#pragma once
// TDateTime: days since 1899-12-30 as a double, the local time of day as the fraction.
namespace tesser {

using TDateTime = double;

// Years 1 to 9999; false (and result untouched) for an impossible date.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);

bool IsLeapYear(int year);

}  // namespace tesser

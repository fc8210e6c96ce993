/*
 * Turns a mail date such as "Tue, 5 Mar 2024 10:20:30 +0100" into a date-time and a zone text.
 * ParseMailDate works left to right on an upper-cased copy, each step shortening the view for the
 * next: day, month, year, time, and what remains is the zone. A day, month or year that cannot be
 * read, or an impossible date, gives a default MailDate, while an unreadable time counts as 0. The
 * zone is only stored, not applied to the time.
 */
#include "mail/MailDate.h"

#include <array>
#include <charconv>

#include "mail/MailText.h"

namespace tesser {
namespace {

constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Drops everything before the first digit.
std::string_view FromFirstDigit(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && !IsDigit(text[at])) ++at;
  return text.substr(at);
}

// The text up to the next blank; text moves past that blank.
std::string_view NextToken(std::string_view& text) {
  const std::size_t blank = text.find(' ');
  const std::string_view token = text.substr(0, blank);
  text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
  return token;
}

bool ToNumber(std::string_view text, int& value) {
  // Nine digits at most, so the value fits a 32-bit int.
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text)
    if (!IsDigit(c)) return false;
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

// H:MM or H:MM:SS; false for anything else.
bool ParseTime(std::string_view text, TDateTime& time) {
  int parts[3] = {0, 0, 0};
  int count = 0;
  while (count < 3) {
    const std::size_t colon = text.find(':');
    const std::string_view part = text.substr(0, colon);
    // The hour may have one or two digits, later parts exactly two: "9:05" passes, "9:5" fails.
    const std::size_t want = count == 0 ? 0 : 2;
    if ((want && part.size() != want) || (!want && part.size() > 2) || !ToNumber(part, parts[count]))
      return false;
    ++count;
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
    // A colon after the seconds means a fourth part, so "10:20:30:" is refused.
    if (count == 3) return false;
  }
  return count >= 2 && TryEncodeTime(parts[0], parts[1], parts[2], 0, time);
}

}  // namespace

MailDate ParseMailDate(std::string_view input) {
  const std::string upper = UpperCase(UnquoteText(input));
  // A view into upper, which has to stay alive and unchanged while text is in use.
  std::string_view text = upper;
  if (text.empty()) return {};

  text = FromFirstDigit(text);
  int day = 0;
  if (!ToNumber(NextToken(text), day)) return {};

  int month = 0;
  // The search does not move text; the next FromFirstDigit skips the month's letters to reach the
  // year.
  for (std::size_t m = 0; m < kMonths.size() && month == 0; ++m)
    if (text.find(kMonths[m]) != std::string_view::npos) month = static_cast<int>(m) + 1;
  if (month == 0) return {};

  text = FromFirstDigit(text);
  int year = 0;
  if (!ToNumber(NextToken(text), year)) return {};
  // Two-digit years fall in 1951 to 2050: 51 gives 1951, 50 gives 2050. Years from 100 up stay as
  // written.
  if (year >= 51 && year <= 99)
    year += 1900;
  else if (year <= 50)
    year += 2000;

  std::string_view timeText = NextToken(text);
  if (!timeText.empty() && timeText.back() == ',') timeText.remove_suffix(1);
  TDateTime time = 0;
  if (!ParseTime(timeText, time)) time = 0;

  MailDate result;
  if (!TryEncodeDate(year, month, day, result.dateTime)) return {};
  result.dateTime += time;
  result.zone = Trim(text);
  return result;
}

}  // namespace tesser

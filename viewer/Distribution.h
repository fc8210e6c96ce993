#pragma once
// What the "DIST" start (the manager's "Send Public Keys") works from: the logon its parameters name and
// the message text kept beside the program in "STFMSG.txt" (line 1 the subject, the rest the body), which
// the window writes back when it closes so that the next distribution starts from the last text used.
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "engine/SessionRecord.h"

namespace tesser {

inline constexpr char kDistribFileName[] = "STFMSG.txt";
inline constexpr char kSelectPeopleText[] = "Please select the people you wish to send your Public Key to.";
// A password given as this is read from standard input instead, so that it shows in no process list.
inline constexpr char kPasswordFromInput[] = "-";
// The distribution text is read up to this size.
inline constexpr std::size_t kMaxDistribTextSize = 1 << 20;

// The logon of the words after "DIST": with two or more, the user is every word but the last joined by
// single blanks and the password the last ("-": one line of standard input); each cut to 80 characters.
// With fewer the record stays empty and the engine asks.
TSessionRecord DistribSession(const std::vector<std::string>& words, std::istream& input);

struct TDistribText {
  std::string Subject;
  std::vector<std::string> Body;
};

// The text of the file; none when there is no such file. Raises EFOpenError when it cannot be read or is
// larger than kMaxDistribTextSize.
std::optional<TDistribText> ReadDistribText(const std::string& path);

// Replaces the file with the subject as line 1 and the body below it.
void SaveDistribText(const std::string& path, const TDistribText& text);

}  // namespace tesser

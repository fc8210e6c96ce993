#pragma once
// Netscape Communicator (detection type 5): an account in every "prefs.js" on the drives to search,
// read from its user_pref(...) lines, and the writers that rebuild those lines for the aliases and back.
// prefs.js is rewritten line by line: lines that name no server stay byte for byte, each line keeps its
// CR LF or LF, and an empty file is left alone. The file is replaced atomically under its lock
// (SettingsFile.h); the writers raise ESettingsFileError, changing nothing, for a file over the cap or
// one that cannot be read or written, and leave a missing file alone.
#include <string>
#include <string_view>

#include "manager/ClientContext.h"
#include "manager/MailClientRecord.h"

namespace tesser {

// Appends one record per prefs.js found, also for a file that cannot be read.
void DetectCommunicator(TClientContext& context);

// The value of a user_pref line: after the first "," and the next double quote, up to the following
// double quote (or the line's end); "" when the line has no "," or no quote after it.
std::string PrefsLineValue(std::string_view line);

// prefs.js text with the record's server lines rebuilt: for the aliases (reroute) or for its own servers.
std::string RewritePrefs(std::string_view text, const TMailClientRecord& record, bool reroute);

void SetCommunicator(TClientContext& context, TMailClientRecord& record, int n);
void RestoreCommunicator(TClientContext& context, TMailClientRecord& record);

}  // namespace tesser

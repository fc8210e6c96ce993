#pragma once
// What the detectors and writers of the file-based mail programs share: finding a settings file on the
// drives to search, and reaching a stored Windows path on this machine. Settings files stay in Windows
// form in the records ("C:\Eudora\Eudora.ini") and are resolved at every use.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/ClientContext.h"

namespace tesser {

// Every file named name (ignoring case) below each of the context's search drives, in drive order, as
// Windows paths; a path longer than a record's INIFile holds is left out. A drive or folder that cannot be
// searched is skipped and the search goes on.
std::vector<std::string> FindSettingsFiles(TClientContext& context, std::string_view name);

// The host path of a Windows path on the context's drives when it names an existing regular file;
// nullopt otherwise (also for a path WinPath refuses).
std::optional<std::string> ExistingHostFile(const TClientContext& context, std::string_view win_path);

// The Windows path's folder ("C:\a\b.ini" gives "C:\a"), "" when it has no "\" or "/".
std::string WinFolderOf(std::string_view win_path);

// The value to write for a server slot: the alias or Org text, "" when there is nothing to put in (an
// empty text, or a server that has no alias yet).
std::string ValueToPut(std::string_view value);

}  // namespace tesser

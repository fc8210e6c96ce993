#pragma once
// The folders the wizard proposes and the form a folder takes once its page is left.
#include <string>
#include <string_view>

#include "platform/DriveTable.h"

namespace tesser {

// The folder of the drive that holds the set-up folder (the drive-table letter whose folder holds it),
// else of the first fixed drive, without a trailing "/"; "" when there is neither.
std::string SetupDriveFolder(const DriveTable& drives, const std::string& setup_folder);

// The folder as a page leaves it: every trailing separator ("/" or "\") dropped and exactly one "/"
// appended. Nothing else is touched, so a leading "//" stays.
std::string WithOneSeparator(std::string_view folder);

// The folder part of a chosen file name ("" without one), ending in "/".
std::string FolderOfFile(std::string_view file_name);

}  // namespace tesser

#pragma once
// The drives to search for mail programs' files, and the texts that name drives in the drive choice,
// over the drive table (DriveTable.h). Roots are "X:\". Never raises but as DriveTable::Load does.
#include <string>
#include <string_view>
#include <vector>

#include "platform/DriveTable.h"

namespace tesser {

// The roots the file-based detectors search, in order; kept for the life of the program.
std::vector<std::string>& SearchDrives();

// Appends the roots of the fixed and remote drives in letter order and makes SearchDrives a copy of the
// result.
void ListSearchDrives(std::vector<std::string>& list, const DriveTable& drives);
void ListSearchDrives(std::vector<std::string>& list);
// Appends SearchDrives to the list.
void GetSearchDrives(std::vector<std::string>& list);
// SearchDrives := the list.
void SetSearchDrives(const std::vector<std::string>& list);

// Fixed: root + " - " + DriveVolumeLabel; remote: root + " ~ " + DriveRemoteName; any other: root +
// " Type UnKnown".
std::string DriveDisplayName(std::string_view root, const DriveTable& drives);
std::string DriveDisplayName(std::string_view root);
// "[" + label + "]", the label upper-cased for an upper-case letter and lower-cased for a lower-case
// one; "[]" for a drive that is missing or whose folder cannot be read.
std::string DriveVolumeLabel(char letter, const DriveTable& drives);
std::string DriveVolumeLabel(char letter);
// The drive's remote name cased like the label; DriveVolumeLabel when it has none.
std::string DriveRemoteName(char letter, const DriveTable& drives);
std::string DriveRemoteName(char letter);

// One line of the drive choice.
struct TDriveChoice {
  std::string text;  // DriveDisplayName
  bool ticked = true;
};

// The lines for the listed roots: every drive ticked but the remote ones.
std::vector<TDriveChoice> DriveChoices(const std::vector<std::string>& roots, const DriveTable& drives);
// The first three characters of every ticked line, in order: the new search list.
std::vector<std::string> ChosenDrives(const std::vector<TDriveChoice>& choices);

}  // namespace tesser

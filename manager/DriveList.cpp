/*
 * Keeps the program's one list of drive roots to search and turns drives into lines of text for a
 * choice, and ticked lines back into roots. ListSearchDrives fills the list from the drive table,
 * DriveChoices builds the lines, and ChosenDrives reads the roots from them. ChosenDrives stores
 * nothing, so its result takes effect through SetSearchDrives.
 */
#include "manager/DriveList.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/AsciiText.h"

namespace tesser {
namespace {

// The case of the drive letter decides: 'c' turns "Data" into "data", 'C' into "DATA".
std::string CasedLike(char letter, std::string_view text) {
  return letter >= 'a' && letter <= 'z' ? LowerAscii(text) : UpperAscii(text);
}

DriveType TypeOf(char letter, const DriveTable& drives) {
  const DriveInfo* drive = drives.Find(letter);
  return drive ? drive->type : DriveType::dtUnknown;
}

}  // namespace

std::vector<std::string>& SearchDrives() {
  static std::vector<std::string> drives;
  return drives;
}

void ListSearchDrives(std::vector<std::string>& list, const DriveTable& drives) {
  for (const DriveInfo& drive : drives.Drives())
    if (drive.type == DriveType::dtFixed || drive.type == DriveType::dtRemote)
      list.push_back(std::string(1, drive.letter) + ":\\");
  // Entries the caller's list already held are taken over too, ahead of the drives found.
  SearchDrives() = list;
}

void ListSearchDrives(std::vector<std::string>& list) { ListSearchDrives(list, DriveTable::Load()); }

void GetSearchDrives(std::vector<std::string>& list) {
  // The list passed in must not be SearchDrives() itself, as a vector cannot insert a range of its
  // own elements.
  list.insert(list.end(), SearchDrives().begin(), SearchDrives().end());
}

void SetSearchDrives(const std::vector<std::string>& list) { SearchDrives() = list; }

std::string DriveVolumeLabel(char letter, const DriveTable& drives) {
  const DriveInfo* drive = drives.Find(letter);
  std::error_code ec;
  // As a drive without media: no label to read.
  if (!drive || drive->path.empty() || !std::filesystem::is_directory(drive->path, ec) ||
      ::access(drive->path.c_str(), R_OK | X_OK) != 0)
    return "[]";
  return "[" + CasedLike(letter, drive->label) + "]";
}

// Loads the table on each call; for several drives, load it once and use the other overload.
std::string DriveVolumeLabel(char letter) { return DriveVolumeLabel(letter, DriveTable::Load()); }

std::string DriveRemoteName(char letter, const DriveTable& drives) {
  const DriveInfo* drive = drives.Find(letter);
  // A remote drive without a remote name still gets a text, its label in brackets.
  if (!drive || drive->remote.empty()) return DriveVolumeLabel(letter, drives);
  return CasedLike(letter, drive->remote);
}

std::string DriveRemoteName(char letter) { return DriveRemoteName(letter, DriveTable::Load()); }

std::string DriveDisplayName(std::string_view root, const DriveTable& drives) {
  const char letter = root.empty() ? '\0' : root.front();
  switch (TypeOf(letter, drives)) {
    case DriveType::dtFixed:
      return std::string(root) + " - " + DriveVolumeLabel(letter, drives);
    case DriveType::dtRemote:
      return std::string(root) + " ~ " + DriveRemoteName(letter, drives);
    default:
      return std::string(root) + " Type UnKnown";
  }
}

std::string DriveDisplayName(std::string_view root) { return DriveDisplayName(root, DriveTable::Load()); }

std::vector<TDriveChoice> DriveChoices(const std::vector<std::string>& roots, const DriveTable& drives) {
  std::vector<TDriveChoice> choices;
  for (const std::string& root : roots) {
    const char letter = root.empty() ? '\0' : root.front();
    // A root whose type is unknown is ticked as well.
    choices.push_back({DriveDisplayName(root, drives), TypeOf(letter, drives) != DriveType::dtRemote});
  }
  return choices;
}

std::vector<std::string> ChosenDrives(const std::vector<TDriveChoice>& choices) {
  std::vector<std::string> chosen;
  for (const TDriveChoice& choice : choices)
    if (choice.ticked) chosen.push_back(choice.text.substr(0, 3));
  return chosen;
}

}  // namespace tesser

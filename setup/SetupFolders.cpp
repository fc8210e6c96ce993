/*
 * Turns drive-table entries and chosen paths, with either kind of slash, into folder texts that
 * the wizard can append names to.
 */
#include "setup/SetupFolders.h"

#include "platform/WinPath.h"

namespace tesser {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string SetupDriveFolder(const DriveTable& drives, const std::string& setup_folder) {
  const DriveInfo* drive = nullptr;
  if (const auto win = WinPath(drives).ToWin(setup_folder); win && !win->empty()) drive = drives.Find((*win)[0]);
  if (drive == nullptr) drive = drives.FirstFixed();
  if (drive == nullptr) return "";
  std::string folder = drive->path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // A drive at "/" becomes "", so appending "/Program Files/" does not double the slash.
  return folder == "/" ? "" : folder;
}

std::string WithOneSeparator(std::string_view folder) {
  while (!folder.empty() && IsSeparator(folder.back())) folder.remove_suffix(1);
  // An empty folder, or one of separators alone, becomes "/".
  return std::string(folder) + "/";
}

std::string FolderOfFile(std::string_view file_name) {
  const std::size_t slash = file_name.find_last_of("/\\");
  if (slash == std::string_view::npos) return "";
  // "D:\data\tm.dat" gives "D:\data/".
  return WithOneSeparator(file_name.substr(0, slash + 1));
}

}  // namespace tesser

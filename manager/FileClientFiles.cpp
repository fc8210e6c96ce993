#include "manager/FileClientFiles.h"

#include <sys/stat.h>

#include <exception>

#include "manager/FileFind.h"
#include "platform/WinPath.h"

namespace tesser {

std::vector<std::string> FindSettingsFiles(TClientContext& context, std::string_view name) {
  std::vector<std::string> found;
  for (const std::string& drive : context.SearchDrives()) {
    // One search per drive, so a drive that fails leaves the others searched.
    TFileFind find;
    find.SetDrives(context.Drives());
    find.SetRecursive(true);
    find.SetFilePattern(name);
    try {
      find.SetStartDir(drive);
      find.Execute();
    } catch (const std::exception&) {
      // What the walk found before the failure is still worth detecting.
    }
    // A path the record cannot hold whole would name another file once cut.
    for (const std::string& file : find.FilesFound())
      if (file.size() <= decltype(TMailClientRecord::INIFile)::kWidth) found.push_back(file);
  }
  return found;
}

std::optional<std::string> ExistingHostFile(const TClientContext& context, std::string_view win_path) {
  if (win_path.empty()) return std::nullopt;
  try {
    std::string host = WinPath(context.Drives()).ToHost(win_path);
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return host;
  } catch (const EWinPath&) {
    return std::nullopt;
  }
}

std::string WinFolderOf(std::string_view win_path) {
  const std::size_t cut = win_path.find_last_of("\\/");
  return cut == std::string_view::npos ? std::string() : std::string(win_path.substr(0, cut));
}

std::string ValueToPut(std::string_view value) {
  if (value == kNotMapped) return {};
  return std::string(value);
}

}  // namespace tesser

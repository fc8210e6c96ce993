/*
 * Gives attachments distinct file names, writes them to disk, and owns the temporary folder they
 * can be put in. WriteAttachments gets its names from UniqueAttachmentNames and pairs them with
 * the attachments by position, so both must walk the list in the same order. TAttachmentFolder
 * removes its folder when Remove is called or, at the latest, when the object is destroyed.
 */
#include "viewer/AttachmentFolder.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/Stream.h"

namespace tesser {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// "name(n).ext": the number before the last dot, unless the name begins with it.
std::string Numbered(const std::string& name, int n) {
  // a.tar.gz with 2 becomes a.tar(2).gz, README becomes README(2), and .profile becomes
  // .profile(2).
  const std::size_t dot = name.rfind('.');
  const std::string number = "(" + std::to_string(n) + ")";
  if (dot == std::string::npos || dot == 0) return name + number;
  return name.substr(0, dot) + number + name.substr(dot);
}

}  // namespace

std::vector<std::string> UniqueAttachmentNames(const TmsAttList& attachments) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  int index = 0;
  for (const TmsAttItem& item : attachments) {
    const std::string safe = SafeAttachmentFileName(item.FileName(), index++);
    std::string name = safe;
    // Numbers are put into the safe name, not into the last try, so a third a.txt becomes a(3).txt
    // and not a(2)(3).txt. Taken names are compared in lower case, but the name keeps its own
    // case.
    for (int n = 2; taken.count(Lower(name)) != 0; ++n) name = Numbered(safe, n);
    taken.insert(Lower(name));
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> WriteAttachments(const TmsAttList& attachments, const std::string& folder) {
  const std::vector<std::string> names = UniqueAttachmentNames(attachments);
  std::vector<std::string> paths;
  int index = 0;
  for (const TmsAttItem& item : attachments) {
    const std::string path = folder + names[static_cast<std::size_t>(index++)];
    // Exclusive creation raises an error instead of overwriting a file already there. Files
    // written before the error stay in the folder.
    FileStream file(path, FileMode::CreateExclusive);
    const std::vector<std::uint8_t>& data = item.Data().Bytes();
    file.WriteBuffer(data.data(), data.size());
    paths.push_back(path);
  }
  return paths;
}

bool RemoveFileRetrying(const std::string& path, int attempts, const std::function<void()>& between) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    // Runs between tries only, so 3 attempts call it at most twice; with attempts 0 nothing is
    // tried and the result is false.
    if (attempt > 0 && between) between();
    std::error_code error;
    std::filesystem::remove(path, error);
    if (!error) return true;  // removed, or there was nothing to remove
  }
  return false;
}

TAttachmentFolder::TAttachmentFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "postglass-XXXXXX").string();
  // mkdtemp replaces the X characters in the string itself, so pattern holds the real folder name
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw Exception("Cannot make a private folder for the attachments in " +
                    std::filesystem::temp_directory_path().string());
  path_ = pattern + "/";
}

TAttachmentFolder::~TAttachmentFolder() { Remove(); }

void TAttachmentFolder::Remove() {
  if (path_.empty()) return;
  std::error_code ignored;
  // Errors are dropped because the destructor comes through here too. The path is cleared even
  // then, so a later call does not try again.
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

}  // namespace tesser

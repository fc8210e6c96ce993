/*
 * Keeps short lists of recently used folders as the keys of sections in a settings file. A list is
 * read, gets its newest folder pushed to the front and is written back through the
 * RememberableFolder filter. Settings file errors end as a line on standard error, so the caller
 * carries on without them.
 */
#include "desktop/RecentFolders.h"

#include <algorithm>
#include <iostream>

#include "platform/AsciiText.h"
#include "platform/IniDocument.h"
#include "platform/IniFile.h"
#include "platform/SettingsFile.h"

namespace tesser {

void PushRecentFolder(std::vector<std::string>& list, const std::string& folder) {
  const auto found = std::find(list.begin(), list.end(), folder);
  if (found != list.end()) list.erase(found);
  list.insert(list.begin(), folder);
  if (list.size() > kMaxRecentFolders) list.resize(kMaxRecentFolders);
}

bool RememberableFolder(std::string_view folder) {
  if (folder.empty() || TrimBlanks(folder).size() != folder.size()) return false;
  // As the start of a line, these would read back as a comment or a section header.
  if (folder.front() == ';' || folder.front() == '[') return false;
  // The length 4 is needed to include the NUL, where the literal would otherwise end.
  return folder.find_first_of(std::string_view("=\r\n\0", 4)) == std::string_view::npos;
}

std::vector<std::string> ReadRecentFolders(const std::string& lists_file, std::string_view section) {
  try {
    std::vector<std::string> list = IniFile(lists_file).ReadSection(section);
    if (list.size() > kMaxRecentFolders) list.resize(kMaxRecentFolders);
    return list;
  } catch (const ESettingsFileError& e) {
    std::cerr << "Recent folders not read: " << e.Message() << "\n";
    return {};
  }
}

void WriteRecentFolders(const std::string& lists_file, std::string_view section,
                        const std::vector<std::string>& list) {
  std::vector<std::string> keys;
  for (const std::string& folder : list) {
    // Counts kept folders only, so a skipped one does not use up a place.
    if (keys.size() == kMaxRecentFolders) break;
    if (!RememberableFolder(folder)) continue;
    if (std::any_of(keys.begin(), keys.end(),
                    [&](const std::string& key) { return SameTextAscii(key, folder); }))
      continue;
    keys.push_back(folder);
  }
  try {
    UpdateSettingsFile(lists_file, [&](const std::string& current) -> std::optional<std::string> {
      IniDocument doc = IniDocument::Parse(current, lists_file);
      // Without this, folders that dropped off the list would stay in the file.
      doc.EraseSection(section);
      for (const std::string& key : keys) doc.Set(section, key, "");
      return doc.Text();
    });
  } catch (const ESettingsFileError& e) {
    std::cerr << "Recent folders not written: " << e.Message() << "\n";
  }
}

}  // namespace tesser

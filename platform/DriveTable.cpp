/*
 * Turns an ini file of drive sections into a sorted table that is searched by letter. Load names
 * the file and FromFile reads it, dropping sections whose name is no drive letter; a missing file
 * gives a single drive on the home folder instead. Either way the constructor puts the list in
 * order, and the lookups rely on that.
 */
#include "platform/DriveTable.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/AsciiText.h"
#include "platform/IniFile.h"
#include "platform/PathNames.h"
#include "platform/Registry.h"

namespace tesser {
namespace {

constexpr char kDrivesFile[] = "drives.ini";

// Accepts "c", "C:" or " c: " and gives 'C'; "CD", "1" or an empty name gives nullopt, which makes
// FromFile skip the section.
std::optional<char> DriveLetter(std::string_view section) {
  section = TrimBlanks(section);
  if (section.size() == 2 && section[1] == ':') section.remove_suffix(1);
  if (section.size() != 1) return std::nullopt;
  const char letter = UpperAscii(section[0]);
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  return letter;
}

DriveTable HomeDrive() {
  // Without a home folder there is no drive: never the whole machine.
  const char* home = std::getenv("HOME");
  if (!home || !*home) return DriveTable({});
  DriveInfo c;
  c.letter = 'C';
  c.path = home;
  return DriveTable({c});
}

}  // namespace

DriveType ParseDriveType(std::string_view text) {
  text = TrimBlanks(text);
  if (SameTextAscii(text, "fixed")) return DriveType::dtFixed;
  if (SameTextAscii(text, "remote")) return DriveType::dtRemote;
  if (SameTextAscii(text, "removable")) return DriveType::dtRemovable;
  if (SameTextAscii(text, "cdrom")) return DriveType::dtCdrom;
  return DriveType::dtUnknown;
}

DriveTable::DriveTable(std::vector<DriveInfo> drives) : drives_(std::move(drives)) {
  // Upper case comes first: otherwise 'c' and 'C' would count as two drives, and Find, which
  // raises its argument, would miss the lower one.
  for (DriveInfo& d : drives_) d.letter = UpperAscii(d.letter);
  // The sort must be stable so that, of two sections for one letter, the earlier in the list stays
  // in front and survives the unique below.
  std::stable_sort(drives_.begin(), drives_.end(),
                   [](const DriveInfo& a, const DriveInfo& b) { return a.letter < b.letter; });
  // A letter named twice keeps its first section.
  drives_.erase(std::unique(drives_.begin(), drives_.end(),
                            [](const DriveInfo& a, const DriveInfo& b) { return a.letter == b.letter; }),
                drives_.end());
}

DriveTable DriveTable::Load() { return FromFile(JoinPath(Registry::Folder(), kDrivesFile)); }

DriveTable DriveTable::FromFile(const std::string& ini_path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(ini_path, ec)) return HomeDrive();
  const IniFile ini(ini_path);
  const fs::path base = fs::absolute(fs::path(ini_path), ec).parent_path();
  std::vector<DriveInfo> drives;
  for (const std::string& section : ini.ReadSections()) {
    const std::optional<char> letter = DriveLetter(section);
    if (!letter) continue;
    DriveInfo d;
    d.letter = *letter;
    const std::string path = FromStoredPath(ini.ReadString(section, "Path", ""));
    // With the file in /etc/t, "../data/" becomes /etc/data/ and loses its slash below, while an
    // absolute path replaces base. An empty path stays empty rather than becoming base.
    d.path = path.empty() ? std::string() : (base / path).lexically_normal().string();
    if (d.path.size() > 1 && d.path.back() == '/') d.path.pop_back();
    const std::string type = ini.ReadString(section, "Type", "");
    // Only a missing type means fixed; a misspelt one becomes dtUnknown, so FirstFixed passes over
    // that drive.
    d.type = type.empty() ? DriveType::dtFixed : ParseDriveType(type);
    d.label = ini.ReadString(section, "Label", "");
    d.remote = ini.ReadString(section, "Remote", "");
    drives.push_back(std::move(d));
  }
  return DriveTable(std::move(drives));
}

const DriveInfo* DriveTable::Find(char letter) const {
  letter = UpperAscii(letter);
  for (const DriveInfo& d : drives_)
    if (d.letter == letter) return &d;
  return nullptr;
}

const DriveInfo* DriveTable::FirstFixed() const {
  for (const DriveInfo& d : drives_)
    if (d.type == DriveType::dtFixed) return &d;
  return nullptr;
}

}  // namespace tesser

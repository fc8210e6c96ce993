#pragma once
// The drive letters of the suite's Windows paths: each letter stands for a host folder, with the type,
// volume label and remote name the system's drive calls give. The table is drives.ini in
// Registry::Folder(), one section per letter:
//
//   [C]
//   Path=/home/ann          ; relative paths start at the folder of drives.ini
//   Type=fixed              ; fixed, remote, removable, cdrom or unknown (fixed when missing)
//   Label=SYSTEM
//   Remote=\\server\share
//
// Without the file there is one fixed drive C: on $HOME with an empty label (none when HOME is unset).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesser {

enum class DriveType { dtUnknown, dtFixed, dtRemote, dtRemovable, dtCdrom };

struct DriveInfo {
  char letter = 'C';  // upper case
  std::string path;   // the host folder, absolute
  DriveType type = DriveType::dtFixed;
  std::string label;
  std::string remote;
};

class DriveTable {
 public:
  // The table of Registry::Folder(). Raises Exception when drives.ini exists but cannot be read, and
  // ERegistryException when no registry folder can be named.
  static DriveTable Load();
  // The table of one drives.ini file (the default table when it is missing); raises as Load.
  static DriveTable FromFile(const std::string& ini_path);
  explicit DriveTable(std::vector<DriveInfo> drives);

  // The drive of a letter in either case; nullptr when there is none.
  const DriveInfo* Find(char letter) const;
  // The first fixed drive in letter order; nullptr when there is none.
  const DriveInfo* FirstFixed() const;
  // In letter order, each letter once.
  const std::vector<DriveInfo>& Drives() const { return drives_; }

 private:
  std::vector<DriveInfo> drives_;
};

// "fixed", "remote", "removable", "cdrom" in any case; anything else is dtUnknown.
DriveType ParseDriveType(std::string_view text);

}  // namespace tesser

#pragma once
// Windows paths ("C:\Program Files\Eudora\EUDORA.INI") over the drive table: the suite's settings and
// mail programs name files that way, and each letter stands for a host folder (DriveTable.h). "/" is
// taken as a separator as well; "\" alone, or a path that starts with one, is on the first fixed drive.
//
// A path never reaches outside its drive's folder: "." and ".." components are refused, and so is a
// path whose links, resolved, lead out of the folder.
#include <optional>
#include <string>
#include <string_view>

#include "platform/DriveTable.h"
#include "platform/Exception.h"

namespace tesser {

// A path that names no drive of the table, is not absolute, holds "." or "..", or leads out of its drive.
TM_DECLARE_EXCEPTION(EWinPath, Exception);

class WinPath {
 public:
  // Over DriveTable::Load(); raises as that does.
  WinPath();
  explicit WinPath(DriveTable drives) : drives_(std::move(drives)) {}

  const DriveTable& Drives() const { return drives_; }

  // The host path: each component under the drive's folder in its exact spelling when that exists, else
  // the first name in byte order that matches ignoring ASCII case, else as given (to create it under).
  // Raises EWinPath as above.
  std::string ToHost(std::string_view win_path) const;

  // "X:\dir\name" for a host path inside a drive's folder (the innermost drive when folders nest), in
  // the spelling of the host path; "X:\" for the folder itself. nullopt when no drive holds the path.
  std::optional<std::string> ToWin(std::string_view host_path) const;

 private:
  DriveTable drives_;
};

}  // namespace tesser

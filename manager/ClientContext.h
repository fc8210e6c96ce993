#pragma once
// What one run over the mail programs of this machine works with, handed to every routine in place of
// module state: the folder whose WS.INI holds the aliases and the "UNINSTALL" + n records, the program
// folder, the registry and drives the detectors read, the records of the current run, the drives to
// search, and for each detection type the routines that re-route a mail program to its aliases and
// restore its own servers (filled by the per-program units). Raises nothing but as noted.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "manager/MailClientRecord.h"
#include "platform/DriveTable.h"
#include "platform/Registry.h"

namespace tesser {

class TClientContext;

// Writes the record's aliases into its mail program's settings; n is the record's number.
using TSetClientRoutine = std::function<void(TClientContext&, TMailClientRecord&, int n)>;
// Writes the record's own servers back into its mail program's settings.
using TRestoreClientRoutine = std::function<void(TClientContext&, TMailClientRecord&)>;

class TClientContext {
 public:
  // folder holds WS.INI; program_folder defaults to ProgramFolder().
  TClientContext(std::string folder, DriveTable drives);
  TClientContext(std::string folder, DriveTable drives, std::string program_folder);

  const std::string& Folder() const { return folder_; }
  // The folder's WS.INI in the spelling it has on disk.
  std::string SettingsFile() const;
  const std::string& ProgramFolder() const { return program_folder_; }
  const DriveTable& Drives() const { return drives_; }
  // HKEY_CURRENT_USER.
  Registry& CurrentUser() { return current_user_; }

  std::vector<TMailClientRecord>& ClientList() { return client_list_; }
  const std::vector<TMailClientRecord>& ClientList() const { return client_list_; }
  std::vector<std::string>& SearchDrives() { return search_drives_; }

  // The routines of a detection type 1 to 10; raises std::out_of_range for any other type.
  void SetRoutines(std::uint8_t detect_type, TSetClientRoutine set, TRestoreClientRoutine restore);
  // Empty functions for a type without routines (99 and unknown types among them).
  const TSetClientRoutine& SetRoutine(std::uint8_t detect_type) const;
  const TRestoreClientRoutine& RestoreRoutine(std::uint8_t detect_type) const;

 private:
  static constexpr std::size_t kTypes = 11;  // 1 to 10; 0 unused

  std::string folder_;
  DriveTable drives_;
  std::string program_folder_;
  Registry current_user_{RootKey::HKEY_CURRENT_USER};
  std::vector<TMailClientRecord> client_list_;
  std::vector<std::string> search_drives_;
  std::array<TSetClientRoutine, kTypes> set_routines_;
  std::array<TRestoreClientRoutine, kTypes> restore_routines_;
};

}  // namespace tesser

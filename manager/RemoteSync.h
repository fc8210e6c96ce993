#pragma once
// The synchronisation page without the widgets: which local key file each choice names, the remote file
// remembered per choice in WS.INI [WORKSTATION] "REMFILE0" to "REMFILE3", and the synchronisation
// itself through the engine. Never raises but for memory.
#include <array>
#include <string>

#include "engine/CryptoMGR.h"

namespace tesser {

inline constexpr char kSyncInputMissing[] =
    "You must select the files to synchronize, select the location of the remote files and Enter a "
    "Password";
inline constexpr std::array<const char*, 4> kSyncTypes = {"Personal Recipients", "Personal Keys",
                                                          "Shared Recipients", "Shared Keys"};
// The name the file dialog offers for each choice.
inline constexpr std::array<const char*, 4> kSyncFileNames = {"Recips.DAT", "mykeys.DAT", "SHRRecip.DAT",
                                                              "SHRKeys.DAT"};

class TRemoteSync {
 public:
  // The engine outlives the object. Reads the remembered files.
  explicit TRemoteSync(TTesserMGR& engine);

  // The remembered files again from WS.INI (empty when missing).
  void Reload();
  // The remembered file of a choice; "" outside 0 to 3.
  std::string RemoteFile(int choice) const;
  // The user's key file of a choice; "" outside 0 to 3.
  std::string LocalFile(int choice) const;

  // "Synchronize": "" when done, else the message to show (kSyncInputMissing for missing input, the
  // engine's LastError when it failed without telling the person itself). The remote file is
  // remembered for the choice whenever the engine was called.
  std::string Synchronize(int choice, const std::string& remote_file, const std::string& password);

 private:
  TTesserMGR& engine_;
  std::array<std::string, 4> remote_files_;
};

}  // namespace tesser

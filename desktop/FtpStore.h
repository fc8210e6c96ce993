#pragma once
// Storing at a secure FTP site ("&Archive" of the FTP dialog): the viewer's jobs encrypted for one key
// into a temporary ".twf" archive in the working folder, stored in binary at the chosen folder of the
// site under the chosen name, its size there checked, and the temporary archive shredded. Only after a
// checked store does the account take the key as its new default (when asked) and are the sources
// shredded (when asked).
//
// Failure contract: nothing raises. A failure shows "Error encrypting files" with the reason on a second
// line, leaves the sources and the account as they were, and returns False.
#include <string>
#include <string_view>
#include <vector>

#include "desktop/DesktopFileSet.h"
#include "desktop/DesktopMessages.h"
#include "desktop/FtpAccounts.h"
#include "desktop/FtpClient.h"

namespace tesser {

inline constexpr char kFTPEncryptError[] = "Error encrypting files";

struct TFTPStoreRequest {
  std::string KeyLine;       // the display line (or key ID) of the key to encrypt for
  std::string TargetFolder;  // a node path of the site ("": the account's start folder)
  std::string FileName;      // ".twf" is added unless it ends so
  bool SetAsDefaultKey = false;
  bool ShredSources = false;
  int ShredTimes = 1;
};

bool StoreAtFTPSite(TFTPAccounts& accounts, TDesktopFileSet& files, IFtpClient& client,
                    std::string_view account_key_id, const std::vector<TEncryptJob>& jobs,
                    const TFTPStoreRequest& request, IDesktopMessages& messages);

}  // namespace tesser

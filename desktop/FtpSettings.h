#pragma once
// TFTPSettings: the fixed values of the desktop's secure FTP accounts, filled once at start. Account
// records are recipient-table key records of their own container type; a listing is fetched into a file
// of the working folder. Nothing here fails.
#include <string>

namespace tesser {

struct TFTPSettings {
  int EntityIndex = 4;  // the key class of account records
  std::string GroupName = "Secure FTP";
  std::string KeyType = "FTP";  // container type and key ID prefix
  int KeyTypeBit = 16;          // of kDesktopKeyTypeList
  std::string Expires = "01/01/2099";
  std::string Version;  // "Secure FTP site " + the program version, at most kMaxVersionLength
  std::string Port = "21";
  std::string WorkFolder;   // the private working folder, ending in "/"
  std::string ListingFile;  // the working folder + "FTPDir"
  int TimeoutSeconds = 10;
  int ProxyTimeoutSeconds = 30;  // the second try, through the proxy

  static constexpr std::size_t kMaxVersionLength = 40;
};

inline constexpr char kFTPListingName[] = "FTPDir";

// The settings for the program version and the working folder (ending in "/").
TFTPSettings MakeFTPSettings(const std::string& version, const std::string& work_folder);

}  // namespace tesser

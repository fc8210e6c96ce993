/*
 * Fills the FTP settings from the version and working folder; fields not set here keep the
 * struct's defaults.
 */
#include "desktop/FtpSettings.h"

namespace tesser {

TFTPSettings MakeFTPSettings(const std::string& version, const std::string& work_folder) {
  TFTPSettings settings;
  settings.Version = ("Secure FTP site " + version).substr(0, TFTPSettings::kMaxVersionLength);
  settings.WorkFolder = work_folder;
  settings.ListingFile = work_folder + kFTPListingName;
  return settings;
}

}  // namespace tesser

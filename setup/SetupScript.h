#pragma once
// The product settings of the set-up script (Script.txt beside the set-up program, section [PRODUCT]):
// which product is installed and which kind of walk it takes. The copy lists of the script belong to the
// installation.
#include <string>

namespace tesser {

inline constexpr char kScriptFileName[] = "Script.txt";

struct TProductSettings {
  std::string Installer = "TesserMail 3";  // the installation's type name
  std::string Release = "3.1";
  int RunType = 1;              // 1 desktop installation, 2 network product
  bool BusinessDesktop = false;  // [PRODUCT] Type: with RunType 2 the business desktop
  bool NT = false;               // a service installation
};

// The settings of the script file; a missing file, or a missing key, leaves the defaults. Raises
// EIniFileException when the file exists but cannot be read.
TProductSettings ReadProductSettings(const std::string& script_file);

}  // namespace tesser

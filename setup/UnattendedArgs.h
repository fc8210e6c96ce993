#pragma once
// The command line of setup-unattended:
//   setup-unattended [--address A] [--listen IP] [--smtp P] [--pop3 P] [--imap P]
//                    [--forward-smtp H:P] [--forward-pop3 H:P] [--forward-imap H:P] [--ask-password] FOLDER
// Each option also takes the form --name=value.
#include <string>
#include <string_view>
#include <vector>

#include "setup/InstallSettings.h"
#include "setup/SetupError.h"

namespace tesser {

// A command line that cannot be used; the text names the argument.
TM_DECLARE_EXCEPTION(EUsage, ESetupError);

struct TUnattendedOptions {
  TInstallSettings Settings;  // the folder made absolute and ending in "/"
  bool AskPassword = false;
  bool ShowHelp = false;  // --help: nothing else is read
};

// The options of the arguments (without the program name). user names the default address
// user@localhost. Raises EUsage for an unknown option, a missing or malformed value, or not exactly one
// folder.
TUnattendedOptions ParseUnattendedArgs(const std::vector<std::string>& args, std::string_view user);

// The text --help shows and a usage error ends with.
std::string UnattendedUsage();

}  // namespace tesser

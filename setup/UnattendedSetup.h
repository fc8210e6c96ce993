#pragma once
// The unattended installation: a new installation in an empty or missing folder (the folders, the users
// file with the first user and the database secret, the user's key pair, WS.INI and the registry's exePath),
// or on an existing one nothing at all, or only a new password when asked for.
//
// A new installation writes WS.INI last, in one step, so that an installation cut short never looks whole;
// when a step fails the files it made in the data folder and the registry value are taken back.
#include <string>

#include "setup/PasswordPrompt.h"
#include "setup/UnattendedArgs.h"

namespace tesser {

enum class TSetupOutcome { Installed, AlreadyInstalled, PasswordChanged };

struct TSetupResult {
  TSetupOutcome Outcome = TSetupOutcome::AlreadyInstalled;
  std::string KeyId;  // of a new installation's key pair
};

// Runs the installation the options describe; DNS servers come from resolv_conf. The prompt is asked only
// with AskPassword and must then be given. Raises ESetupError (or a settings-file error) with the reason;
// nothing of an existing installation is changed then.
TSetupResult RunUnattendedSetup(const TUnattendedOptions& options, const std::string& resolv_conf,
                                IPasswordPrompt* prompt);

}  // namespace tesser

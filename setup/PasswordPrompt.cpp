/*
 * Holds both entries of a round in SecretText and compares them; only a confirmed password is
 * returned, and running out of rounds throws instead of returning an empty one.
 */
#include "setup/PasswordPrompt.h"

#include "engine/SecretText.h"
#include "setup/SetupError.h"

namespace tesser {

std::string AskNewPassword(IPasswordPrompt& prompt) {
  for (int round = 0; round < kPasswordRounds; ++round) {
    SecretText first{prompt.Ask("New password: ")};
    const SecretText second{prompt.Ask("Retype new password: ")};
    if (first.text == second.text) return std::move(first.text);
    prompt.Tell("The passwords do not match.");
  }
  throw ESetupError("The passwords did not match; nothing was changed");
}

}  // namespace tesser

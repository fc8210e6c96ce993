#pragma once
// The first user's own key pair of a new installation.
#include <string>

#include "setup/InstallSettings.h"

namespace tesser {

class TTesserCrypto;

// Days a new installation's key is valid.
inline constexpr int kBaseKeyDays = 365;

// Makes the user's key pair (Strong or Extreme as settings say) for every address of the settings, the
// default address first, in the personal own-key table through the engine, which must be logged on as the
// user and seeded: owner the user, policy "Default", valid kBaseKeyDays from today (the clock's). Returns the key ID. Raises ESetupError with the engine's reason when no key was made.
std::string CreateBaseKey(TTesserCrypto& engine, const TInstallSettings& settings);

}  // namespace tesser

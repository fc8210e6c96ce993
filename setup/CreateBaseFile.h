#pragma once
// The two files a new installation starts from: the suite's settings file WS.INI and the users file with
// the first user, its verifier, its settings and the "Default" policy.
#include <string>
#include <string_view>

#include "setup/InstallSettings.h"

namespace tesser {

class TTesserCrypto;

inline constexpr char kInstalledProduct[] = "TesserMail 3";
inline constexpr char kAllowEntry[] = "ALLOW";

// Writes the keys of a new installation into the settings file at path (WS.INI or a file that becomes
// it): ports, message folder, the DNS servers and the relay fallback; SERVICE for a service installation,
// [TWGR] for the business desktop, the access list of the loopback ranges for the desktop kinds; for the
// demo also the loopback routes from the listening address to the forward servers and the access entry
// of the listening address's network. Raises ESettingsFileError when the file cannot be written.
void WriteBaseSettingsFile(const std::string& path, const TInstallSettings& settings);

// Writes the users file the engine reads (its UsersFile must be settings.UsersFile(), else ESetupError):
// the user's verifier, the [Default] and the user's settings, the user's protected level 255, the empty
// group files and the "Default" policy; in a network installation also "TWService" with
// service_verifier (required then), hidden, level 0. The engine must be seeded. Raises
// ESettingsFileError when the file cannot be written.
void WriteBaseUsersFile(TTesserCrypto& engine, const TInstallSettings& settings, std::string_view verifier,
                        std::string_view service_verifier = {});

}  // namespace tesser

/*
 * Turns the collected settings into a single CreateKeyPair call on a logged-on engine and passes
 * back the new key's ID. The power-table folder is set on the engine before that call.
 */
#include "setup/CreateBaseKey.h"

#include <vector>

#include "engine/CryptoCom.h"
#include "setup/SetupError.h"

namespace tesser {
namespace {

constexpr int kPersonalClass = 1;

}  // namespace

std::string CreateBaseKey(TTesserCrypto& engine, const TInstallSettings& settings) {
  if (!engine.LoggedOn) throw ESetupError("The key pair needs a logged-on user");
  engine.PowerTableFolder = settings.PowerTableFolder();
  const std::string expiry = FormatDateTime("dd/mm/yyyy", Date() + kBaseKeyDays);
  // The default address first, once.
  std::vector<std::string> addresses{settings.Email};
  // The list may name the default again: with default a and list b, a, c the engine gets a, b, c.
  for (const std::string& address : settings.KeyAddresses())
    if (address != settings.Email && !address.empty()) addresses.push_back(address);
  const auto kind = settings.Strong ? TTesserCrypto::kpQORStrong : TTesserCrypto::kpQORExtreme;
  if (!engine.CreateKeyPair(false, kind, expiry, "Default", addresses, kPersonalClass, settings.UserName,
                            settings.UserName))
    throw ESetupError("The key pair could not be made: " + engine.LastError);
  return engine.OwnKey.KeyId;
}

}  // namespace tesser

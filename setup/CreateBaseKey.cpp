#include "setup/CreateBaseKey.h"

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
  if (!engine.CreateKeyPair(false, TTesserCrypto::kpQORStrong, expiry, "Default", {settings.Email},
                            kPersonalClass, settings.UserName, settings.UserName))
    throw ESetupError("The key pair could not be made: " + engine.LastError);
  return engine.OwnKey.KeyId;
}

}  // namespace tesser

#include "setup/SaveAuths.h"

#include <sys/stat.h>

#include "engine/CryptoCom.h"
#include "platform/IniFile.h"
#include "setup/SetupError.h"

namespace tesser {
namespace {

// A key's letters and a few names; anything larger is not a delivered key.
constexpr off_t kMaxDistribFile = 256 * 1024;

}  // namespace

TKeyFileImport SaveAuths(TTesserCrypto& engine, const std::string& key_file) {
  struct stat st {};
  if (::stat(key_file.c_str(), &st) != 0) return {};
  return ImportKeyFile(engine, key_file, true);
}

bool SaveFriends(TTesserCrypto& engine, const std::string& distrib_file) {
  struct stat st {};
  if (::stat(distrib_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_size > kMaxDistribFile) throw ESetupError("The key file " + distrib_file + " is too large.");
  const IniFile file(distrib_file);
  const auto read = [&](const char* key) { return file.ReadString("Distrib", key, ""); };
  const std::string name = read("Name");
  if (name.empty()) return false;
  std::string aliases = read("Aliases");
  if (aliases.empty()) aliases = read("Email");
  // Stored as the QOR key it is, so that a recipient lookup finds it.
  return engine.AddPublicKey(name, read("Pky1"), "QOR", aliases, "3.1", read("Expire"), read("KeyRef"), read("PKy2"));
}

}  // namespace tesser

#pragma once
// The keys an installation brings along: the authority keys of "TWKeys.TWK" on the set-up medium and a
// correspondent's public key delivered as "Distrib.ini" in the Windows folder.
//
// Failure contract: a missing file imports nothing. SaveFriends raises ESetupError for a file too large to
// be a key file and passes on the engine's database errors.
#include <string>

#include "manager/KeyFileImport.h"

namespace tesser {

class TTesserCrypto;

inline constexpr char kAuthorityKeyFile[] = "TWKeys.TWK";
inline constexpr char kDistribFile[] = "Distrib.ini";

// Imports the key file through the logged-on engine (a last block without "KEY-END" too).
TKeyFileImport SaveAuths(TTesserCrypto& engine, const std::string& key_file);

// Adds the [Distrib] key of the file as a recipient's QOR key: owner Name, letters Pky1 and PKy2, key
// reference KeyRef, expiry Expire, version "3.1", the aliases (Email when Aliases is empty). True when a
// key was stored; false when the file is missing or names nobody.
bool SaveFriends(TTesserCrypto& engine, const std::string& distrib_file);

}  // namespace tesser

#pragma once
// The viewer's key-file mode: the public keys of a key file into the logged-on user's key store.
#include <string>

#include "engine/CryptoCom.h"
#include "engine/SessionRecord.h"

namespace tesser {

// What is said of a key file that was read whole and of which the engine had nothing to report.
std::string NoKeysInFileText(const std::string& path);

// Logs on with the record (the engine's dialog when it is empty); with a session, imports every block of
// the file through ImportKeyFile, trusted. Returns what to show: the engine's key report (taken out of
// the engine) followed by what the import has to say of the file, or that it holds no key. Never raises
// but for memory.
std::string LoadTWKFile(TTesserCrypto& engine, TSessionRecord& record, const std::string& path);

}  // namespace tesser

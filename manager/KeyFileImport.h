#pragma once
// Key files into the logged-on user's key store: a ".twk" file of key blocks ("&Import Recipient
// Keys"), walked by KeyFileBlocks, and a DSA key file of the ten lines of one DSA block without its
// marker lines ("Load Key"). Blocks go to the engine one by one, in file order; what each block
// brought is in the engine's KeyReport. Never raises but for memory.
#include <cstddef>
#include <string>

#include "engine/CryptoCom.h"

namespace tesser {

struct TKeyFileImport {
  bool Read = false;         // the file could be read
  std::size_t Blocks = 0;    // blocks handed to the engine
  std::size_t Imported = 0;  // of them, the ones it took
  std::size_t ShortDSABlocks = 0;
  // For the person: the file could not be read or is too big, or a DSA key in it had fewer than ten lines (nothing of
  // that key is imported). Empty otherwise.
  std::string Message;
};

std::string UnreadableKeyFileText(const std::string& path);
std::string OversizedKeyFileText(const std::string& path);
std::string ShortDSAKeyText(const std::string& path);

// QOR blocks through ImportKeyBlock with the trust argument given (the engine does not read it), DSA
// blocks through ImportDSAKey. A file bigger than MaxKeyFileSize imports nothing and says so.
TKeyFileImport ImportKeyFile(TTesserCrypto& engine, const std::string& path, bool trusted = false);
// Lines 0 to 9 of the file as one DSA block through ImportDSAKey.
TKeyFileImport ImportDSAKeyFile(TTesserCrypto& engine, const std::string& path);

}  // namespace tesser

/*
 * Reads a key file into lines, hands the key blocks in them to the engine and reports counts and a
 * message for the user. ImportKeyFile walks a file of mixed blocks, while ImportDSAKeyFile treats
 * all the lines as one DSA key.
 */
#include "manager/KeyFileImport.h"

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "engine/KeyBlock.h"

namespace tesser {

std::string UnreadableKeyFileText(const std::string& path) {
  return "The key file " + path + " could not be read.";
}

std::string ShortDSAKeyText(const std::string& path) {
  return "The key file " + path + " holds a DSA key of fewer than ten lines: that key was not imported.";
}

// The shift by 20 divides the byte limit by 1048576 and drops any fraction of a MiB.
std::string OversizedKeyFileText(const std::string& path) {
  return "The key file " + path + " is bigger than " + std::to_string(MaxKeyFileSize >> 20) +
         " MiB: nothing of it was imported.";
}

namespace {

// The file's lines; nothing, with the result telling so, when it cannot be read.
std::optional<std::vector<std::string>> ReadLines(const std::string& path, TKeyFileImport& result) {
  auto lines = ReadKeyFileLines(path);
  result.Read = lines.has_value();
  if (!lines) {
    // The size is asked for only to choose the message; with the error code a missing file does
    // not throw and gets the unreadable text.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    result.Message = !error && size > MaxKeyFileSize ? OversizedKeyFileText(path) : UnreadableKeyFileText(path);
  }
  return lines;
}

}  // namespace

TKeyFileImport ImportKeyFile(TTesserCrypto& engine, const std::string& path, bool trusted) {
  TKeyFileImport result;
  const auto lines = ReadLines(path, result);
  if (!lines) return result;
  const TKeyFileWalk walk = KeyFileBlocks(*lines);
  for (const TKeyFileBlock& block : walk.Blocks) {
    ++result.Blocks;
    // The trusted flag reaches only blocks that are not DSA. A refused block counts in Blocks but
    // not in Imported, and the walk goes on.
    const bool taken = block.Kind == TKeyBlockKind::DSA ? engine.ImportDSAKey(*block.DSA)
                                                        : engine.ImportKeyBlock(block.Lines, trusted);
    if (taken) ++result.Imported;
  }
  result.ShortDSABlocks = walk.ShortDSABlocks;
  // This message can stand beside a nonzero Imported, as a short DSA key does not undo the other
  // blocks.
  if (walk.ShortDSABlocks > 0) result.Message = ShortDSAKeyText(path);
  return result;
}

TKeyFileImport ImportDSAKeyFile(TTesserCrypto& engine, const std::string& path) {
  TKeyFileImport result;
  const auto lines = ReadLines(path, result);
  if (!lines) return result;
  const auto key = DSAKeyImportFromBlock(*lines);
  if (!key) {
    result.ShortDSABlocks = 1;
    result.Message = ShortDSAKeyText(path);
    return result;
  }
  result.Blocks = 1;
  if (engine.ImportDSAKey(*key)) result.Imported = 1;
  return result;
}

}  // namespace tesser

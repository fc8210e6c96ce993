#include "manager/KeyFileImport.h"

#include <span>

#include "engine/KeyBlock.h"

namespace tesser {

std::string UnreadableKeyFileText(const std::string& path) {
  return "The key file " + path + " could not be read.";
}

std::string ShortDSAKeyText(const std::string& path) {
  return "The key file " + path + " holds a DSA key of fewer than ten lines: that key was not imported.";
}

TKeyFileImport ImportKeyFile(TTesserCrypto& engine, const std::string& path) {
  TKeyFileImport result;
  const auto lines = ReadKeyFileLines(path);
  if (!lines) {
    result.Message = UnreadableKeyFileText(path);
    return result;
  }
  result.Read = true;
  const TKeyFileWalk walk = KeyFileBlocks(*lines);
  for (const TKeyFileBlock& block : walk.Blocks) {
    ++result.Blocks;
    const bool taken = block.Kind == TKeyBlockKind::DSA ? engine.ImportDSAKey(*block.DSA)
                                                        : engine.ImportKeyBlock(block.Lines, false);
    if (taken) ++result.Imported;
  }
  result.ShortDSABlocks = walk.ShortDSABlocks;
  if (walk.ShortDSABlocks > 0) result.Message = ShortDSAKeyText(path);
  return result;
}

TKeyFileImport ImportDSAKeyFile(TTesserCrypto& engine, const std::string& path) {
  TKeyFileImport result;
  const auto lines = ReadKeyFileLines(path);
  if (!lines) {
    result.Message = UnreadableKeyFileText(path);
    return result;
  }
  result.Read = true;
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

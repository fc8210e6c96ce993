/*
 * Connects a QOR cipher to this object's progress handlers, power table folder and random
 * generator, and appends a decrypted body to the output, expanding it first if it begins as a SPIS
 * container.
 */
#include "proxy/EnvelopeCrypto.h"

#include "crypto/QORCrypt.h"
#include "engine/SpisContainer.h"

namespace tesser {
namespace {

// What the container saved, in whole percent of what it holds.
int SavedPercent(std::size_t container_size, std::size_t original_size) {
  if (original_size == 0) return 0;
  // Rounded down: 250 bytes for 1000 give 25 kept and 75 saved. A container no smaller than its
  // content reports 0, not a negative number.
  const std::uint64_t kept = 100 * static_cast<std::uint64_t>(container_size) / original_size;
  return kept >= 100 ? 0 : static_cast<int>(100 - kept);
}

}  // namespace

void TEnvelopeCrypto::PrepareCipher(TQORCrypto& crypto) {
  // The handlers capture this object's pointer, so the cipher must not run after the object is
  // gone.
  crypto.OnProgress = [this](TCustomQORCrypto&) { CipherProgress(); };
  crypto.OnBeforeExponentiate = [this](TCustomQORCrypto&) { BeforeExponentiate(); };
  crypto.OnAfterExponentiate = [this](TCustomQORCrypto&) { AfterExponentiate(); };
  crypto.SetTableDirectory(PowerTableFolder);
  crypto.RandomGen = &RandomGen;
}

void TEnvelopeCrypto::WriteOpenedBody(std::span<const std::uint8_t> body, Stream& output) {
  output.Seek(0, SeekOrigin::End);
  if (!BeginsWithSpis(body)) {
    Progress.CompressionText = "Message was not compressed";
    Progress.CompressionPercent = 0;
    output.WriteBuffer(body);
    return;
  }
  Progress.CompressionText = "Decompressing Message";
  Progress.Compressing = 1;
  Progress.CompressionPercent = 0;
  std::vector<std::uint8_t> expanded;
  std::size_t consumed = 0;
  try {
    consumed = SpisExpand(body, MaxOpenedSize, expanded);
  } catch (...) {
    // Without this the progress record would go on showing work after a failed expansion.
    Progress.Compressing = 0;
    throw;
  }
  output.WriteBuffer(expanded);
  Progress.CompressionPercent = 100;
  Progress.Compressing = 0;
  Progress.CompressionText = "Compression had saved " + std::to_string(SavedPercent(consumed, expanded.size())) + "%";
  FireProgress();
}

}  // namespace tesser

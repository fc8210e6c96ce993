/*
 * Connects a cipher object to the engine and writes an opened body to its output, unpacking a
 * "SPIS" container first. Both steps work on the set's one engine, whose progress record shows how
 * far the work has come.
 */
#include "proxy/EnvelopeSet.h"

#include "crypto/QORCrypt.h"
#include "engine/SpisContainer.h"

namespace tesser {
namespace {

// What the container saved, in whole percent of what it holds.
int SavedPercent(std::size_t container_size, std::size_t original_size) {
  if (original_size == 0) return 0;
  const std::uint64_t kept = 100 * static_cast<std::uint64_t>(container_size) / original_size;
  return kept >= 100 ? 0 : static_cast<int>(100 - kept);
}

}  // namespace

void TEnvelopeSet::PrepareCipher(TQORCrypto& crypto) {
  // The hooks capture this and RandomGen is a borrowed pointer, so the set and its engine have to
  // outlive the cipher object.
  crypto.OnProgress = [this](TCustomQORCrypto&) { engine_.CipherProgress(); };
  crypto.OnBeforeExponentiate = [this](TCustomQORCrypto&) { engine_.BeforeExponentiate(); };
  crypto.OnAfterExponentiate = [this](TCustomQORCrypto&) { engine_.AfterExponentiate(); };
  crypto.SetTableDirectory(engine_.PowerTableFolder);
  crypto.RandomGen = &engine_.RandomGen;
}

void TEnvelopeSet::WriteOpenedBody(std::span<const std::uint8_t> body, Stream& output) {
  output.Seek(0, SeekOrigin::End);
  if (!BeginsWithSpis(body)) {
    engine_.Progress.CompressionText = "Message was not compressed";
    engine_.Progress.CompressionPercent = 0;
    output.WriteBuffer(body);
    return;
  }
  engine_.Progress.CompressionText = "Decompressing Message";
  engine_.Progress.Compressing = 1;
  engine_.Progress.CompressionPercent = 0;
  std::vector<std::uint8_t> expanded;
  std::size_t consumed = 0;
  try {
    // Expanding into a buffer first means that a container SpisExpand rejects with an exception
    // adds nothing to output.
    consumed = SpisExpand(body, MaxOpenedSize, expanded);
  } catch (...) {
    engine_.Progress.Compressing = 0;
    throw;
  }
  output.WriteBuffer(expanded);
  engine_.Progress.CompressionPercent = 100;
  engine_.Progress.Compressing = 0;
  engine_.Progress.CompressionText =
      "Compression had saved " + std::to_string(SavedPercent(consumed, expanded.size())) + "%";
  engine_.FireProgress();
}

}  // namespace tesser

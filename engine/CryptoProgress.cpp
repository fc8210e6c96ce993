#include <algorithm>
#include <limits>

#include "engine/CryptoCom.h"

namespace tesser {
namespace {

// The cipher reports once before its data pass and once after every block of the recipient key's size
// (2048 bytes for every key made here).
constexpr std::int64_t kCipherStep = 2048;

}  // namespace

void TTesserCrypto::BeginOperation() {
  ErrorCode = EngineError::None;
  if (!Title.empty()) Progress.Title = Title;
  Progress.State = 1;
}

void TTesserCrypto::FireProgress() {
  if (ShowProgress && OnProgress) OnProgress(*this);
}

void TTesserCrypto::RequestProgressClose() {
  Progress.CloseRequest = 1;
  FireProgress();
}

void TTesserCrypto::CompressProgress(int percent) {
  Progress.CompressionPercent = percent;
  FireProgress();
}

void TTesserCrypto::BeforeExponentiate() {
  Progress.EncryptionPercent = Progress.EncryptionPercent >= 40 ? 50 : Progress.EncryptionPercent + 10;
  FireProgress();
}

void TTesserCrypto::AfterExponentiate() { BeforeExponentiate(); }

void TTesserCrypto::CipherProgress() {
  if (!ShowProgress) return;
  const std::int64_t done = std::min<std::int64_t>(std::int64_t{CipherDone} + kCipherStep,
                                                   std::numeric_limits<std::int32_t>::max());
  CipherDone = static_cast<std::int32_t>(done);
  // The last report comes after the whole stream and one step more: 100 at most.
  const std::int64_t percent = CipherTotal > 0 ? done * 100 / CipherTotal / 2 + 50 : 100;
  Progress.EncryptionPercent = static_cast<std::int32_t>(std::min<std::int64_t>(percent, 100));
  FireProgress();
}

}  // namespace tesser

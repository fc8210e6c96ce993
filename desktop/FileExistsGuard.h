#pragma once
// Sets the engine's question for files that already exist while it lives, and puts the previous one
// back when it goes: a dialog that answers the question never stays in the engine after it closed.
#include <utility>

#include "engine/CryptoCom.h"

namespace tesser {

class TFileExistsGuard {
 public:
  TFileExistsGuard(TTesserCrypto& engine, TTesserCrypto::TNotifyFileExists question)
      : engine_(engine), previous_(std::exchange(engine.OnFileExists, std::move(question))) {}
  ~TFileExistsGuard() { engine_.OnFileExists = std::move(previous_); }
  TFileExistsGuard(const TFileExistsGuard&) = delete;
  TFileExistsGuard& operator=(const TFileExistsGuard&) = delete;

 private:
  TTesserCrypto& engine_;
  TTesserCrypto::TNotifyFileExists previous_;
};

}  // namespace tesser

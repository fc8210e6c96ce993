#pragma once
// TProgressUpdate: what the engine is doing, read by the hosts' progress handlers (and the proxy's pulse)
// to drive a progress window.
#include <cstdint>
#include <string>

namespace tesser {

struct TProgressUpdate {
  static constexpr char InitialTitle[] = "TesserMail Cryptography";

  std::uint8_t State = 0;         // 1 while an operation runs; the host resets it
  std::uint8_t CloseRequest = 0;  // set by the host when its progress window is to close
  std::uint8_t Compressing = 0;
  std::string CompressionText;
  std::int32_t CompressionPercent = 0;
  std::uint8_t Encrypting = 0;
  std::string EncryptionText;
  std::int32_t EncryptionPercent = 0;
  std::string Title = InitialTitle;
};

}  // namespace tesser

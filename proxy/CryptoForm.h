#pragma once
// The cryptography window (compression and encryption progress) as a headless model; UpdateCryptoForm
// (mail/CryptoFormUpdate.h) fills it from an engine's progress record. Nothing here fails or throws.
#include <memory>
#include <string_view>

#include "engine/ProgressUpdate.h"
#include "mail/CryptoFormUpdate.h"
#include "proxy/FormControls.h"
#include "proxy/ProgressViews.h"

namespace tesser {

class TCryptoForm : public ICryptoProgressView {
 public:
  static constexpr int kClientWidth = 280;
  static constexpr int kClientHeight = 80;

  TCryptoForm();

  void SetCaption(std::string_view caption) override;
  void SetCompression(bool working, std::string_view text, int percent) override;
  void SetEncryption(bool working, std::string_view text, int percent) override;
  void Show() override;

  TFormFrame Form;

  TFormPanel CompPanel;  // top half
  TFormGauge CompGauge;
  TFormLabel CompLabel;
  TFormStateButton CompressOK;  // working; the three share one place
  TFormStateButton CompressFail;
  TFormStateButton CompressDone;

  TFormPanel CryptoPanel;  // bottom half
  TFormGauge EncGuage;
  TFormLabel EncLabel;
  TFormStateButton EncryptOK;
  TFormStateButton EncryptFail;
  TFormStateButton EncryptDone;
};

}  // namespace tesser

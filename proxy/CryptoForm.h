#pragma once
// The cryptography window (compression and encryption progress) as a headless model, and the one update
// routine that every program showing it runs from its engine's progress record. Nothing here fails or
// throws beyond what the factory it is given throws.
#include <memory>
#include <string_view>

#include "engine/ProgressUpdate.h"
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

// One update of a program's cryptography window, done only while show is set and the record's state is
// busy (1). A close request releases the window and clears state and request; otherwise the window is made
// through views when missing (none without views), filled from the record and shown.
void UpdateCryptoForm(TProgressUpdate& progress, bool show, std::unique_ptr<ICryptoProgressView>& form,
                      IProgressViewFactory* views);

}  // namespace tesser

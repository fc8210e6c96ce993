/*
 * Builds a headless progress window of two stacked panels, compression above and encryption below,
 * and keeps their pictures, captions and gauges up to date. The constructor gives both halves the
 * same inner layout in their resting state. After that each setter replaces the picture, text and
 * percentage of one half only, so the two may be called in any order.
 */
#include "proxy/CryptoForm.h"

#include <string>

namespace tesser {
namespace {

// Half of the client height of 80, so 40 for each panel; the gauge below ends at 21 + 14 = 35 and
// stays inside.
constexpr int kPanelHeight = TCryptoForm::kClientHeight / 2;
// Inside a panel: the state pictures on the left, label above gauge on the right.
constexpr TFormBounds kButton{6, 7, 25, 25};
constexpr TFormBounds kLabel{38, 4, 236, 14};
constexpr TFormBounds kGauge{38, 21, 236, 14};

// The two pictures share one place, so exactly one may be visible; both flags are set from the
// same value.
void ShowState(bool working, TFormStateButton& ok, TFormStateButton& done) {
  ok.Visible = working;
  done.Visible = !working;
}

}  // namespace

TCryptoForm::TCryptoForm() {
  Form.Name = "CryptoForm";
  Form.Caption = "TesserMail Cryptography";
  Form.ClientWidth = kClientWidth;
  Form.ClientHeight = kClientHeight;
  Form.BorderIcons = false;

  CompPanel = {"CompPanel", {0, 0, kClientWidth, kPanelHeight}};
  CompGauge.Name = "CompGauge";
  CompGauge.Bounds = kGauge;
  CompLabel = {"CompLabel", kLabel, "Compression / Decompression Function"};
  CompressOK = {"CompressOK", kButton, false};
  CompressFail = {"CompressFail", kButton, false};
  CompressDone = {"CompressDone", kButton, true};

  CryptoPanel = {"CryptoPanel", {0, kPanelHeight, kClientWidth, kPanelHeight}};
  EncGuage.Name = "EncGuage";
  EncGuage.Bounds = kGauge;
  EncLabel = {"EncLabel", kLabel, "Encryption / Decryption Function "};
  EncryptOK = {"EncryptOK", kButton, false};
  EncryptFail = {"EncryptFail", kButton, false};
  EncryptDone = {"EncryptDone", kButton, true};
}

void TCryptoForm::SetCaption(std::string_view caption) { Form.Caption = std::string(caption); }

void TCryptoForm::SetCompression(bool working, std::string_view text, int percent) {
  ShowState(working, CompressOK, CompressDone);
  CompLabel.Caption = std::string(text);
  CompGauge.SetProgress(percent);
}

void TCryptoForm::SetEncryption(bool working, std::string_view text, int percent) {
  ShowState(working, EncryptOK, EncryptDone);
  EncLabel.Caption = std::string(text);
  EncGuage.SetProgress(percent);
}

void TCryptoForm::Show() { Form.Visible = true; }

}  // namespace tesser

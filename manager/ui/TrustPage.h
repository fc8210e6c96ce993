#pragma once
// The manager's trust page: the senders of the private (TRUST.INI) or the shared (SHRTRUST.INI) trust
// file, the receivers of one sender, and the two tokens of a sender and receiver, read through the
// engine's trust operations. The token edits and "&Update" exist, but nothing is written back. The
// private file is shown only with level bit 0x04, the shared one with bit 0x08. Main thread only.
#include <QWidget>

#include "engine/CryptoMGR.h"
#include "engine/SessionRecord.h"

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tesser {

class TTrustPage : public QWidget {
 public:
  enum TTrustFile { kPrivateTrust = 0, kSharedTrust = 1 };

  // The engine and the window's session record outlive the page.
  TTrustPage(TTesserMGR& engine, TSessionRecord& session, QWidget* parent = nullptr);

  // Show the senders of a file; false (nothing changed) when the logon is cancelled or the level lacks
  // the file's bit.
  bool MyTrustClick();
  bool PublicTrustClick();
  void SenderAuthListClick();
  void RecipAuthListClick();
  void AuthOutTokenChange();
  void AuthResetClick();
  void AuthUpdateClick();

  TTrustFile Shown() const { return shown_; }

  QListWidget* SenderAuthList;
  QPushButton* MyTrust;
  QPushButton* PublicTrust;
  QListWidget* RecipAuthList;
  QGroupBox* AuthOutGoing;
  QLineEdit* AuthOutToken;
  QGroupBox* AuthInComing;
  QLineEdit* AuthInToken;
  QPushButton* AuthUpdate;
  QPushButton* AuthReset;

 private:
  bool ShowFile(TTrustFile file);
  void ClearTokens();
  void SetEditing(bool on);
  std::string Token(const std::string& section, const std::string& key);

  TTesserMGR& engine_;
  TSessionRecord& session_;
  TTrustFile shown_ = kPrivateTrust;
};

}  // namespace tesser

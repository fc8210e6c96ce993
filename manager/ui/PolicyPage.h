#pragma once
// The manager's policy page: the list of named mail policies, and the editor of the one held, its
// nineteen fields on the page's controls (ReceiveFailReject and ReceiveFailRejectTo are kept as loaded,
// WarningHTML is made from the warning memo). Every handler opens the session first and acts only for a
// level with bit 0x40. A policy the users file refuses is shown as the engine's error and nothing is
// stored. Main thread only.
#include <QWidget>

#include "engine/CryptoMGR.h"
#include "engine/SessionRecord.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace tesser {

inline constexpr char kAddPolicyTitle[] = "Add New Policy";
inline constexpr char kAddPolicyPrompt[] = "Enter the Policy Name";

class TPolicyPage : public QWidget {
 public:
  // The engine and the window's session record outlive the page.
  TPolicyPage(TTesserMGR& engine, TSessionRecord& session, QWidget* parent = nullptr);

  // Fills the list and shows its first policy; false (nothing changed) when the logon is cancelled or
  // the level lacks bit 0x40: the window then does not show the page.
  bool ViewPoliciesClick();
  void PolicyBoxClick();
  void SetPolicyData();
  void UpdatePolicyClick();
  void CancelPolicyClick();
  void AddPolicyClick();

  const TPolicy& Held() const { return held_; }

  QListWidget* PolicyBox;
  QPushButton* AddPolicy;
  QLineEdit* PolicyName;
  QPushButton* UpdatePolicy;
  QPushButton* CancelPolicy;
  QButtonGroup* NewRecipAction;
  QLineEdit* ForwardNew;
  QButtonGroup* InMessageRules;
  QComboBox* DecryptFailReject;
  QLineEdit* DecryptFailRejectTo;
  QButtonGroup* EncRules;
  QButtonGroup* SendRules;
  QComboBox* SendReject;
  QLineEdit* SendRejectTo;
  QButtonGroup* WhichKey;
  QLineEdit* DefinedKey;
  QButtonGroup* WhenKey;
  QButtonGroup* OutReceipts;
  QButtonGroup* InReceipts;
  QCheckBox* IncludeWarning;
  QPlainTextEdit* WarningText;
  QComboBox* ScanInbound;
  QComboBox* ScanOutbound;

 private:
  bool Open();
  bool MayEdit() const;
  // NewRecipActionEnter: an edit enables "&Update" and "&Cancel".
  void Edited();
  void SetEditing(bool on);
  void CopyControls();
  void BuildEditor(QWidget& editor);

  TTesserMGR& engine_;
  TSessionRecord& session_;
  TPolicy held_;
  bool loading_ = false;
};

}  // namespace tesser

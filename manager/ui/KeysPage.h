#pragma once
// The manager's keys page (KeysPage): the user's own keys, personal or shared, as a tree of group,
// owner and display name, and the selected key's details. New personal and shared keys, rename,
// regroup, aliases and policy of the selected key, its export, and the certificate request, which the
// page asks for through one call that the request form answers. Every handler first opens the session
// and does nothing more when the logon is cancelled; refusals of the engine are shown through its
// person. Main thread only.
#include <QWidget>
#include <functional>
#include <memory>

#include "engine/CryptoMGR.h"
#include "engine/SessionRecord.h"
#include "manager/KeyTree.h"
#include "manager/ui/KeyFileDialogs.h"

class QAction;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tesser {

class TAliasEditor;

inline constexpr char kPersonalPrivateKeys[] = "Personal Private Keys";
inline constexpr char kSharedPrivateKeys[] = "Shared Private Keys";
inline constexpr char kRenameNeedsCertificate[] =
    "A new certificate will be required for this key after the name is changed.\r\nTesserMail will "
    "automatically issue a certicate request.";
inline constexpr char kAliasesNeedCertificate[] =
    "A new certificate will be required for this key after the email alias list is changed.\r\nTesserMail "
    "will automatically issue a certificate request.";

class TKeysPage : public QWidget {
 public:
  using TRequestCertificate = std::function<void(TKeyRecord& own_key)>;

  // dialogs: nullptr gives the Qt file dialogs. The engine and the session record outlive the page.
  TKeysPage(TTesserMGR& engine, TSessionRecord& session, IKeyFileDialogs* dialogs = nullptr,
            QWidget* parent = nullptr);
  ~TKeysPage() override;

  void SetRequestCertificate(TRequestCertificate request) { request_ = std::move(request); }
  // The clock that says whether a key has expired.
  void SetClock(std::function<TDateTime()> clock) { clock_ = std::move(clock); }
  // The menu item "&Export Public Key", enabled with a selected key.
  void SetExportAction(QAction* action) { export_action_ = action; }

  // MyPrivateKeysClick (shared false) and SharedPrivateKeysClick. False when the logon was cancelled.
  bool ShowKeys(bool shared);
  bool SharedShown() const { return shared_; }
  // Clearkeys: the tree, the details and the held record emptied.
  void Clearkeys();
  void KeyListSelected(QTreeWidgetItem* node);
  void NewPrivateKeyClick(bool shared);
  void PKNameClick();
  void ChgGroupClick();
  void PKEmailClick();
  void ChangePolicyClick();
  void SelectPolicyChange();
  // The chooser lost the focus without a choice: it goes, and the policy shown stays.
  void SelectPolicyExit();
  void ReqCertClick();
  void ExportPublicKeyClick();

  TKeyRecord& OwnKey() { return own_key_; }
  const TKeyTree& Tree() const { return tree_; }
  TAliasEditor& AliasEditor() { return *alias_editor_; }

  QLabel* PrivateKeysBanner;
  QTreeWidget* EntityList;
  QLabel* KeyBanner;  // "Information for Key " + the node
  QPushButton* PKGroup;
  QPushButton* PKName;
  QPushButton* PKEmail;
  QLabel* PKKeyRef;
  QLabel* PKVersion;
  QLabel* PKExpires;
  QLabel* PKCertNO;
  QLabel* PKCertAuth;
  QLabel* PKCertType;
  QLabel* PKPolicy;
  QComboBox* SelectPolicy;
  QPlainTextEdit* PrivateNotes;
  QPushButton* NewPrivateKey;
  QPushButton* NewSharedKey;
  QPushButton* ReqCert;
  QPushButton* SendTF;
  QPushButton* ChangeName;
  QPushButton* ChangeMail;
  QPushButton* ChangePolicy;
  QPushButton* ChgGroup;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Open();
  void Message(const std::string& text);
  void ShowDetails(const QString& node_text);
  void ClearDetails(const QString& node_text);
  // Stores the held record; false (told) when the engine refused.
  bool Store();
  // The node of the held key deleted, the list loaded again and the key selected as stored.
  void ReloadHeld();
  std::uint8_t Level() const { return static_cast<std::uint8_t>(engine_.UserLevel & 0xFF); }

  TTesserMGR& engine_;
  TSessionRecord& session_;
  TKeyFileDialogsChoice dialogs_;
  std::unique_ptr<TAliasEditor> alias_editor_;
  TRequestCertificate request_;
  std::function<TDateTime()> clock_;
  QAction* export_action_ = nullptr;
  TKeyTree tree_;
  TKeyRecord own_key_;
  bool shared_ = false;
  QString selected_text_;
};

}  // namespace tesser

#pragma once
// The manager's recipients page (RecipPage): recipients' public keys, personal or shared, as a tree of
// group, owner and display name, with three inner pages: the key's details and options (QORKey), a
// routing control (CTLKey), and nothing selected (KeyBlank). Recipient options, delete, export and
// import of key files, and routing controls made, edited and saved. Every handler first opens the
// session and does nothing more when the logon is cancelled. Main thread only.
#include <QWidget>
#include <functional>
#include <memory>

#include "engine/CryptoMGR.h"
#include "engine/SessionRecord.h"
#include "manager/KeyTree.h"
#include "manager/ui/KeyFileDialogs.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tesser {

class TAliasEditor;

inline constexpr char kPersonalRecipients[] = "Personal Recipients";
inline constexpr char kSharedRecipients[] = "Shared Recipients";
inline constexpr char kKeyVerified[] = "This key has been verified.";
inline constexpr char kKeyNotVerified[] = "This key has not been verified.";

std::string DeleteKeyQuestion(const std::string& name);

class TRecipPage : public QWidget {
 public:
  // dialogs: nullptr gives the Qt file dialogs. The engine and the session record outlive the page.
  TRecipPage(TTesserMGR& engine, TSessionRecord& session, IKeyFileDialogs* dialogs = nullptr,
             QWidget* parent = nullptr);
  ~TRecipPage() override;

  void SetClock(std::function<TDateTime()> clock) { clock_ = std::move(clock); }
  // "&Export Recipient Key", enabled with a selected key; "Add Routing Control", enabled by the personal
  // list.
  void SetExportAction(QAction* action) { export_action_ = action; }
  void SetRoutingAction(QAction* action) { routing_action_ = action; }

  // PrivateRecipsClick (shared false) and ShareRecipsClick. False when the logon was cancelled.
  bool ShowRecipients(bool shared);
  bool SharedShown() const { return shared_; }
  void ClearRecipients();
  void RecipListSelected(QTreeWidgetItem* node);
  void ChangeClick();
  void UpdateBtnClick();
  void AbortBtnClick();
  void DeleteRecipClick();
  void ExportRecipientKeyClick();
  void LoadRecipientFileClick();
  void AddRoutingControlClick();
  void UndoCTLClick();
  void SaveCTLClick();
  void RCAliasesClick();

  TKeyRecord& RecipientKey() { return recipient_; }
  const TKeyTree& Tree() const { return tree_; }
  TAliasEditor& AliasEditor() { return *alias_editor_; }

  QLabel* ListBanner;
  QTreeWidget* reciplist;
  QStackedWidget* Inner;
  QWidget* QORKey;
  QWidget* CTLKey;
  QWidget* KeyBlank;
  QLabel* Label1;
  QLabel* RName;
  QLabel* RAliases;
  QLabel* RKeyRef;
  QLabel* RVersion;
  QLabel* RExpires;
  QLabel* RCertNo;
  QLabel* RCertAuth;
  QLabel* RCertType;
  QCheckBox* REncrypt;
  QCheckBox* RShowSubject;
  QCheckBox* RMultiRecip;
  QCheckBox* RDSASign;
  QCheckBox* RVerified;
  QPushButton* Change;
  QPushButton* UpdateBtn;
  QPushButton* AbortBtn;
  QPushButton* DeleteRecip;
  QPlainTextEdit* Notes;
  QLineEdit* RCTL_Name;
  QLineEdit* RCTL_Aliases;
  QPushButton* RCAliases;
  QLineEdit* RCTL_ID;
  QCheckBox* RInBlock;
  QCheckBox* RInFilter;
  QLineEdit* RInCopyTo;
  QLineEdit* RInRouteTo;
  QCheckBox* ROutBlock;
  QCheckBox* ROutFilter;
  QLineEdit* ROutCopyTo;
  QLineEdit* ROutRouteTo;
  QPushButton* SaveCTL;
  QPushButton* UndoCTL;
  QPushButton* DeleteCTL;

 private:
  bool Open();
  void Message(const std::string& text);
  void SetOptions(bool enabled);
  void ShowOptions();
  void ShowNotes(bool verified);
  void ClearDetails(const QString& node_text);
  void Select(const std::string& key_id);
  // The key from the table shown: a routing control as stored, any other through the engine's checks.
  bool ReadRecipient(const std::string& key_id, TKeyRecord& record);

  TTesserMGR& engine_;
  TSessionRecord& session_;
  TKeyFileDialogsChoice dialogs_;
  std::unique_ptr<TAliasEditor> alias_editor_;
  std::function<TDateTime()> clock_;
  QAction* export_action_ = nullptr;
  QAction* routing_action_ = nullptr;
  TKeyTree tree_;
  TKeyRecord recipient_;
  bool shared_ = false;
  bool new_control_ = false;
};

}  // namespace tesser

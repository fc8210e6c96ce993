#pragma once
// The manager's mail-software page: the accounts stored as "UNINSTALL" + n in one WS.INI, each ticked
// while it is re-routed through the proxy, the servers of the one shown before and after re-routing,
// and the commands that put it under the proxy's protection (START), give it its own servers back (STOP
// and "Force Reset"), and find the mail programs of this machine again ("Update Email Software"). A
// protection the store refuses is shown through the person and leaves the account unprotected. Main
// thread only.
#include <QWidget>
#include <string>

#include "engine/EngineUi.h"
#include "manager/MailClientRecord.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tesser {

class TCheckListBox;

inline constexpr char kRestartComputer[] =
    "You may need to restart your Computer for the changes to take effect.";
inline constexpr char kRestartEmailPrograms[] =
    "You may need to restart the Email Programs for the changes to take effect.";

class TEmailSoftware : public QWidget {
 public:
  // settings_file: the WS.INI whose folder holds the account records and the aliases; ui: the person
  // who sees messages and is asked for mailbox passwords during detection.
  TEmailSoftware(std::string settings_file, IEngineUi& ui, QWidget* parent = nullptr);

  // The page's handlers.
  void EmailSoftClick();
  void SoftwareListClick();
  void STARTTesserClick();
  void STOPTesserClick();
  void AddEmailClick();

  // The account shown.
  const TMailClientRecord& Record() const { return record_; }

  TCheckListBox* softwarelist;
  QLabel* Progress;
  QLineEdit* ProductName;
  QLineEdit* AccountName;
  QLabel* SoftType;
  QLineEdit* OrgSMTP;
  QLineEdit* OrgPOP3;
  QLineEdit* OrgIMAP;
  QLineEdit* NewSMTP;
  QLineEdit* NewPOP3;
  QLineEdit* NewIMAP;
  QPushButton* STARTTesser;
  QPushButton* STOPTesser;
  QPushButton* ForceReset;
  QPushButton* AddEmail;

 private:
  std::string Folder() const;
  void ShowButtons();
  void HideButtons();
  void ShowError(const std::exception& error);

  std::string settings_file_;
  IEngineUi& ui_;
  TMailClientRecord record_;
};

}  // namespace tesser

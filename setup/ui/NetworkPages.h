#pragma once
// The widgets of the network and gateway installations' pages inside the wizard's form: built into the
// form's page boxes, bound to TSetupModel::Net (and the DNS fields) as the form binds its own. Main
// thread only.
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace tesser {

class TCheckListBox;
class TSetupForm;
struct TSetupModel;

class TNetworkPages {
 public:
  // Fills the form's pages 21, 27, 31, 22, 23, 24, 20, 32 to 36 and 26 and connects their buttons.
  explicit TNetworkPages(TSetupForm& form);

  // Takes what the person typed into the model.
  void Pull(TSetupModel& model) const;
  // Shows the model.
  void Refresh(const TSetupModel& model);

  QPushButton* OpenNetGuide;
  QLineEdit* RegName;
  QLineEdit* ServerName;
  QLineEdit* RegAddress;
  QPushButton* StndNet;
  QPushButton* InsGate;
  std::array<QCheckBox*, 3> Protocols;  // SMTP, POP3, IMAP
  std::array<QLineEdit*, 3> NetServer;
  std::array<QLineEdit*, 3> NetPort;
  std::array<QLineEdit*, 3> TesAddress;
  std::array<QLineEdit*, 3> TesPort;
  QTableWidget* TesserAccounts;
  QPushButton* BitBtn1;
  QCheckBox* gwFirewall;
  QListWidget* TES_IPList;
  QLineEdit* TestIP;
  QPushButton* ADDTesIP;
  QPushButton* TestTesserIP;
  QPushButton* RemoveTesserIP;
  QLineEdit* InternalIP;
  QLineEdit* InternalPort;
  QPushButton* TestInternal;
  QPushButton* RemoveInternal;
  QListWidget* SendIP;
  QLineEdit* AddSendIP;
  QPushButton* SendiPAdd;
  QPushButton* SendIPRemove;
  std::array<QRadioButton*, 3> RelayType;
  QLineEdit* RelayIP;
  QLineEdit* RelayPort;
  QLineEdit* DNS1;
  QLineEdit* DNS2;
  QPushButton* Button7;
  QPlainTextEdit* GateConfig;
  TCheckListBox* NetProgress;
  QLabel* NetTask;

 private:
  TSetupForm& form_;
};

}  // namespace tesser

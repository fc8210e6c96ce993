#pragma once
// TSetupForm: the wizard's main window. Its page control holds every page with hidden tabs; the buttons
// under it walk the controller's page list. The form only binds widgets: before each call into the
// controller it copies what the person typed into the model, afterwards it shows the model again. Main
// thread only.
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "setup/SetupController.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace tesser {

class TCheckListBox;
class TNetworkPages;

class TSetupForm : public QWidget {
 public:
  // The controller has run FormCreate.
  explicit TSetupForm(TSetupController& controller, QWidget* parent = nullptr);
  ~TSetupForm() override;

  TSetupController& Controller() { return controller_; }
  // Called when the set-up is to end (Exit Setup confirmed); closes the form unless set.
  std::function<void()> OnHalt;

  // Shows the model: the active page, the buttons and every control.
  void Refresh();
  QWidget* Page(TPage page) const;
  QGroupBox* PageBox(TPage page) const;

  QLabel* Header;
  QLabel* ReleaseLabel;
  QStackedWidget* PageControl;
  QPushButton* PrevBtn;
  QPushButton* NextBtn;
  QPushButton* ExitSetup;

  QLabel* InstallerTitle;
  QPlainTextEdit* License;
  QLineEdit* ProgGroupName;
  QLineEdit* SoftwareLocation;
  QLineEdit* DataLocation;
  QLineEdit* SharedDataLocation;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button6;
  TCheckListBox* DriveCheck;
  QLabel* Detect;
  TCheckListBox* SoftwareList;
  QRadioButton* Strong;
  QRadioButton* Extreme;
  QWidget* MouseScribble;
  QProgressBar* ProgressBar;
  QLabel* Percent;
  QLabel* ScribblePanel;
  QListWidget* EmailAddrs;
  QLineEdit* PrimeEmail;
  QPushButton* AddEmail;
  QPushButton* Button4;
  QPushButton* SetPrime;
  QLineEdit* UserName;
  QLineEdit* NewPass;
  QLineEdit* ConfirmPass;
  QLineEdit* SMTPPort;
  QLineEdit* POP3Port;
  QLineEdit* IMAPPort;
  QPlainTextEdit* InstallSet;
  QPushButton* OkMigrate;
  QPushButton* NewInstall;
  // Page 15: the installation's steps and its current task.
  TCheckListBox* Progress;
  QLabel* CurrentTask;
  // Page 16: "&Do it Now", "&No I will Do it Later"; page 19: "&Finished!".
  QPushButton* StartSTF;
  QPushButton* NoSTF;
  QPushButton* Button3;
  // The pages of the network and gateway installations.
  std::unique_ptr<TNetworkPages> Network;

  // Runs a controller call between taking the widgets' values and showing the model.
  void Run(const std::function<void()>& call);

 protected:
  // Closing the window is Exit Setup.
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildPages();
  QGroupBox* AddPage(TPage page, const char* caption);
  void Pull();

  TSetupController& controller_;
  std::map<TPage, QWidget*> pages_;
  std::map<TPage, QGroupBox*> boxes_;
  bool refreshing_ = false;
};

}  // namespace tesser

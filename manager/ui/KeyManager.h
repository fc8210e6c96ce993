#pragma once
// TKeyManager: the manager's main window. A stack of pages chosen by the tool buttons and the menu, a
// status bar with the logged-on user and his level, the window's geometry in WS.INI [TWGR], the standard
// and full views, logging off and on again, help, and the gating of every command by the access byte
// (GatingModel). With "UNI" or "DIS" it shows only the uninstall page and makes no engine.
//
// Construction runs the start: it ends the program (Ended() true, the reason already told) when WS.INI is
// missing, the logon is cancelled or the account is an automatic one. Main thread only.
#include <QMainWindow>
#include <QStringList>
#include <map>
#include <memory>
#include <string>

#include "engine/SessionRecord.h"
#include "engine/ui/QtTesserMGR.h"
#include "manager/GatingModel.h"

class QAction;
class QButtonGroup;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;
class QWidget;

namespace tesser {

class TKeyPages;
class TSystemPage;
class TUninstallPage;
class TEmailSoftware;
class TLocalPage;
class TPolicyPage;
class TToolsPage;
class TTrustPage;
class TUserPage;

inline constexpr char kManagerTitle[] = "TesserMail Manager";
inline constexpr char kMissingSettingsText[] =
    "The Workstation Settings file must be in the same directory\r\nas the TesserMail Manager program. "
    "Either "
    "locate the file or run\r\nTesserMail Set-up on this Machine";
inline constexpr char kAutomaticAccountText[] =
    "Access Denied: This is an automatic account and may not log on!";
inline constexpr char kHelpMissingText[] = "The help file is not installed: ";
inline constexpr char kProductSupportTitle[] = "TesserMail Product Support";
inline constexpr char kProductSupportText[] =
    "The product support file is not installed.\r\nHelp and news about TesserMail are on our web site:\r\n"
    "https://www.tessermail.invalid/";
inline constexpr char kLogOffCaption[] = "Log Off";
inline constexpr char kLogOnCaption[] = "Log On as New User";

class TKeyManager : public QMainWindow {
 public:
  // arguments: the program's arguments after its name. services: the person the engine asks (tests give
  // their own).
  explicit TKeyManager(const QStringList& arguments, TEngineServices services = {},
                       QWidget* parent = nullptr);
  ~TKeyManager() override;

  bool Ended() const { return ended_; }
  bool UninstallMode() const { return uninstall_mode_; }
  TQtTesserMGR* Engine() const { return engine_.get(); }
  const TGating& Gating() const { return gating_; }
  bool StandardView() const { return standard_view_; }
  const std::string& MessageFolder() const { return message_folder_; }

  // The frame's handlers.
  void EnforceSecurity();
  void DisableAll();
  void ClickButton(QToolButton* button);
  void TWOnOpenSession();
  void TWOnCloseSession();
  void Logoff1Click();
  void ApplyView(bool standard_view);
  void ContentsClick();
  void ProductSupportClick();

  // Widgets, named as the window names them.
  QStackedWidget* Pages = nullptr;
  std::map<std::string, QWidget*> PageByName;
  QWidget* Header = nullptr;
  QButtonGroup* UninstallType = nullptr;
  QLabel* StatusPanels[4] = {};
  QAction* Logoff1 = nullptr;
  int Logoff1Tag = 0;
  QToolButton* SelectedButton = nullptr;
  TUserPage* UserPage = nullptr;  // none in the uninstall modes
  // The settings pages; none in the uninstall modes.
  TPolicyPage* PolicyPage = nullptr;
  TTrustPage* TrustPage = nullptr;
  TLocalPage* LocalPage = nullptr;
  TEmailSoftware* EmailSoftware = nullptr;
  TToolsPage* ToolsPage = nullptr;
  TSystemPage* SystemPage = nullptr;  // none in the uninstall modes
  TUninstallPage* UninstallPage = nullptr;  // only in the uninstall modes
  TKeyPages* KeyPages = nullptr;  // none in the uninstall modes
  QAction* Action(TMgrCommand command) const;
  QMenu* Menu(TMgrCommand command) const;
  QToolButton* Button(TMgrCommand command) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildPages();
  void BuildHeader();
  void BuildMenus();
  void BuildStatusBar();
  void Start(TEngineServices services);
  void EndAtOnce();
  void ApplyGating();
  void ShowPage(const char* name, TMgrCommand button);
  void Message(const char* text);

  std::unique_ptr<TQtTesserMGR> engine_;
  TSessionRecord session_;
  TGating gating_;
  bool logged_on_ = false;
  bool standard_view_ = true;
  bool uninstall_mode_ = false;
  bool ended_ = false;
  bool view_applied_ = false;
  std::string message_folder_;
  std::map<TMgrCommand, QAction*> actions_;
  std::map<TMgrCommand, QMenu*> menus_;
  std::map<TMgrCommand, QToolButton*> buttons_;
  std::map<TMgrCommand, QWidget*> page_controls_;
};

}  // namespace tesser

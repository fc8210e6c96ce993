#pragma once
// TServerForm: the proxy's hidden main window. It starts the root server and owns the tray icon with
// its menu: start the manager, the desktop program or the viewer, change the user settings, view the
// error log, log the service session on or off. Main thread only; the handlers report what fails in a
// message box or not at all (a program that does not start), never by throwing.
#include <QMenu>
#include <QWidget>

#include "proxy/ui/TrayIcon.h"
#include "proxy/ui/UserSets.h"

class QAction;

namespace tesser {

class TRootServer;

class TServerForm : public QWidget {
 public:
  // The server form and the settings dialog; the root server starts with FormCreate.
  explicit TServerForm(TRootServer& root);
  ~TServerForm() override;

  // Starts the root server (False when WS.INI does not exist) and shows the icon.
  bool FormCreate();

  void TesserMailManager1Click();
  void DesktopUtilities1Click();
  void SendMessage1Click();
  void ChangeUserSettings1Click();
  void ViewErrorLog1Click();
  void LogOn1Click();
  void LogOff1Click();
  // Before the menu shows: "Log Off" while the service session is logged on, else "Log On".
  void logoffPopup();

  TTrayIcon TrayIcon1;
  QMenu logoff;
  QAction* TesserMailManager1;
  QAction* DesktopUtilities1;
  QAction* SendMessage1;
  QAction* N1;
  QAction* ChangeUserSettings1;
  QAction* ViewErrorLog1;
  QAction* LogOn1;
  QAction* LogOff1;
  TUserSets* UserSets;

 private:
  void StartProgram(const char* name);

  TRootServer& root_;
};

}  // namespace tesser

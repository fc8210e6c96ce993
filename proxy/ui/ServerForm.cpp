/*
 * Turns the tray icon's menu and double click into calls on the root server, starts of the suite's
 * programs and edits of the settings. The constructor only builds and wires the menu, the icon and
 * the dialog; FormCreate has to follow to start the server and show the icon. The logon state is
 * not kept here but asked of the root server each time the menu opens. The settings handler is the
 * longest path: log on, load, show the dialog, and store only what the person accepted.
 */
#include "proxy/ui/ServerForm.h"

#include <QAction>
#include <QMessageBox>
#include <QStringList>
#include <exception>
#include <filesystem>

#include "engine/ui/WindowPlacement.h"
#include "platform/CommandRunner.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "proxy/SuiteSettings.h"
#include "proxy/server/RootServer.h"
#include "proxy/server/RouterLog.h"

namespace tesser {

// The icon is both a member and a Qt child of this form. Members are destroyed before the QWidget
// base deletes its children, and a dying QObject leaves its parent's list, so it is not deleted
// twice. The settings dialog is a child on the heap, and the base deletes it.
TServerForm::TServerForm(TRootServer& root) : TrayIcon1(this), root_(root) {
  setObjectName(QStringLiteral("ServerForm"));
  setWindowTitle(QStringLiteral("tesser.exe"));
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  resize(0, 0);

  logoff.setObjectName(QStringLiteral("logoff"));
  TesserMailManager1 =
      logoff.addAction(QStringLiteral("TesserMail Manager"), [this] { TesserMailManager1Click(); });
  DesktopUtilities1 =
      logoff.addAction(QStringLiteral("Desktop Utilities"), [this] { DesktopUtilities1Click(); });
  SendMessage1 = logoff.addAction(QStringLiteral("Send Message"), [this] { SendMessage1Click(); });
  N1 = logoff.addSeparator();
  ChangeUserSettings1 =
      logoff.addAction(QStringLiteral("Change User Settings"), [this] { ChangeUserSettings1Click(); });
  ViewErrorLog1 = logoff.addAction(QStringLiteral("View Error Log"), [this] { ViewErrorLog1Click(); });
  LogOn1 = logoff.addAction(QStringLiteral("Log On"), [this] { LogOn1Click(); });
  LogOff1 = logoff.addAction(QStringLiteral("Log Off"), [this] { LogOff1Click(); });
  // aboutToShow comes before the menu is on the screen, so the person sees the right logon item
  // from the start.
  QObject::connect(&logoff, &QMenu::aboutToShow, this, [this] { logoffPopup(); });

  TrayIcon1.SetToolTip(QStringLiteral("TesserMail"));
  TrayIcon1.SetPopupMenu(&logoff);
  TrayIcon1.OnDblClick = [this] { TesserMailManager1Click(); };

  UserSets = new TUserSets(this);
  // A child widget would sit inside this form: the dialog is a window of its own.
  UserSets->setWindowFlags(Qt::Dialog);
}

// The icon goes while the menu it points to still exists; the members are destroyed only after
// this body.
TServerForm::~TServerForm() { TrayIcon1.SetActive(false); }

bool TServerForm::FormCreate() {
  // On false the icon stays hidden, so the tray never offers a menu for a server that did not
  // start.
  if (!root_.StartRootServer()) return false;
  TrayIcon1.SetActive(true);
  // A listener that could not start is told where the person looks, not only in the error log.
  QStringList failures;
  // The failures are gathered into one balloon, a line for each, and shown after SetActive because
  // the balloon comes from the visible icon.
  for (const auto& failure : root_.ListenerFailures())
    failures << QString::fromStdString(ListenerFailureText(failure));
  if (!failures.isEmpty()) TrayIcon1.ShowMessage(QStringLiteral("TesserMail"), failures.join(QChar('\n')));
  return true;
}

void TServerForm::StartProgram(const char* name) {
  // The suite's programs sit beside its WS.INI.
  const std::filesystem::path folder = std::filesystem::path(SettingsFilePath()).parent_path();
  // With the settings file at /opt/suite/WS.INI, "TesserMGR" becomes /opt/suite/TesserMGR; the
  // current directory plays no part as long as the settings path is absolute.
  DefaultCommandRunner().Start({(folder / name).string()});
}

void TServerForm::TesserMailManager1Click() { StartProgram("TesserMGR"); }

void TServerForm::DesktopUtilities1Click() { StartProgram("TesserDesktop"); }

void TServerForm::SendMessage1Click() { StartProgram("Postglass"); }

void TServerForm::logoffPopup() {
  // Asked once for both items, so exactly one of them is visible even if the state changes
  // meanwhile.
  const bool logged_on = root_.IsServiceLoggedOn();
  LogOff1->setVisible(logged_on);
  LogOn1->setVisible(!logged_on);
}

void TServerForm::LogOn1Click() { root_.TrayLogOn(); }

void TServerForm::LogOff1Click() { root_.TrayLogOff(); }

void TServerForm::ViewErrorLog1Click() {
  const std::string log = ErrorLogPath();
  std::error_code error;
  // The error_code form does not throw on a file system error: a log that is missing or cannot be
  // examined leads to the message below.
  if (std::filesystem::is_regular_file(log, error)) {
    DefaultCommandRunner().Open(log);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("TesserMail"),
                  QStringLiteral("No Errors have been logged by TesserMail"), QMessageBox::Ok);
  box.exec();
}

void TServerForm::ChangeUserSettings1Click() {
  // The options belong to a user, so there must be a session first. A logon that does not succeed
  // ends the handler without a message.
  if (!root_.TrayLogOn()) return;
  TTesserCrypto& engine = root_.Engine();
  // A copy, because exec below runs a nested event loop in which the session can change: the
  // options are saved for the user they were loaded for.
  const std::string user = engine.User;
  try {
    IniFile settings(SettingsFilePath());
    TUserSetsValues values;
    values.Options = engine.LoadUserOptions(user);
    values.PassShare = settings.ReadBool("WORKSTATION", "SHARE", false);
    values.StartLogon = TSuiteSettings(settings).LogOnAtStart();
    values.AutoLogoff = settings.ReadInteger("DESKTOP", "TIMEOUT", 0);
    UserSets->SetValues(values);
    UserSets->adjustSize();
    CentreOnScreen(*UserSets);
    // Cancel, Escape and closing the window leave here, before anything is written.
    if (UserSets->exec() != QDialog::Accepted) return;
    values = UserSets->Values();
    engine.SaveUserOptions(user, values.Options);
    settings.WriteBool("WORKSTATION", "SHARE", values.PassShare);
    TSuiteSettings(settings).SetLogOnAtStart(values.StartLogon);
    settings.WriteInteger("DESKTOP", "TIMEOUT", values.AutoLogoff);
    // The running server is told last, so an exception from one of the writes above leaves its
    // present timeout in force.
    root_.SetAutoLogoffTimeout(values.AutoLogoff);
  } catch (const std::exception& e) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("TesserMail"), QString::fromUtf8(e.what()),
                    QMessageBox::Ok);
    box.exec();
  }
}

}  // namespace tesser

/*
 * Puts two of the manager's windows into a state worth showing and takes a picture of each with
 * one TShooter, whose shots are handed back together at the end. The drive form only needs its
 * list filled, while the test dialog must first be clicked and run against two scripted servers.
 */
#include "manager/ui/ManagerShots.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include "manager/tests/ScriptedSmtpServer.h"
#include "manager/ui/CheckLB.h"
#include "manager/ui/DrvForm.h"
#include "manager/ui/TestCons.h"

namespace tesser {

std::vector<TShot> RenderManagerShots(const std::string& folder) {
  TShooter shooter(folder);
  {
    TDrvForm form;
    form.DrvList->SetAllowGrayed(true);
    form.DrvList->addItem(QStringLiteral("C:\\ - [SYSTEM]"));
    form.DrvList->addItem(QStringLiteral("D:\\ - [DATA]"));
    form.DrvList->addItem(QStringLiteral("F:\\ ~ \\\\SERVER\\MAIL"));
    form.DrvList->SetState(0, csChecked);
    form.DrvList->SetState(1, csGrayed);
    shooter.Shoot(form, "drive_choice");
  }
  {
    // A run that passes, against a mail server and a POP3 listener of the picture's own on loopback.
    testing::ScriptedSmtpServer smtp("127.0.0.1", 0, "220 mail.example.test ESMTP ready\r\n");
    testing::ScriptedSmtpServer pop3("127.0.0.1", 0, "+OK POP3 mail.example.test ready\r\n");
    TConnectionTestSettings settings;
    // The servers were opened on port 0, so the system picked free ports; the picked numbers are
    // read back here.
    settings.SMTPPort = std::to_string(smtp.Port());
    settings.POP3Port = std::to_string(pop3.Port());
    settings.MapKeys = {"127.0.0.1:" + settings.SMTPPort, "127.0.0.1:" + settings.POP3Port};
    settings.Sender = "alice@example.test";
    TConnectionTestOptions options;
    options.Recipient = "postmaster@example.test";
    TTestInstall dialog(std::make_unique<TConnectionTester>(settings, options));
    dialog.show();
    dialog.StartTest->click();
    QElapsedTimer waited;
    waited.start();
    // Pumping events lets the dialog follow its run. After 30 seconds the picture is taken in
    // whatever state the run has reached.
    while (dialog.Running() && waited.elapsed() < 30000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    shooter.Shoot(dialog, "test_install");
  }
  return shooter.Take();
}

}  // namespace tesser

/*
 * Draws the proxy's windows into picture files in two ways. The menu, the settings dialog and both
 * progress windows are filled with sample values and shot one after another through one TShooter,
 * each in a block of its own so that it is gone before the next is built. The tray icon is painted
 * by another program, so there the code runs Qt's events in short turns while it waits, first for
 * a status area and then for the icon, and grabs the whole screen.
 */
#include "proxy/ui/ProxyShots.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include "platform/Exception.h"
#include "proxy/server/EventLoop.h"
#include "proxy/server/RootServer.h"
#include "proxy/ui/ProgressForms.h"
#include "proxy/ui/QtRootHost.h"
#include "proxy/ui/ServerForm.h"
#include "proxy/ui/TrayIcon.h"
#include "proxy/ui/UserSets.h"

namespace tesser {
namespace {

// Qt's events for a while, so that other programs (the status area) can answer.
void Settle(std::chrono::milliseconds time) {
  QElapsedTimer clock;
  clock.start();
  // The time is checked only between turns, so the wait can run a little over. processEvents
  // returns as soon as nothing is pending, and without the sleep the loop would keep a processor
  // busy.
  while (clock.elapsed() < time.count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

}  // namespace

std::vector<TShot> RenderProxyShots(const std::string& folder) {
  TShooter shooter(folder);
  {
    // The menu as the icon's right click shows it; the server is never started.
    TEventLoop loop;
    // The order matters: the root gets pointers into the host and the form keeps a reference to
    // the root, so each must outlive the one declared after it.
    TQtRootHost host(loop);
    TRootServer root(host.Host(), "tesser");
    TServerForm form(root);
    // popup returns at once with the menu open, where exec would block before the shot. It also
    // raises aboutToShow, so the form picks between "Log On" and "Log Off" first.
    form.logoff.popup(QPoint(0, 0));
    shooter.Shoot(form.logoff, "tray_menu");
  }
  {
    TUserSets sets;
    TUserSetsValues values;
    values.Options = {2, 48000, 0, 16000, false};
    values.AutoLogoff = 15;
    sets.SetValues(values);
    shooter.Shoot(sets, "user_settings");
  }
  {
    TQtCryptoForm crypto;
    crypto.SetCaption("TesserMail Cryptography");
    crypto.SetCompression(false, "Compression / Decompression Function", 100);
    crypto.SetEncryption(true, "Encryption / Decryption Function ", 45);
    shooter.Shoot(crypto, "crypto_form");
  }
  {
    TQtComsForm coms;
    coms.SetProgress("Size Unknown", -1);
    coms.SetElapsed("Time Ellapsed 00(min)07(sec)");
    shooter.Shoot(coms, "coms_form");
  }
  return shooter.Take();
}

TShot GrabTrayScreen(const std::string& folder, std::chrono::milliseconds wait) {
  TShooter shooter(folder);
  QElapsedTimer clock;
  clock.start();
  while (!TTrayIcon::StatusAreaAvailable()) {
    // With a wait of 250 the checks fall at about 0, 100, 200 and 300 ms, and the last one raises.
    if (clock.elapsed() > wait.count()) throw Exception("No status area came up to show the icon in");
    Settle(std::chrono::milliseconds(100));
  }
  TTrayIcon icon;
  icon.SetToolTip(QStringLiteral("TesserMail"));
  icon.SetActive(true);
  // The status area embeds the icon and paints it in its own time.
  Settle(std::chrono::milliseconds(1500));
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) throw Exception("No screen to grab");
  shooter.Save(screen->grabWindow(0), "tray");
  return shooter.Take().front();
}

}  // namespace tesser

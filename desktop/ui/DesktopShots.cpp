#include "desktop/ui/DesktopShots.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <filesystem>
#include <fstream>

#include "desktop/ui/AboutForm.h"
#include "desktop/ui/MSTreeView.h"
#include "desktop/ui/MsgForm.h"
#include "desktop/ui/PassForm.h"
#include "desktop/ui/ProgressForm.h"
#include "desktop/ui/TesserForm.h"
#include "engine/ui/QtTesserMGR.h"
#include "engine/ui/ShotsScratch.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/SharedBlock.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

// The installation's Administrator, without a password.
void AddAdministrator(const fs::path& root) {
  IniFile(root / "WS.INI").WriteString("WORKSTATION", "MSGFOLDER", (root / "msgs").string() + "/");
  IniFile(root / "Users.INI").WriteString("Policies", "Standard", "1");
  TQtTesserMGR engine(TMgrFlavour::Desktop);
  TUserRec user = engine.ReadUser(kAdministrator);
  user.Level = 255;
  if (!engine.WriteUser(user) || !engine.AddUser(user, ""))
    throw Exception("Cannot make the pictures' user: " + engine.LastError);
}

// A few files and a folder for the viewer.
std::vector<std::string> MakeFiles(const fs::path& root) {
  const fs::path files = root / "Documents";
  fs::create_directories(files / "Reports");
  for (const char* name :
       {"Reports/March.txt", "Reports/April.txt", "letter.txt", "budget 2026.csv", "photo.png"})
    std::ofstream(files / name) << "picture data";
  return {(files / "Reports").string(), (files / "letter.txt").string(), (files / "budget 2026.csv").string(),
          (files / "photo.png").string()};
}

}  // namespace

std::vector<TShot> RenderDesktopShots(const std::string& folder) {
  TShooter shooter(folder);
  const TShotsInstallation installation("tm-desktop-shots");
  AddAdministrator(installation.Path());
  const std::vector<std::string> files = MakeFiles(installation.Path());
  {
    TTesserForm window;
    window.show();
    shooter.Shoot(window, "desktop_collapsed");
    window.AddToViewer(files);
    window.FileView->expandAll();
    window.SetStatusPanel1("4 items");
    QCoreApplication::processEvents();
    shooter.Shoot(window, "desktop_expanded");
    window.close();
  }
  ::shm_unlink(SharedBlock::ObjectName(TTesserCrypto::SharedBlockName).c_str());
  {
    TMsgForm error(TMessageKind::Error, "Could not read file /home/user/Documents/letter.txt",
                   TMessageButtons::Ok);
    shooter.Shoot(error, "message_error");
  }
  {
    TMsgForm question(TMessageKind::Question,
                      "/home/user/Documents/encrypted1.twf already exists.  Overwrite ?",
                      TMessageButtons::OkCancel);
    shooter.Shoot(question, "message_question");
  }
  const TFormStrings forms = MakeFormStrings(kDesktopVersion);
  {
    TPassForm password;
    password.setWindowTitle(QString::fromStdString(forms.Password));
    password.PassLabel().setText(QStringLiteral("Please enter password to open file encrypted1.twf"));
    password.PassEdit().setText(QStringLiteral("secret"));
    shooter.Shoot(password, "password");
  }
  {
    TProgressForm progress;
    progress.setWindowTitle(QStringLiteral("TesserMail Cryptography"));
    progress.DialogLabel().setText(QStringLiteral("Encrypting budget 2026.csv"));
    progress.EncryptProgress().setValue(60);
    shooter.Shoot(progress, "progress");
  }
  {
    TAboutForm about(forms.About, forms.Main, kDesktopVersion);
    shooter.Shoot(about, "about");
  }
  return shooter.Take();
}

}  // namespace tesser

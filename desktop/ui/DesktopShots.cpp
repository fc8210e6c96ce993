#include "desktop/ui/DesktopShots.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "desktop/ui/AboutForm.h"
#include "desktop/ui/MSTreeView.h"
#include "desktop/ui/MsgForm.h"
#include "desktop/ui/PassForm.h"
#include "desktop/ui/ProgressForm.h"
#include "desktop/ui/TesserForm.h"
#include "engine/ui/QtTesserMGR.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/SharedBlock.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the lifetime of the guard; the old value comes back.
class EnvGuard {
 public:
  EnvGuard(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvGuard() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A folder that goes with its contents.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "tm-desktop-shots-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw Exception("Cannot make a folder for the desktop pictures");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// An installation with an Administrator without a password.
void MakeInstallation(const fs::path& root) {
  Registry registry;
  if (!registry.OpenKey(kCurrentVersionKey, true)) throw Exception("Cannot write the pictures' registry");
  registry.WriteString("exePath", root.string() + "/");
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
  ScratchFolder scratch;
  const EnvGuard registry("TESSERMAIL_REGISTRY", (scratch.Path() / "registry").string());
  const EnvGuard block("TESSERMAIL_SHM_PREFIX", "tmdeskshots-" + std::to_string(::getpid()) + "-");
  MakeInstallation(scratch.Path());
  const std::vector<std::string> files = MakeFiles(scratch.Path());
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

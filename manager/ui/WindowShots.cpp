/*
 * Makes pictures of the manager's windows from a small installation with three sample users.
 * MakeInstallation writes the settings and users first; the manager window is then opened on them
 * and shot in both views and on its users page. Three dialogs follow, built on their own with
 * sample input. The pictures gather in the shooter and are handed over at the end.
 */
#include "manager/ui/WindowShots.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "engine/ui/QtTesserMGR.h"
#include "manager/ui/KeyManager.h"
#include "engine/ui/ShotsScratch.h"
#include "manager/ui/UserDialogs.h"
#include "manager/ui/UserPage.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/SharedBlock.h"

namespace tesser {
namespace {

// An installation with an Administrator without a password and two more users.
void MakeInstallation(const std::filesystem::path& root) {
  IniFile(root / "WS.INI").WriteString("WORKSTATION", "MSGFOLDER", (root / "msgs").string() + "/");
  IniFile(root / "Users.INI").WriteString("Policies", "Standard", "1");
  TQtTesserMGR engine;
  const struct {
    const char* name;
    std::int32_t level;
  } users[] = {{kAdministrator, 255}, {"Alice", 0x5F}, {"Bob", 0x13}};
  // The levels make the users differ: 0x5F holds both trust bits, 0x04 and 0x08, while 0x13 holds
  // neither. Only the user at level 255 gets an empty password.
  for (const auto& u : users) {
    TUserRec user = engine.ReadUser(u.name);
    user.Level = u.level;
    user.DefaultEmail = std::string(u.name) + "@example.test";
    // AddUser is not tried when WriteUser fails, and either failure stops the run with the
    // engine's last error.
    if (!engine.WriteUser(user) || !engine.AddUser(user, u.level == 255 ? "" : "pictures"))
      throw Exception("Cannot make the pictures' users: " + engine.LastError);
  }
}

}  // namespace

std::vector<TShot> RenderWindowShots(const std::string& folder) {
  TShooter shooter(folder);
  const TShotsInstallation installation("tmshots");
  MakeInstallation(installation.Path());
  {
    // The inner block destroys the window before the shared memory name is unlinked below.
    TKeyManager window({});
    if (window.Ended()) throw Exception("The manager window did not start on the pictures' installation");
    // A stack lays out only the page it shows: each page is shown once so that its captions are
    // measured where they really sit.
    window.show();
    for (int i = 0; i < window.Pages->count(); ++i) {
      window.Pages->setCurrentIndex(i);
      QCoreApplication::processEvents();
    }
    // The loop ends on the last page, so the load page is brought back for the two view pictures.
    window.Pages->setCurrentWidget(window.PageByName.at("LoadPage"));
    window.ApplyView(false);
    shooter.Shoot(window, "manager_full_view");
    window.ApplyView(true);
    shooter.Shoot(window, "manager_standard_view");
    // The full view is set again, so the users page is not shot in the standard view left by the
    // last picture.
    window.ApplyView(false);
    window.Button(TMgrCommand::UserButton)->click();
    // Rows count from 0, so this is the second user. The row change runs the page's own handler,
    // which selects the user and fills the details before the shot.
    window.UserPage->UserList->setCurrentRow(1);
    shooter.Shoot(window, "manager_users_page");
  }
  ::shm_unlink(SharedBlock::ObjectName(TTesserCrypto::SharedBlockName).c_str());
  {
    TSecurityLevel level;
    level.SetLevelChecks(0x5F);
    shooter.Shoot(level, "security_level");
  }
  {
    TPasswordForm form("New Password for Carol");
    // Only the first edit is filled: the picture shows the form half typed, and nothing is
    // submitted.
    form.NewPass->setText("secret");
    shooter.Shoot(form, "new_password");
  }
  {
    TchgPass change;
    change.Prepare("Alice");
    change.OPass->setText("old");
    shooter.Shoot(change, "change_password");
  }
  return shooter.Take();
}

}  // namespace tesser

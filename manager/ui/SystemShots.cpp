/*
 * Renders the pictures by driving the real pages over scratch state and returns what the shooter
 * has gathered. The folder, the environment guards, the registry value and the settings come
 * first, because the pages read them while they fill. The service picture needs a page filled
 * after SERVICE becomes "NT", as ShowSystem reads that setting when called.
 */
#include "manager/ui/SystemShots.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "engine/ui/QtTesserMGR.h"
#include "engine/ui/ShotsScratch.h"
#include "manager/ui/SystemPage.h"
#include "manager/ui/UninstallPage.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"

namespace tesser {

std::vector<TShot> RenderSystemShots(const std::string& folder) {
  TShooter shooter(folder);
  ScratchFolder scratch("tm-system-shots");
  // Locals are destroyed in reverse order, so both guards end before the scratch folder they point
  // into.
  const EnvGuard registry("TESSERMAIL_REGISTRY", (scratch.Path() / "registry").string());
  const EnvGuard runtime("XDG_RUNTIME_DIR", (scratch.Path() / "runtime").string());
  Registry user;
  if (!user.OpenKey(kCurrentVersionKey, true)) throw Exception("Cannot write the pictures' registry");
  user.WriteString("exePath", scratch.Path().string() + "/");
  IniFile settings(scratch.Path() / "WS.INI");
  settings.WriteString("WORKSTATION", "SERVICE", "");

  TQtTesserMGR engine;
  // Logged on at level 255 makes the page treat the user as an administrator; otherwise ShowSystem
  // would leave the escrow panels empty.
  engine.LoggedOn = true;
  engine.UserLevel = 255;
  engine.EscrowKeyFile = "/srv/tessermail/escrow/EscrowKey.INI";
  engine.EscrowDirFile = "/srv/tessermail/escrow/Directory.CFG";
  {
    TSystemPage page(engine);
    page.ShowSystem();
    // setChecked does not emit idClicked, so ServStatClick is not run and no proxy is started for
    // the picture.
    page.ServStat->button(0)->setChecked(true);  // as while the proxy runs
    page.resize(520, 420);
    shooter.Shoot(page, "system_page");
  }
  settings.WriteString("WORKSTATION", "SERVICE", "NT");
  {
    TSystemPage page(engine);
    page.ShowSystem();
    page.resize(520, 420);
    shooter.Shoot(page, "system_page_service");
  }
  {
    TUninstallPage page({});
    page.resize(520, 300);
    shooter.Shoot(page, "uninstall_page");
    // What a run shows: the choice gone, the buttons off, one step's caption.
    page.UninstallType->button(1)->setChecked(true);
    page.UNIOK->setEnabled(false);
    page.UNIHALT->setEnabled(false);
    page.Choice->hide();
    page.Progress->show();
    page.ProgressCap->setText("Remove TesserMail Message Directory");
    shooter.Shoot(page, "uninstall_page_running");
  }
  return shooter.Take();
}

}  // namespace tesser

/*
 * Renders the wizard's walks and three of its small windows into a list of pictures.
 * RenderSetupShots points two environment variables elsewhere, then calls ShootWalk once for each
 * kind of installation. Each walk writes its own script, starts a real controller on it, fills the
 * model with sample values and goes through the controller's page list, setting the active page
 * directly instead of clicking Next. Captions and button states must therefore be set by hand
 * before Refresh carries them to the widgets and the shooter takes the picture. The order of the
 * calls is the order of the names that come back.
 */
#include "setup/ui/SetupShots.h"

#include <filesystem>
#include <fstream>

#include <QCoreApplication>
#include <QLayout>
#include <QStackedWidget>

#include "engine/ui/ShotsScratch.h"
#include "setup/SetupController.h"
#include "setup/GatewayReport.h"
#include "setup/SetupFolders.h"
#include "setup/ui/SetupForm.h"
#include "setup/ui/SmallForms.h"

namespace tesser {
namespace {

// Nobody answers while pictures are taken.
class TSilentPrompts final : public ISetupPrompts {
 public:
  // Questions get the declining answer at once, so a controller call that asks something cannot
  // stop the run behind a modal box.
  void Message(std::string_view) override {}
  bool AskYesNo(std::string_view) override { return false; }
  bool AskOkCancel(std::string_view) override { return false; }
  TOkCancelIgnore AskOkCancelIgnore(std::string_view) override { return TOkCancelIgnore::Cancel; }
  bool InputBox(std::string_view, std::string_view, std::string&) override { return false; }
  std::optional<std::string> SaveFileName(std::string_view, std::string_view, std::string_view) override {
    return std::nullopt;
  }
  void CalyTimeout() override {}
};

// What a person would have in front of them on each page.
void FillForPictures(TSetupController& controller) {
  // A reference into the controller: what is written here reaches the widgets at the form's next
  // Refresh.
  TSetupModel& m = controller.Model();
  m.License =
      "TESSERMAIL LICENSE AGREEMENT\n\nPlease read this agreement carefully before installing the software.";
  m.DriveCheck = {{"C:\\ - [SYSTEM]", true}, {"D:\\ - [DATA]", true}, {"E:\\ ~ [\\\\SERVER\\MAIL]", false}};
  m.DetectCaption = "MS Outlook";
  m.SoftwareList = {{"Outlook Express (Carol at work)", true}, {"Eudora Pro and Light (Dora)", true},
                    {"Pegasus Mail Client (dan)", false}};
  m.ProgressVisible = true;
  m.PercentVisible = true;
  // One value for both counters, in step with the 40% caption and the forty dots below.
  m.SampleCount = m.Progress = 40;
  m.PercentLabel = "40% complete";
  // Spreads the dots without random numbers, so the picture stays the same from run to run. x
  // climbs from 20 to 332 in steps of 8, and y stays within 40 to 119: for i = 3, 3 * 37 = 111,
  // 111 % 80 = 31, so y is 71.
  for (int i = 0; i < 40; ++i) m.Dots.push_back({20 + i * 8, 40 + (i * 37) % 80});
  m.EmailAddrs = {"carol@example.net", "dora@eudora.example"};
  m.PrimeEmail = "carol@example.net";
  m.EmailIndex = 0;
  m.SetPrimeEnabled = true;
  m.UserName = "carol";
  m.NewPass = m.ConfirmPass = "secret";
  // The folders as their pages leave them.
  m.SoftwareLocation = WithOneSeparator(m.SoftwareLocation);
  // Evaluated from the right: the shared folder is set from the data folder's old value, then the
  // data folder takes the same normalized text.
  m.DataLocation = m.SharedDataLocation = WithOneSeparator(m.DataLocation);
  // Asked for after the fields above are set, because the stored lines are a snapshot and do not
  // follow later changes to the model.
  m.InstallSet = controller.SummaryLines();
  m.InstallSetVisible = true;
}

// The network and gateway pages as an administrator fills them in.
void FillNetworkForPictures(TSetupController& controller) {
  TNetworkModel& net = controller.Model().Net;
  net.RegName = "Example Ltd";
  net.ServerName = "MAIL1";
  net.RegAddress = "admin@example.com";
  controller.Model().PrimeEmail = net.RegAddress;
  net.NetSMTP = net.NetPOP3 = net.NetIMAP = "192.168.1.10";
  net.TesSMTP = net.TesPOP3 = net.TesIMAP = "192.168.1.20";
  net.AccountTitles = {"Name", "Email Addresses", "Key Type"};
  net.TesserAccounts = {{"Carol Adams", "carol@example.com,sales@example.com"}, {"Dan Baker", "dan@example.com"}};
  net.gwFirewall = true;
  net.TES_IPList = {"192.168.1.20"};
  net.TesIPIndex = 0;
  net.InternalIP = "192.168.1.10";
  net.SendIP = {"192.168.1.10", "192.168.1.30"};
  net.RelayIP = "smtp.provider.example";
  controller.Model().PrimaryDNS = "192.168.1.1";
  controller.Model().SecondaryDNS = "192.168.1.2";
  // Built last, since the report takes the addresses and both DNS servers as they stand at this
  // moment.
  net.GateConfig = GatewayReportLines(net, controller.Model().PrimaryDNS, controller.Model().SecondaryDNS);
  net.NetProgress = {true, true, true, false, false};
  net.NetTask = "Saving Settings";
}

// The kind names both the scratch subfolder and the pictures' prefix, so it has to differ between
// walks. The script text goes under the [PRODUCT] heading and must hold whole lines.
void ShootWalk(TShooter& shooter, const std::filesystem::path& scratch, const std::string& kind,
               const std::string& script, bool gateway = false) {
  const std::filesystem::path medium = scratch / kind / "medium";
  std::filesystem::create_directories(medium);
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before the controller starts.
  std::ofstream(medium / "Script.txt") << "[PRODUCT]\n" << script;
  SetupEnv env;
  env.SetupFolder = medium.string() + "/";
  env.FileName = "Setup";
  env.StagingFolder = env.SetupFolder;
  env.Drives = DriveTable::Load();
  env.ResolvConf = (scratch / "resolv.conf").string();
  // Declared before the controller because env keeps only a pointer to it; it has to outlive every
  // controller call.
  TSilentPrompts prompts;
  env.Prompts = &prompts;
  TSetupController controller(env);
  // A refused start becomes an exception, so the run cannot end with a walk's pictures silently
  // absent.
  if (!controller.FormCreate()) throw Exception("The set-up for the pictures did not start");
  // Has to come before PageList is read below, so that the loop walks the gateway's pages.
  if (gateway) controller.Gatewaypages();
  FillNetworkForPictures(controller);
  FillForPictures(controller);
  TSetupForm form(controller);
  form.resize(560, 420);
  // Every page laid out once, so the buttons of the pages not shown have their real size too.
  form.show();
  for (int i = 0; i < form.PageControl->count(); ++i) {
    form.PageControl->setCurrentIndex(i);
    // No event loop is running here, so posted layout requests are delivered by hand before the
    // next page is turned up.
    QCoreApplication::sendPostedEvents();
    if (QLayout* layout = form.PageControl->currentWidget()->layout()) layout->activate();
  }
  const TPageList pages = controller.PageList();
  for (const TPage page : pages) {
    if (page == TPage::End) continue;
    controller.SetActivePage(page);
    controller.Model().NextCaption = page == TPage::Page2 ? "&Accept" : page == TPage::Page14 ? "&Continue" : "&Next";
    controller.Model().PrevEnabled = page != pages[1];
    const bool installing = page == TPage::Page15 || page == TPage::Page16 || page == TPage::Page19;
    if (installing) {
      // Mid-installation on page 15; the last two pages offer only their own buttons.
      TSetupModel& m = controller.Model();
      // On page 15 only items 0 and 1 are ticked; on pages 16 and 19 the first half of the
      // condition is true, so every item is.
      for (std::size_t i = 0; i < m.ProgressItems.size(); ++i) m.ProgressItems[i].ticked = page != TPage::Page15 || i < 2;
      m.CurrentTask = page == TPage::Page15 ? "Creating User Keys" : "Installation Complete";
      m.NextEnabled = m.PrevEnabled = m.ExitEnabled = false;
    }
    // The form learns of the model changes above only here, so this has to precede the shot.
    form.Refresh();
    // The business desktop's last pages are the desktop's: pictured once.
    if (!installing || kind == "standard") shooter.Shoot(form, "setup_" + kind + "_" + PageName(page));
    // The desktop kinds end after finishing; the network kinds at their progress page.
    if (page == TPage::Page19 || page == TPage::Page26) break;
  }
}

}  // namespace

std::vector<TShot> RenderSetupShots(const std::string& folder) {
  TShooter shooter(folder);
  ScratchFolder scratch("tm-setup-shots");
  // Both guards are named locals, so they last until the function returns and cover every walk.
  const EnvGuard registry("TESSERMAIL_REGISTRY", (scratch.Path() / "registry").string());
  const EnvGuard home("HOME", "/home/carol");
  ShootWalk(shooter, scratch.Path(), "standard", "");
  ShootWalk(shooter, scratch.Path(), "business", "Installer=TesserMail Enterprise\nRunType=2\nType=1\n");
  ShootWalk(shooter, scratch.Path(), "network", "Installer=TesserMail Network\nRunType=2\n");
  ShootWalk(shooter, scratch.Path(), "gateway", "Installer=TesserMail Gateway\nRunType=2\n", true);
  {
    // Sized directly rather than through FormCreate, which would maximize it and make the picture
    // depend on the screen.
    TBackDropForm backdrop;
    backdrop.resize(640, 400);
    shooter.Shoot(backdrop, "setup_backdrop");
  }
  {
    TCalyTimeout caly;
    shooter.Shoot(caly, "setup_calytimeout");
  }
  {
    TSaveData save_data;
    shooter.Shoot(save_data, "setup_savedata");
  }
  return shooter.Take();
}

}  // namespace tesser

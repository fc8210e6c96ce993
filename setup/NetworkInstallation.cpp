// The installation of page 26, for the network and gateway installations: the proxy stopped, the folders,
// the settings and users files, the program files, the authority keys, the registry, the routes of the
// installation's kind, and a key pair for each account of the grid, each step ticked as it is done.
#include "engine/CryptoCom.h"
#include "platform/DateTime.h"
#include "setup/AccountKeys.h"
#include "setup/CopyFileScript.h"
#include "setup/GatewayComms.h"
#include "setup/MakeLocations.h"
#include "setup/NetworkComms.h"
#include "setup/SaveAuths.h"
#include "setup/SaveSettings.h"
#include "setup/SetupController.h"
#include "setup/SetupError.h"
#include "setup/WholeFile.h"

namespace tesser {
namespace {

constexpr char kSettingsFile[] = "WS.INI";
// The service wrapper of a service installation, which registers itself when run with "-INSTALL".
constexpr char kServiceWrapper[] = "TesserSrv";

enum TNetStep { kNetPreparing, kNetCopying, kNetInstaller, kNetSaving, kNetKeys };

}  // namespace

void TSetupController::TabSheet26Enter() {
  try {
    InstallNetwork();
  } catch (const std::exception& e) {
    // The step ends with its reason; what was done stays, and the only way on is Exit Setup.
    model_.Net.NetTask = e.what();
    SetButtons(false);
    model_.ExitEnabled = true;
    env_.Prompts->Message(e.what());
  }
}

void TSetupController::NetTick(int item, std::string_view task) {
  if (item >= 0 && item < static_cast<int>(model_.Net.NetProgress.size()))
    model_.Net.NetProgress[static_cast<std::size_t>(item)] = true;
  model_.Net.NetTask = std::string(task);
  if (on_change_) on_change_();
}

void TSetupController::InstallNetwork() {
  StopRunningProxy();
  if (model_.NewPass.empty()) model_.NewPass = kEmptyPassword;
  SetButtons(false);
  const TInstallSettings settings = InstallSettings();
  MakeLocations(settings);

  NetTick(-1, kNetProgressItems[kNetPreparing]);
  if (!CreateBaseFile()) return;
  NetTick(kNetPreparing, kNetProgressItems[kNetCopying]);

  CopyFileScript(env_.SetupFolder + kScriptFileName, {env_.SetupFolder, settings.Folder, env_.SystemFolder},
                 *env_.Runner);
  // There is no service wrapper here: the start fails as the service's start does, unreported.
  if (service_install_) env_.Runner->Start({settings.Folder + kServiceWrapper, "-INSTALL"});
  NetTick(kNetCopying, kNetProgressItems[kNetInstaller]);

  engine_->PowerTableFolder = settings.PowerTableFolder();
  if (engine_->LoggedOn) {
    SaveAuths(*engine_, env_.SetupFolder + kAuthorityKeyFile);
    SaveFriends(*engine_, env_.WindowsFolder() + kDistribFile);
  }
  NetTick(kNetInstaller, kNetProgressItems[kNetSaving]);

  TInstalledSuite suite{settings.Folder,  settings.DataFolder(), model_.ProgGroupName,
                        product_.Release, product_.RunType,      business_desktop_};
  TPBShellLink shortcut;
  SaveSettings(suite, shortcut, *env_.Runner);
  // The routes go into the staging WS.INI, which then replaces the installed one whole.
  const TCommsContext context{product_.Installer, model_.PrimeEmail, model_.PrimaryDNS, model_.SecondaryDNS,
                              service_install_};
  if (gateway_)
    GatewayComms(env_.StagingFolder, model_.Net, context, settings.Folder);
  else
    NetworkComms(env_.StagingFolder, model_.Net, context);
  if (!CopyWholeFile(env_.StagingFolder + kSettingsFile, settings.SettingsFile()))
    throw ESetupError("Cannot copy the settings file into " + settings.Folder);
  NetTick(kNetSaving, kNetProgressItems[kNetKeys]);

  LogOnAfresh();
  const std::vector<std::string> failed = CreateAccountKeys(
      *engine_, model_.Net.TesserAccounts, model_.Strong, Now(), [this](const std::string& name) {
        model_.Net.NetTask = name;
        if (on_change_) on_change_();
      });
  if (!failed.empty()) env_.Prompts->Message(BulkKeysFailedText(failed));
  NetTick(kNetKeys, "Installation Complete");
  installed_ = true;

  model_.NextEnabled = true;
  Activate(TPage::Page19);
  TabSheet19Enter();
}

}  // namespace tesser

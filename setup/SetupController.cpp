// The start of the set-up program, the page lists and the walk.
#include "setup/SetupController.h"

#include "manager/MailClientRecord.h"
#include "platform/AsciiText.h"
#include "platform/Registry.h"
#include "platform/SpecialFolder.h"
#include "setup/NameServers.h"
#include "setup/SetupFolders.h"

namespace tesser {

TSetupController::TSetupController(SetupEnv& env) : env_(env) {}

TSetupController::~TSetupController() = default;

// The order matters: drive_folder_ must be set before SetDefaultFolders() builds on it, and
// OldVersion() runs before the page lists, so a refusal leaves page_list_ empty and halted_ set.
bool TSetupController::FormCreate() {
  page_list_.clear();
  // The script is read first so that every message of the start names the release it installs.
  try {
    // If ReadProductSettings() raises, product_ keeps the values it had and the start goes on
    // after the message.
    product_ = ReadProductSettings(env_.SetupFolder + kScriptFileName);
  } catch (const std::exception& e) {
    env_.Prompts->Message(std::string("The set-up script cannot be read: ") + e.what());
  }
  drive_folder_ = SetupDriveFolder(env_.Drives, env_.SetupFolder);
  SetDefaultFolders("TesserMail 3", model_.ProgGroupName, false);
  const std::string upper_name = UpperAscii(env_.FileName);
  // Compared in upper case, so "SetupNT.exe" and a bare "setupnt" both select the service
  // installation; the script's NT flag does so under any file name.
  service_install_ = upper_name == "SETUPNT.EXE" || upper_name == "SETUPNT" || product_.NT;

  if (OldVersion()) {
    halted_ = true;
    return false;
  }

  reply_addresses_.clear();
  model_.ReleaseLabel = product_.Release;
  model_.InstallerTitle = product_.Installer;
  if (env_.MakeEngine) engine_ = env_.MakeEngine();
  programs_folder_ = WithOneSeparator(SpecialFolderPath(foPrograms));
  ReadNameServer();

  if (product_.RunType == 2) {
    if (product_.BusinessDesktop)
      BEDesktopPages();
    else
      Networkpages();
  } else {
    // Only 1 and 2 are kinds of product; anything else is taken as the desktop installation.
    Standardpages();
  }
  // Comes last because the business and network lists call SetDefaultFolders(), which would
  // overwrite the folders and group name read here.
  LoadPrevSettings();
  return true;
}

// Each pass reads the registry afresh and asks again while a version is still recorded, so an
// uninstall counts only once the key or its Version value is gone. True comes from Cancel or from
// an uninstaller that did not start; Ignore goes on as an update.
bool TSetupController::OldVersion() {
  for (;;) {
    Registry registry(RootKey::HKEY_CURRENT_USER);
    if (!registry.OpenKeyReadOnly(kOldVersionKey)) return false;
    const std::string version = SafeReadRegString(registry, "Version");
    const std::string install_dir = SafeReadRegString(registry, "InstallDir");
    if (version.empty()) return false;
    const TOkCancelIgnore answer = env_.Prompts->AskOkCancelIgnore(
        "An old Version of TesserMail has been detected on this Machine.\r\nIt should be uninstalled before "
        "proceding.\r\nTesserMail may already be inactive on this machine.\r\nClick Okay to Uninstall "
        "TesserMail,\r\nclick Ignore to proceed,\r\nClick Cancel to stop the set-up");
    if (answer == TOkCancelIgnore::Cancel) return true;
    if (answer == TOkCancelIgnore::Ignore) {
      old_version_found_ = true;
      installed_version_ = version;
      model_.HeaderCaption = "Updating Version " + version;
      return false;
    }
    // An uninstaller that already holds the name is not started a second time; the wait below
    // pumps events until the name is free.
    if (!env_.NameHeld(kAutoSetupName)) {
      const int result = env_.Runner->Start({WithOneSeparator(install_dir) + "setup.exe", "UNI"});
      if (result != 0) {
        env_.Prompts->Message("The TesserMail Uninstaller in directory " + install_dir + "can not be started.\n" +
                              "Please Un-install the Old TesserMail manually or choice Ignore to continue the "
                              "Installing version " +
                              product_.Release);
        return true;
      }
    }
    while (env_.NameHeld(kAutoSetupName)) env_.PumpAndWait();
  }
}

// Without a recorded Version the proposed folders stay. After Ignore in OldVersion(), the caption
// and installed_version_ set there are replaced by this record's, while old_version_found_ stays
// true.
void TSetupController::LoadPrevSettings() {
  Registry registry(RootKey::HKEY_CURRENT_USER);
  bool open = false;
  try {
    open = registry.OpenKey(kPrevSettingsKey, true);
  } catch (const ERegistryException&) {
    // A registry that cannot be written can still be read.
    open = registry.OpenKeyReadOnly(kPrevSettingsKey);
  }
  if (!open) return;
  const std::string version = SafeReadRegString(registry, "Version");
  if (version.empty()) return;
  model_.HeaderCaption = "Updating Version " + version;
  model_.SoftwareLocation = SafeReadRegString(registry, "InstallDir");
  model_.DataLocation = SafeReadRegString(registry, "DataDir");
  model_.SharedDataLocation = model_.DataLocation;
  model_.ProgGroupName = SafeReadRegString(registry, "GroupName");
  installed_version_ = version;
  same_line_update_ = true;
}

void TSetupController::ReadNameServer() {
  const std::vector<std::string> servers = ReadNameServers(env_.ResolvConf);
  std::string name_server;
  for (std::size_t i = 0; i < servers.size() && i < 2; ++i) name_server += (i ? " " : "") + servers[i];
  model_.PrimaryDNS = name_server;
  model_.SecondaryDNS.clear();
  if (const std::size_t blank = name_server.find(' '); blank != std::string::npos) {
    model_.PrimaryDNS = name_server.substr(0, blank);
    model_.SecondaryDNS = name_server.substr(blank + 1);
    if (const std::size_t next = model_.SecondaryDNS.find(' '); next != std::string::npos)
      model_.SecondaryDNS.resize(next);
  }
}

// With drive_folder_ "/mnt/c", folder "TesserMail Network" and the separator, the program goes to
// "/mnt/c/Program Files/TesserMail Network/" and the data to "Data/" beneath it.
void TSetupController::SetDefaultFolders(std::string_view folder, std::string_view group, bool with_separator) {
  const std::string base = drive_folder_ + "/Program Files/" + std::string(folder);
  const std::string end = with_separator ? "/" : "";
  model_.SoftwareLocation = base + end;
  model_.DataLocation = base + "/Data" + end;
  model_.SharedDataLocation = model_.DataLocation;
  // FormCreate() passes a view of ProgGroupName itself, so the text is copied before the
  // assignment.
  model_.ProgGroupName = std::string(group);
}

void TSetupController::Standardpages() {
  page_list_ = StandardPageList();
  Activate(TPage::Page1);
}

void TSetupController::BEDesktopPages() {
  page_list_ = BEDesktopPageList();
  SetDefaultFolders("TesserMail Enterprise", "TesserMail Enterprise Edition", true);
  business_desktop_ = true;
  Activate(TPage::Page25);
}

void TSetupController::Networkpages() {
  page_list_ = NetworkPageList();
  SetDefaultFolders("TesserMail Network", "TesserMail Network", true);
  Activate(TPage::Page25);
}

// Unlike the lists above, this one leaves the active page alone.
void TSetupController::Gatewaypages() {
  page_list_ = GatewayPageList();
  SetDefaultFolders("TesserMail Gateway", "TesserMail Gateway", true);
  gateway_ = true;
}

void TSetupController::Overwritepages() { page_list_ = OverwritePageList(); }

void TSetupController::OldVersionpages() { page_list_ = OldVersionPageList(); }

int TSetupController::GetPageNo() const {
  for (std::size_t i = 0; i < page_list_.size(); ++i)
    if (page_list_[i] == active_) return static_cast<int>(i);
  return -1;
}

void TSetupController::NextClick() {
  Step(1);
  // A page that passes itself on (one drive, a finished detection) is left once its handlers are done.
  while (pass_on_ && !halted_) {
    // Cleared before the step, so that the page reached next can ask to be passed on as well.
    pass_on_ = false;
    Step(1);
  }
}

void TSetupController::PrevClick() {
  Step(-1);
  while (pass_on_ && !halted_) {
    pass_on_ = false;
    Step(1);
  }
}

// An exit handler can hold the page by clearing move_allowed_ or choose another by changing
// active_; either way the list is not consulted. Enter() runs in every case, so a page that was
// held is entered again.
void TSetupController::Step(int direction) {
  move_allowed_ = true;
  const TPage before = active_;
  Exit(before);
  if (active_ == before && move_allowed_) {
    // Looked up after Exit(), so a list replaced by the handler counts. An active page outside the
    // list gives -1: Next then tries index 0, and Previous gets -2 and stays.
    const int next = GetPageNo() + direction;
    if (next >= 0 && next < static_cast<int>(page_list_.size()) && page_list_[next] != TPage::End)
      active_ = page_list_[next];
  }
  Enter(active_);
}

bool TSetupController::ExitSetupClick() {
  if (!env_.Prompts->AskOkCancel("Are you sure you want to Exit TesserMail Setup?")) return false;
  halted_ = true;
  return true;
}

void TSetupController::SetButtons(bool enabled) {
  model_.ExitEnabled = enabled;
  model_.NextEnabled = enabled;
  model_.PrevEnabled = enabled;
}

}  // namespace tesser

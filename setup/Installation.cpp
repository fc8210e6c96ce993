// The installation of page 15: the proxy stopped, the folders, the settings and users files, the program
// files, the user's keys, the registry and the re-routed mail programs, each step ticked as it is done.
#include <sys/stat.h>

#include <array>
#include <filesystem>

#include "engine/CryptoCom.h"
#include "engine/SecretText.h"
#include "manager/ClientProtect.h"
#include "manager/ClientStore.h"
#include "manager/DetectAllClients.h"
#include "manager/SystemControl.h"
#include "platform/SecureWipe.h"
#include "setup/CopyFileScript.h"
#include "setup/CreateBaseFile.h"
#include "setup/CreateBaseKey.h"
#include "setup/DesktopUtils.h"
#include "setup/MakeLocations.h"
#include "setup/MakePasswordVerifier.h"
#include "setup/RunEntry.h"
#include "setup/SaveAuths.h"
#include "setup/SaveSettings.h"
#include "setup/SetupController.h"
#include "setup/SetupError.h"
#include "setup/SetupFolders.h"
#include "setup/WholeFile.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

// The name is used twice: for the staged copy in the staging folder and for the file copied to and
// from the program folder.
constexpr char kSettingsFile[] = "WS.INI";
constexpr char kProxyProgram[] = "tesser";
// How long the installation waits for a running proxy to end.
constexpr std::chrono::seconds kStopWait{15};

// The values index model_.ProgressItems, so kPreparing ticks item 0 and kEmail item 4; their order
// has to match the order of that list.
enum TProgressStep { kPreparing, kCopying, kKeys, kSaving, kEmail };

}  // namespace

// Later code appends file names directly, as in settings.Folder + kProxyProgram, so the folder has
// to end in a separator.
std::string TSetupController::ProgramFolder() const { return WithOneSeparator(model_.SoftwareLocation); }

// Built from the model on each call and not kept, so a copy taken earlier does not follow later
// changes of the model.
TInstallSettings TSetupController::InstallSettings() const {
  TInstallSettings settings;
  settings.DemoRoutes = false;
  settings.Folder = ProgramFolder();
  settings.PersonalFolder = WithOneSeparator(model_.DataLocation);
  settings.SharedFolder = WithOneSeparator(model_.SharedDataLocation);
  settings.Email = model_.PrimeEmail;
  settings.Addresses = model_.EmailAddrs;
  settings.UserName = model_.UserName;
  settings.Strong = model_.Strong;
  settings.SMTPPort = model_.SMTPPort;
  settings.POP3Port = model_.POP3Port;
  settings.IMAPPort = model_.IMAPPort;
  // Empty servers are skipped, not kept as gaps: with only SecondaryDNS filled in, it becomes the
  // first name server.
  for (const std::string* server : {&model_.PrimaryDNS, &model_.SecondaryDNS})
    if (!server->empty()) settings.NameServers.push_back(*server);
  settings.Installer = product_.Installer;
  settings.RunType = product_.RunType;
  settings.BusinessDesktop = business_desktop_;
  settings.Service = service_install_;
  return settings;
}

// The item is the step just finished and the task the one that begins. An item of -1, or one
// beyond the list, ticks nothing but still changes the text and calls on_change_.
void TSetupController::Tick(int item, std::string_view task) {
  if (item >= 0 && item < static_cast<int>(model_.ProgressItems.size()))
    model_.ProgressItems[static_cast<std::size_t>(item)].ticked = true;
  model_.CurrentTask = std::string(task);
  if (on_change_) on_change_();
}

void TSetupController::TabSheet15Enter() {
  try {
    Install();
  } catch (const std::exception& e) {
    // The step ends with its reason; what was done stays, and the only way on is Exit Setup.
    model_.CurrentTask = e.what();
    SetButtons(false);
    model_.ExitEnabled = true;
    env_.Prompts->Message(e.what());
  }
}

// A service is stopped by its name through NET STOP, a plain proxy by its program folder. Failing
// to stop it gives a warning only: the installation goes on either way.
void TSetupController::StopRunningProxy() {
  const std::string program_folder = ProgramFolder();
  // Asks afresh at each call. A service installation whose wrapper name is no longer held still
  // asks TaskRunning, so the wait below ends early only when both are gone.
  const auto running = [&] {
    return service_install_ && env_.NameHeld(kServiceWrapperName) ? true : TaskRunning(program_folder);
  };
  if (service_install_ && env_.NameHeld(kServiceWrapperName)) {
    env_.Runner->Start({"NET", "STOP", kRootServiceName});
    // The clock starts after the stop request, and the limit is tested before each round, so the
    // wait can exceed kStopWait by one PumpAndWait.
    const auto start = env_.Now();
    while (running() && env_.Now() - start <= kStopWait) env_.PumpAndWait();
  } else if (TaskRunning(program_folder)) {
    StopProxy(program_folder, std::chrono::duration_cast<std::chrono::milliseconds>(kStopWait));
  }
  if (running())
    env_.Prompts->Message(
        "A Version of TesserMail is currently running and can not be stopped.\r\nWARNING: Some TesserMail "
        "Program Files might not be updated during the install!");
}

// Only a same-line update without new keys is not full: it keeps the users and settings files and
// asks the existing user to log on. The other three combinations write both files anew. A refusal
// or a cancelled logon returns early with halted_ set; other failures are thrown to
// TabSheet15Enter.
void TSetupController::Install() {
  const bool full = !same_line_update_ || new_keys_;
  StopRunningProxy();
  // LogOnAfresh hands NewPass to CheckPassword as it stands, so the placeholder must be in place
  // before the first logon.
  if (model_.NewPass.empty()) model_.NewPass = kEmptyPassword;
  SetButtons(false);
  TInstallSettings settings = InstallSettings();
  // The folders come first because CreateBaseFile writes the users file into the data folder.
  MakeLocations(settings);

  // Step 1.
  Tick(-1, "Preparing Set-up Data");
  if (full) {
    if (!CreateBaseFile()) return;
  } else {
    // LogOnForUpdate points the engine at the staged settings, so the installed ones are copied
    // there before it runs.
    CopyWholeFile(settings.SettingsFile(), env_.StagingFolder + kSettingsFile);
    if (!LogOnForUpdate()) return;
    // The logon replaced UserName and PrimeEmail in the model; the settings are taken again to
    // carry them.
    settings = InstallSettings();
  }
  Tick(kPreparing, "Copying Program Files");

  // Step 2.
  CopyFileScript(env_.SetupFolder + kScriptFileName, {env_.SetupFolder, settings.Folder, env_.SystemFolder},
                 *env_.Runner);
  DesktopUtils(settings.Folder, env_.SetupFolder, env_.SystemFolder);
  // The staged settings go into place only in a full installation; an update leaves the installed
  // file where it is.
  if (full && !CopyWholeFile(env_.StagingFolder + kSettingsFile, settings.SettingsFile()))
    throw ESetupError("Cannot copy the settings file into " + settings.Folder);
  Tick(kCopying, "Creating User Keys");

  // Step 3.
  if (full) {
    // The settings file is now in the program folder, so this logon reads it there and
    // CreateBaseKey gets an engine set to the installed files.
    LogOnAfresh();
    if (new_keys_) {
      CreateBaseKey(*engine_, settings);
    }
    // A previous generation's key files (mykeys.ini, people.ini) are not found on this system: its
    // migration has nothing to import.
  }
  // Runs for updates too, with the engine that LogOnForUpdate left logged on.
  if (engine_ && engine_->LoggedOn) SaveAuths(*engine_, env_.SetupFolder + kAuthorityKeyFile);
  Tick(kKeys, "Saving Settings");

  // Step 4.
  TInstalledSuite suite{settings.Folder,  settings.DataFolder(), model_.ProgGroupName, product_.Release,
                        product_.RunType, business_desktop_};
  TPBShellLink shortcut;
  SaveSettings(suite, shortcut, *env_.Runner);
  if (full && engine_ && engine_->LoggedOn) SaveFriends(*engine_, env_.WindowsFolder() + kDistribFile);
  Tick(kSaving, "Updating Email Configuration");

  // Step 5.
  if (full) ProtectClients();
  // A service gets no run entry. Otherwise the old value is removed before the new one is added,
  // so that both are not left behind.
  if (!service_install_) {
    RemoveRunEntry(kOldRunValueName, false);
    AddRunEntry(kRunValueName, settings.Folder + kProxyProgram, false);
  }
  // Steps 3 to 5 ran since the last logon; a new engine loads the settings as they stand now.
  if (full) LogOnAfresh();
  Tick(kEmail, "Installation Complete");
  installed_ = true;

  model_.NextEnabled = true;
  if (full) {
    pass_on_ = true;
  } else {
    // An update moves to its page here and calls the enter handler itself, while a full
    // installation only sets pass_on_.
    Activate(TPage::Page19);
    TabSheet19Enter();
  }
}

// Writes the staged settings and the users file, then logs on with them. False means only that the
// person refused to overwrite; failures throw.
bool TSetupController::CreateBaseFile() {
  TInstallSettings settings = InstallSettings();
  // The users file alone decides whether there is data to overwrite. The question comes before the
  // first write, so No leaves it untouched.
  if (fs::exists(settings.UsersFile()) &&
      !env_.Prompts->AskYesNo("TesserMail is about to overwrite existing Data files with this installation.\r\n"
                              "Click Yes to Overwrite files or Click No to abort Installation")) {
    env_.Prompts->Message("Installation Aborted!");
    halted_ = true;
    return false;
  }
  WriteBaseSettingsFile(env_.StagingFolder + kSettingsFile, settings);

  // One database secret for the installation: every verifier carries the same samples and extra bytes.
  std::array<std::uint8_t, kExtraSecretBytes> extra{};
  env_.RandomBytes(extra);
  // The destructor wipes the extra bytes on a throw as well as on a normal return.
  struct WipeOnExit {
    std::span<std::uint8_t> bytes;
    ~WipeOnExit() { WipeBytes(bytes); }
  } wipe{extra};
  // An engine already made is used again. Without a MakeEngine the pointer stays null and the next
  // line reports it.
  if (!engine_ && env_.MakeEngine) engine_ = env_.MakeEngine();
  if (!engine_) throw ESetupError("The set-up has no engine to make the users file with");
  // The seed must be set before the verifiers are made, because sealing them takes random bytes
  // from the engine.
  engine_->SetSeed(std::span(model_.Samples));
  engine_->UsersFile = settings.UsersFile();
  const std::string verifier = MakePasswordVerifier(*engine_, model_.Samples, kSampleCount, extra, model_.NewPass);
  // Only a network installation gets a second verifier, made with the empty-password placeholder;
  // a desktop kind passes an empty text.
  const std::string service =
      settings.NetworkKind() ? MakePasswordVerifier(*engine_, model_.Samples, kSampleCount, extra, kEmptyPassword) : "";
  WriteBaseUsersFile(*engine_, settings, verifier, service);
  LogOnAfresh();
  return true;
}

// Replaces the engine instead of reusing it, so no state of an earlier logon remains. A full
// installation comes here three times: after the users file is written, before the keys are made
// and after the mail programs are re-routed.
void TSetupController::LogOnAfresh() {
  const TInstallSettings settings = InstallSettings();
  engine_.reset();
  if (!env_.MakeEngine) throw ESetupError("The set-up has no engine to log on with");
  engine_ = env_.MakeEngine();
  engine_->SetSeed(std::span(model_.Samples));
  struct stat st {};
  const std::string installed = settings.SettingsFile();
  // On a first installation the staged file serves until step 2 has copied it into the program
  // folder; from then on the installed file is found.
  engine_->SettingsFile = ::stat(installed.c_str(), &st) == 0 ? installed : env_.StagingFolder + kSettingsFile;
  engine_->UsersFile = settings.UsersFile();
  engine_->PowerTableFolder = settings.PowerTableFolder();
  SecretText password{model_.NewPass};
  if (!engine_->CheckPassword(settings.UserName, password.text))
    throw ESetupError("The new users file does not let " + settings.UserName + " log on");
  engine_->LoadUserSettings();
}

// The existing user's password is asked for, not taken from NewPass. After a logon the engine's
// user and default address overwrite the model's.
bool TSetupController::LogOnForUpdate() {
  engine_.reset();
  if (!env_.MakeEngine) throw ESetupError("The set-up has no engine to log on with");
  engine_ = env_.MakeEngine();
  engine_->SetSeed(std::span(model_.Samples));
  engine_->SettingsFile = env_.StagingFolder + kSettingsFile;
  // The logon dialog asks until a password opens or the person cancels.
  if (!engine_->ShowLogonDialog()) {
    env_.Prompts->Message("Installation Aborted!");
    halted_ = true;
    return false;
  }
  engine_->LoadUserSettings();
  model_.UserName = engine_->User;
  model_.PrimeEmail = engine_->DefaultEmail;
  return true;
}

void TSetupController::ProtectClients() {
  const std::string program_folder = ProgramFolder();
  TClientContext context(program_folder, env_.Drives, program_folder);
  RegisterAllClientRoutines(context);
  // The order here is POP3, SMTP, IMAP, unlike the SMTP-first order of the settings.
  const TProxyPorts ports{model_.POP3Port, model_.SMTPPort, model_.IMAPPort};
  // ProtectClient takes numbers from 1 while the list starts at 0, so n = 1 is SoftwareList[0].
  // Unticked programs are skipped but still counted, which keeps the numbers aligned.
  for (int n = 1; n <= static_cast<int>(model_.SoftwareList.size()); ++n) {
    if (!model_.SoftwareList[static_cast<std::size_t>(n - 1)].ticked) continue;
    try {
      ProtectClient(context, n, ports);
    } catch (const std::exception& e) {
      // One mail program that cannot be re-routed leaves the others to be done.
      env_.Prompts->Message(model_.SoftwareList[static_cast<std::size_t>(n - 1)].text + ": " + e.what());
    }
  }
}

}  // namespace tesser

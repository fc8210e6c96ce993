/*
 * Takes the suite out of use or off the machine. Uninstall first reads the service mode and the
 * stored folder names, while the settings and registry entries still exist, then stops the proxy,
 * removes its start and gives the mail accounts their settings back. Only a full removal goes on
 * to the folders and the registry. Steps wrapped in Quietly may fail without ending the run, and
 * prompts, progress and time come from the caller's hooks.
 */
#include "manager/Uninstaller.h"

#include <unistd.h>

#include <chrono>

#include "manager/ClientContext.h"
#include "manager/ClientProtect.h"
#include "manager/ClientStore.h"
#include "manager/DetectAllClients.h"
#include "manager/OutlookRegistration.h"
#include "manager/SystemControl.h"
#include "platform/AsciiText.h"
#include "platform/CommandRunner.h"
#include "platform/DriveTable.h"
#include "platform/IniFile.h"
#include "platform/PathNames.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/SpecialFolder.h"
#include "platform/SystemFolder.h"

namespace tesser {
namespace {

constexpr const char* kCurrentVersionValues[] = {"Version", "Source", "InstallDir", "DataDir", "GroupName", "OldVersion"};

// Runs a step that may fail on a missing or unreadable entry: the uninstall goes on regardless.
template <class Step>
void Quietly(const Step& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

// Bounds the wait for regsvr, so one that hangs does not hold up the uninstall for good.
constexpr std::chrono::seconds kUnregisterLimit{30};

void UnregisterControl(const std::string& program_folder) {
  const std::string control = SystemFolder() + "TesserOCX.ocx";
  if (::access(control.c_str(), F_OK) != 0) return;
  // The library must still be there while regsvr asks it which entries to remove: wait for it.
  DefaultCommandRunner().StartAndWait({program_folder + "regsvr", "/s", "/u", control}, kUnregisterLimit);
  ::unlink(control.c_str());
}

void RestoreEveryAccount(const std::string& program_folder) {
  Quietly([&] {
    TClientContext context(program_folder, DriveTable::Load(), program_folder);
    // The routines must be in the context before the first account is restored.
    RegisterAllClientRoutines(context);
    // Records are numbered from 1 without a stored count, so the first number that does not load
    // ends the loop.
    for (int n = 1;; ++n) {
      TMailClientRecord record;
      if (!LoadClientRecord(program_folder, record, n)) break;
      // Wrapped on its own, so an account that cannot be restored does not cost the following ones
      // their turn.
      Quietly([&] { RestoreClientSettings(context, record); });
    }
  });
}

void RemoveRegistryEntries() {
  Quietly([] {
    Registry user(RootKey::HKEY_CURRENT_USER);
    // False keeps OpenKey from creating the key just to empty it.
    if (user.OpenKey(kCurrentVersionKey, false))
      for (const char* value : kCurrentVersionValues) user.DeleteValue(value);
    user.CloseKey();
    // DeleteKey takes a name below the open key, so the parent has to be opened for it.
    if (user.OpenKey("\\Software", false)) user.DeleteKey("TesserMail");
  });
  // A separate step, so the machine entries are still tried when the user's raise an exception.
  Quietly([] {
    Registry machine(RootKey::HKEY_LOCAL_MACHINE);
    if (machine.OpenKey(std::string(kUninstallKey) + "\\TesserMail", false)) {
      machine.DeleteValue("DisplayName");
      machine.DeleteValue("UninstallString");
    }
    machine.CloseKey();
    if (machine.OpenKey(kUninstallKey, false)) machine.DeleteKey("TesserMail");
  });
  RemoveExchangeExtension();
}

}  // namespace

TUninstallResult Uninstall(const std::string& program_folder, TUninstallChoice choice, const TUninstallHooks& hooks) {
  std::string service = "AP";
  // If WS.INI cannot be read, "AP" stands and the proxy is treated as an ordinary program.
  Quietly([&] { service = IniFile(ResolveExisting(program_folder, "WS.INI")).ReadString("WORKSTATION", "SERVICE", "AP"); });
  const bool nt_service = UpperAscii(service) == "NT";

  // Up to here things have only been read, so Cancelled leaves the installation as it was.
  if (choice == TUninstallChoice::Remove && !hooks.ConfirmFullRemoval()) return TUninstallResult::Cancelled;
  UnregisterControl(program_folder);
  hooks.AskToCloseMailPrograms();

  std::string data_dir, group_name = kDefaultGroupName;
  // Read now, because RemoveRegistryEntries deletes these values. If reading fails, data_dir stays
  // empty and its folder is left alone later.
  Quietly([&] {
    Registry user(RootKey::HKEY_CURRENT_USER);
    if (!user.OpenKeyReadOnly(kCurrentVersionKey)) return;
    data_dir = FromStoredPath(user.ReadString("DataDir"));
    // A missing value keeps the default name, but an empty one is taken over as it is.
    if (user.ValueExists("GroupName")) group_name = user.ReadString("GroupName");
  });
  const std::string programs = SpecialFolderPath(foPrograms) + "/";

  hooks.ShowProgress();
  hooks.Progress("Stopping TesserMail Running");
  if (nt_service)
    DefaultCommandRunner().Start({"NET", "STOP", kServiceName});
  else
    StopProxy(program_folder);

  hooks.Progress("Remove Auto Start TesserMail");
  if (nt_service) {
    // NET STOP was started without waiting for its end, so this pause gives the service time to
    // stop before it is removed. Processing events meanwhile keeps the progress window responsive.
    const auto began = hooks.Now();
    while (hooks.Now() - began <= kServiceStopPause) hooks.ProcessEvents();
    DefaultCommandRunner().Start({program_folder + "TesserSrv", "-remove"});
  } else {
    DeleteRunValue(kRunValueName, false);
  }

  hooks.Progress("Reset Email Software");
  // The account records are loaded from the program folder, so this has to come before that folder
  // is emptied.
  RestoreEveryAccount(program_folder);
  // Disabling ends here and keeps the folders and registry entries, though the control is already
  // unregistered.
  if (choice == TUninstallChoice::Disable) return TUninstallResult::Disabled;

  // An empty group name names the Programs folder itself, which DeleteFolderFiles refuses.
  DeleteFolderFiles(programs + group_name);
  if (!data_dir.empty()) {
    hooks.Progress("Remove TesserMail Data Directory");
    DeleteFolderFiles(data_dir);
  }
  // The program folder, given by the empty name, comes last: DeleteFolderFiles does not enter
  // sub-folders and removes a folder only once it is empty, so those inside must go first.
  const struct {
    const char* caption;
    const char* folder;
  } folders[] = {{"Remove TesserMail Message Directory", "Messages"},
                 {"Remove TesserMail PowerTables Directory", "PowerTables"},
                 {"Remove TesserMail Temp Directory", "Temp"},
                 {"Remove TesserMail Program Files", ""}};
  for (const auto& folder : folders) {
    hooks.Progress(folder.caption);
    // The names are appended directly, so program_folder must end with a slash.
    DeleteFolderFiles(program_folder + folder.folder);
  }
  RemoveRegistryEntries();
  return TUninstallResult::Removed;
}

}  // namespace tesser

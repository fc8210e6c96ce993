/*
 * Remembers one remote file for each of four local key files and runs the engine's synchronisation
 * for a chosen one. The choice number ties everything together: it indexes the cached names, forms
 * the settings key and selects the local file, so their order must stay the same. After each
 * engine call the cache is read again from the settings file.
 */
#include "manager/RemoteSync.h"

#include "platform/IniFile.h"

namespace tesser {
namespace {

constexpr char kSection[] = "WORKSTATION";

std::string RemoteKey(int choice) { return "REMFILE" + std::to_string(choice); }

bool ValidChoice(int choice) { return choice >= 0 && choice < static_cast<int>(kSyncTypes.size()); }

}  // namespace

TRemoteSync::TRemoteSync(TTesserMGR& engine) : engine_(engine) { Reload(); }

void TRemoteSync::Reload() {
  try {
    const IniFile settings(engine_.SettingsFile);
    for (int i = 0; i < static_cast<int>(remote_files_.size()); ++i)
      remote_files_[i] = settings.ReadString(kSection, RemoteKey(i), "");
  } catch (const std::exception&) {
    // One failed read empties all four names, so old and new ones are never mixed.
    remote_files_ = {};
  }
}

std::string TRemoteSync::RemoteFile(int choice) const {
  return ValidChoice(choice) ? remote_files_[choice] : "";
}

std::string TRemoteSync::LocalFile(int choice) const {
  switch (choice) {
    case 0:
      return engine_.RecipientsFile;
    case 1:
      return engine_.MyKeysFile;
    case 2:
      return engine_.SharedRecipientsFile;
    case 3:
      return engine_.SharedKeysFile;
    default:
      return {};
  }
}

std::string TRemoteSync::Synchronize(int choice, const std::string& remote_file,
                                     const std::string& password) {
  if (!ValidChoice(choice) || remote_file.empty() || password.empty()) return kSyncInputMissing;
  // Cleared first, so that a message left from an earlier call is not returned for this one.
  engine_.LastError.clear();
  const bool done = engine_.SyncRemoteDatabase(LocalFile(choice), remote_file, password);
  std::string message = done ? std::string() : engine_.LastError;
  try {
    IniFile(engine_.SettingsFile).WriteString(kSection, RemoteKey(choice), remote_file);
  } catch (const std::exception& e) {
    // A synchronisation error takes precedence; the failure to save the name is reported only when
    // there is no other message.
    if (message.empty()) message = e.what();
  }
  Reload();
  return message;
}

}  // namespace tesser

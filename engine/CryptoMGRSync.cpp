/*
 * Exchanges keys between a local and a remote key file that are sealed under different pass
 * phrases. The remote pass phrase is settled first, from the "SYNC" file, from a user's verifier
 * beside the remote file, or from the password itself for a new file. Only then are the keys
 * copied, first to the remote side and then back.
 */
#include <filesystem>

#include "engine/CryptoMGR.h"
#include "engine/KeyDB.h"
#include "engine/PasswordVerifier.h"
#include "engine/SecretText.h"
#include "engine/StringCipher.h"
#include "engine/TextForms.h"
#include "platform/PathNames.h"

namespace tesser {
namespace {

constexpr char kSyncSection[] = "SYNC";
constexpr char kSyncKey[] = "CONFIG";
constexpr char kRemoteUsersFile[] = "USERS.INI";

}  // namespace

bool TTesserMGR::SyncRemoteDatabase(const std::string& local_file, const std::string& remote_file,
                                    std::string_view password) {
  try {
    const std::filesystem::path remote(remote_file);
    const std::string remote_folder = remote.parent_path().string();
    // The record lies beside the remote file: "keys.db" has "SYNCkeys.db" in the same folder.
    IniFile sync(JoinPath(remote_folder, "SYNC" + remote.filename().string()));
    SecretText form{SHA1Hex(password)};
    SecretText remote_pass;
    if (std::filesystem::exists(remote)) {
      // The entry holds the password's SHA-1 hex encrypted under itself, so only the right
      // password gives back a text equal to form.
      SecretText config{DecryptString(sync.ReadString(kSyncSection, kSyncKey, ""), form.text, false)};
      if (config.text == form.text) {
        remote_pass.text = form.text;
      } else {
        // A remote database of another installation: the user's verifier there carries its secret.
        const IniFile users(ResolveExisting(remote_folder, kRemoteUsersFile));
        // On success OpenVerifier puts the secret of that installation into remote_pass. A wrong
        // password returns before either key file is touched.
        if (!OpenVerifier(users.ReadString(kUsersSection, User, ""), form.text, remote_pass.text)) {
          Ui().MessageBox("The Password is not valid for this Remote Database", "", TMsgButtons::OK);
          return false;
        }
      }
    } else {
      sync.WriteString(kSyncSection, kSyncKey, EncryptString(form.text, form.text, false, RandomBytes()));
      remote_pass.text = form.text;
    }

    TKeysDB db;
    OpenKeysDB(db, local_file, local_file);
    // Each call names a source with its pass phrase, then a target with its own. The pass phrases
    // must stay with their files when the direction turns.
    db.ReencryptKeys(local_file, DatabaseSecret(), remote_file, remote_pass.text);
    db.ReencryptKeys(remote_file, remote_pass.text, local_file, DatabaseSecret());
    db.Close();
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}

}  // namespace tesser

#pragma once
// The desktop's secure FTP accounts: personal records of the user's recipient tables (container type
// "FTP", key IDs "FTP" + five digits) whose first block is the account (TFTPAccount, sealed like every
// block), and connecting a client to an account's server, directly or through its proxy.
//
// Failure contract: the operations return False and leave LastError() saying why; nothing raises out of
// them. The account's password goes only to the FTP client and is wiped with every copy of the account.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/DesktopFileSet.h"
#include "desktop/FtpAccount.h"
#include "desktop/FtpClient.h"
#include "desktop/FtpSettings.h"
#include "engine/KeyDB.h"
#include "engine/KeyTables.h"

namespace tesser {

// A plain copy: a key record is a value, its blocks included.
inline void CopyKeyRecord(const TKeyRecord& source, TKeyRecord& destination) { destination = source; }

// The record of an account as it is stored: owner = the account's name, the settings' entity index,
// group, container type, expiry and version, policy "default", no display name, request address or
// addresses, personal (source 0); its blocks are absent.
TKeyRecord MakeFTPAccountRecord(const TFTPSettings& settings, const std::string& name,
                                const std::string& key_id);

class TFTPAccounts {
 public:
  // Draws of a new key ID before giving up (a random source that keeps repeating stored IDs).
  static constexpr int kMaxKeyIdDraws = 100;

  TFTPAccounts(TDesktopFileSet& files, TFTPSettings settings);

  const TFTPSettings& Settings() const { return settings_; }
  const std::string& LastError() const { return last_error_; }
  // The key ID of the last account AddFTPAccount stored.
  const std::string& NewKeyId() const { return new_key_id_; }

  // Where key IDs come from; the system's random source unless a test injects one.
  std::function<void(std::span<std::uint8_t>)> RandomBytes;

  // The display lines of the accounts, from the recipient tables; always True.
  bool ListFTPAccounts(std::vector<std::string>& lines);
  // The first account whose name is exactly this one; "" when there is none.
  std::string FindFTPAccountByName(std::string_view name);
  // Stores the account under a new key ID ("21" as the proxy port when the proxy is chosen without one).
  // True when the record is then found.
  bool AddFTPAccount(TFTPAccount account);
  // Deletes the account of the key ID; False when there is no such account.
  bool RemoveFTPAccount(std::string_view key_id);
  // The account of a key ID or display line, personal tables first. False when it is missing, is not
  // an account, or its block does not open.
  bool ReadFTPAccount(std::string_view key_id_or_line, TKeyRecord& record, TFTPAccount& account);
  // Rewrites the account's default encryption key.
  bool SetFTPDefaultKey(std::string_view key_id, std::string_view default_key_id);

  // True at once for a connected client. Else connects to the account's server on port 21 (time-out 10 s,
  // binary), then, when that fails and the account names a proxy (or a dial-up profile, tried as the
  // proxy's host), to the proxy on its port ("21" when none is stored) as login + "@" + server (30 s).
  // When connected, the account's root folder must open, and it becomes the client's start folder.
  bool ConnectFTPAccount(std::string_view key_id_or_line, IFtpClient& client);

 private:
  std::string DrawKeyId();
  // The record of an account in the recipient tables (personal first); False, with LastError, when there is
  // none or it is no account.
  bool FindAccountRecord(TKeysDB& db, std::string_view key_id, TKeyRecord& record);
  bool Store(TKeyRecord& record, const TFTPAccount& account);
  bool Fail(std::string text);

  TDesktopFileSet& files_;
  TFTPSettings settings_;
  std::string last_error_;
  std::string new_key_id_;
};

}  // namespace tesser

/*
 * Keeps FTP accounts as sealed records in the recipient tables and logs a client in with them.
 * Adding draws a free key ID, builds a record and has Store seal the account's block into it;
 * reading goes the other way, from lookup through decryption to the account. Changing the default
 * key is a read followed by a store of the same record. The helpers may throw, and the operations
 * that store, open, delete or connect turn exceptions into False with a text in last_error_.
 */
#include "desktop/FtpAccounts.h"

#include <utility>

#include "crypto/SystemRandom.h"
#include "engine/KeyDB.h"
#include "platform/SecureWipe.h"

namespace tesser {

TKeyRecord MakeFTPAccountRecord(const TFTPSettings& settings, const std::string& name,
                                const std::string& key_id) {
  TKeyRecord record;
  InitKeyRecord(record);
  record.OwnerName = name;
  record.KeyClass = static_cast<std::uint8_t>(settings.EntityIndex);
  record.GroupName = settings.GroupName;
  record.KeyType = settings.KeyType;
  record.KeyId = key_id;
  record.Expires = ParseDateDMY(settings.Expires);
  record.Version = settings.Version.substr(0, TFTPSettings::kMaxVersionLength);
  record.Policy = "default";
  record.Source = 0;
  return record;
}

TFTPAccounts::TFTPAccounts(TDesktopFileSet& files, TFTPSettings settings)
    : RandomBytes(SystemRandomBytes), files_(files), settings_(std::move(settings)) {}

bool TFTPAccounts::Fail(std::string text) {
  last_error_ = std::move(text);
  return false;
}

bool TFTPAccounts::ListFTPAccounts(std::vector<std::string>& lines) {
  return files_.ListKeysByType(settings_.KeyTypeBit, lines, 2);
}

std::string TFTPAccounts::FindFTPAccountByName(std::string_view name) {
  std::vector<std::string> lines;
  ListFTPAccounts(lines);
  for (const std::string& line : lines)
    if (OwnerOfDisplayName(line) == name) return line;
  return "";
}

std::string TFTPAccounts::DrawKeyId() {
  // Five decimal digits, each from a byte below 250 so that every digit is equally likely.
  std::string key_id = settings_.KeyType;
  std::uint8_t bytes[16];
  // One batch of 16 bytes is normally enough; another is drawn when too many were dropped. A byte
  // of 137 gives the digit 7, 252 is skipped, and bytes left over after the fifth digit are
  // ignored.
  while (key_id.size() < settings_.KeyType.size() + 5) {
    RandomBytes(bytes);
    for (const std::uint8_t byte : bytes)
      if (byte < 250 && key_id.size() < settings_.KeyType.size() + 5)
        key_id += static_cast<char>('0' + byte % 10);
  }
  return key_id;
}

// Throws when opening the tables or sealing fails, so callers need their own catch; a refused
// store comes back as False through Fail.
bool TFTPAccounts::Store(TKeyRecord& record, const TFTPAccount& account) {
  TFTPAccountBlock block = FTPAccountToBlock(account);
  try {
    TKeysDB db;
    files_.Engine().OpenKeysDB(db, files_.Engine().RecipientsFile, files_.Engine().SharedRecipientsFile);
    db.EncryptBlocks(record, {}, block);
  } catch (...) {
    WipeBytes(block);
    throw;
  }
  WipeBytes(block);
  if (!files_.Engine().StoreRecipientKey(record))
    return Fail("The account cannot be stored: " + files_.Engine().LastError);
  return true;
}

bool TFTPAccounts::AddFTPAccount(TFTPAccount account) {
  // A failed add then leaves no key ID from an earlier one.
  new_key_id_.clear();
  try {
    if (account.ViaProxy && account.ProxyPort.empty()) account.ProxyPort = settings_.Port;
    std::string key_id;
    for (int draw = 0;; ++draw) {
      // Draws 0 to 99 are tried; the next pass gives up instead of looping for ever.
      if (draw == kMaxKeyIdDraws) return Fail("No free key ID for the FTP account");
      key_id = DrawKeyId();
      if (!files_.KeyExists(key_id)) break;
    }
    TKeyRecord record = MakeFTPAccountRecord(settings_, account.Name, key_id);
    if (!Store(record, account)) return false;
    if (!files_.KeyExists(key_id)) return Fail("The FTP account was not stored");
    new_key_id_ = key_id;
    return true;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

bool TFTPAccounts::FindAccountRecord(TKeysDB& db, std::string_view key_id, TKeyRecord& record) {
  files_.Engine().OpenKeysDB(db, files_.Engine().RecipientsFile, files_.Engine().SharedRecipientsFile);
  InitKeyRecord(record);
  if (!db.FindKey(key_id, record)) return Fail("No FTP account " + std::string(key_id));
  // Records of other key types can be found in the same tables; this test keeps them from being
  // read or deleted as accounts.
  if (record.KeyType != settings_.KeyType) return Fail(std::string(key_id) + " is not an FTP account");
  return true;
}

bool TFTPAccounts::ReadFTPAccount(std::string_view key_id_or_line, TKeyRecord& record, TFTPAccount& account) {
  const std::string key_id = KeyIdOfDisplayName(key_id_or_line);
  MemoryStream block;
  try {
    TKeysDB db;
    // A local record, so the caller's one is filled only after the block has opened and been
    // decoded.
    TKeyRecord found;
    if (!FindAccountRecord(db, key_id, found)) return false;
    if (!db.DecryptBlock1(found, block)) return Fail("The FTP account " + key_id + " cannot be opened");
    account = FTPAccountFromBlock(block.Bytes());
    WipeStream(block);
    CopyKeyRecord(found, record);
    return true;
  } catch (const std::exception& e) {
    WipeStream(block);
    return Fail(e.what());
  }
}

// An account whose block no longer opens can still be removed.
bool TFTPAccounts::RemoveFTPAccount(std::string_view key_id) {
  try {
    TKeysDB db;
    TKeyRecord record;
    if (!FindAccountRecord(db, key_id, record)) return false;
    if (!files_.Engine().DeleteRecipientKey(record.KeyId)) return Fail("The FTP account cannot be deleted");
    return true;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

bool TFTPAccounts::SetFTPDefaultKey(std::string_view key_id, std::string_view default_key_id) {
  TKeyRecord record;
  TFTPAccount account;
  if (!ReadFTPAccount(key_id, record, account)) return false;
  try {
    // An ID over 10 characters makes the packing in Store throw, which ends as False with the
    // stored record unchanged.
    account.DefaultKeyId = std::string(default_key_id);
    return Store(record, account);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

bool TFTPAccounts::ConnectFTPAccount(std::string_view key_id_or_line, IFtpClient& client) {
  // A connected client is taken as it is: the key ID is not looked up and the client's settings
  // stay.
  if (client.Connected()) return true;
  TKeyRecord record;
  TFTPAccount account;
  if (!ReadFTPAccount(key_id_or_line, record, account)) return false;
  try {
    client.TimeoutSeconds = settings_.TimeoutSeconds;
    client.Binary = true;
    client.Port = settings_.Port;
    client.Host = account.Server;
    client.UserName = account.Login;
    client.Password = account.Password;
    // The direct attempt comes first even when ViaProxy is set; a non-empty Proxy alone decides
    // whether there is a second one.
    if (!client.Connect() && !account.Proxy.empty()) {
      client.TimeoutSeconds = settings_.ProxyTimeoutSeconds;
      client.Port = account.ProxyPort.empty() ? settings_.Port : account.ProxyPort;
      client.Host = account.Proxy;
      // The proxy learns the real server from the user name: login ann on host files becomes
      // ann@files, with the account's own password.
      client.UserName = account.Login + "@" + account.Server;
      client.Connect();
    }
    if (!client.Connected()) {
      last_error_ = client.LastError();
      client.Quit();
      return false;
    }
    if (!account.RootFolder.empty() && !client.ChangeFolder(account.RootFolder)) {
      last_error_ = client.LastError();
      client.Quit();
      return false;
    }
    // Set only once a named root folder has opened, as later listings are joined to it.
    client.StartFolder = account.RootFolder;
    return true;
  } catch (const std::exception& e) {
    client.Quit();
    return Fail(e.what());
  }
}

}  // namespace tesser

/*
 * Packs an account into one fixed-size block and unpacks it again. Both directions use the same
 * offset and width constants and a matching pair of string helpers, so a change to a field's place
 * or width reaches both. Packing refuses a text that does not fit, while unpacking cuts a length
 * byte that is too large. The block holds the password in clear, and is wiped here only when
 * packing fails.
 */
#include "desktop/FtpAccount.h"

#include <algorithm>

#include "platform/SecureWipe.h"

namespace tesser {
namespace {

// The width leaves out the length byte, so a field takes width + 1 bytes: the name at 0 with width
// 64 ends at 64, and the server starts at 65.
void PutString(TFTPAccountBlock& block, std::size_t offset, std::size_t width, const std::string& text,
               const char* field) {
  if (text.size() > width)
    throw EFTPAccount(std::string("The FTP account's ") + field + " is longer than " + std::to_string(width) +
                      " characters");
  block[offset] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), block.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

std::string GetString(std::span<const std::uint8_t> block, std::size_t offset, std::size_t width) {
  // A stored length of 200 in the default key's field becomes 10, so the copy ends at byte 276,
  // before the via byte at 277.
  const std::size_t length = std::min<std::size_t>(block[offset], width);
  return std::string(block.begin() + static_cast<std::ptrdiff_t>(offset + 1),
                     block.begin() + static_cast<std::ptrdiff_t>(offset + 1 + length));
}

}  // namespace

TFTPAccount::~TFTPAccount() { WipeString(Password); }

TFTPAccountBlock FTPAccountToBlock(const TFTPAccount& account) {
  using A = TFTPAccount;
  TFTPAccountBlock block{};
  try {
    PutString(block, A::kNameOffset, A::kMaxName, account.Name, "name");
    PutString(block, A::kServerOffset, A::kMaxServer, account.Server, "server");
    PutString(block, A::kRootOffset, A::kMaxRoot, account.RootFolder, "root folder");
    PutString(block, A::kLoginOffset, A::kMaxLogin, account.Login, "login");
    PutString(block, A::kPasswordOffset, A::kMaxPassword, account.Password, "password");
    PutString(block, A::kDefaultKeyOffset, A::kMaxDefaultKey, account.DefaultKeyId, "default key");
    block[A::kViaOffset] = account.ViaProxy ? 1 : 0;
    PutString(block, A::kProxyOffset, A::kMaxProxy, account.Proxy, "proxy server");
    PutString(block, A::kPortOffset, A::kMaxPort, account.ProxyPort, "proxy port");
    block[A::kEndOffset] = account.EndMark;
  } catch (...) {
    // The password may already be copied when a later field throws, as a five-character proxy port
    // does.
    WipeBytes(block);
    throw;
  }
  return block;
}

TFTPAccount FTPAccountFromBlock(std::span<const std::uint8_t> block) {
  using A = TFTPAccount;
  if (block.size() < A::kBlockSize) throw EFTPAccount("The FTP account's data is incomplete");
  TFTPAccount account;
  account.Name = GetString(block, A::kNameOffset, A::kMaxName);
  account.Server = GetString(block, A::kServerOffset, A::kMaxServer);
  account.RootFolder = GetString(block, A::kRootOffset, A::kMaxRoot);
  account.Login = GetString(block, A::kLoginOffset, A::kMaxLogin);
  account.Password = GetString(block, A::kPasswordOffset, A::kMaxPassword);
  account.DefaultKeyId = GetString(block, A::kDefaultKeyOffset, A::kMaxDefaultKey);
  account.ViaProxy = block[A::kViaOffset] == 1;
  account.Proxy = GetString(block, A::kProxyOffset, A::kMaxProxy);
  account.ProxyPort = GetString(block, A::kPortOffset, A::kMaxPort);
  account.EndMark = block[A::kEndOffset];
  return account;
}

}  // namespace tesser

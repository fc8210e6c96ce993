#pragma once
// TFTPAccount: one secure FTP account as its key record's first block holds it, 317 bytes of strings
// with their length byte first:
//   0 name (64), 65 server (64), 130 root folder (64; empty: the login folder), 195 five unused bytes,
//   200 login (32), 233 password (32, in clear inside the sealed block), 266 default key ID (10),
//   277 connect via (1 a network proxy, 0 a dial-up profile), 278 proxy address or profile name (32),
//   311 proxy port (4), 316 the value 1.
//
// Writing raises EFTPAccount when a text is longer than its field; reading clamps each length byte to
// its field and raises EFTPAccount only for a block shorter than 317 bytes.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/Exception.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EFTPAccount, Exception);

struct TFTPAccount {
  static constexpr std::size_t kBlockSize = 317;
  static constexpr std::size_t kNameOffset = 0, kServerOffset = 65, kRootOffset = 130, kLoginOffset = 200,
                               kPasswordOffset = 233, kDefaultKeyOffset = 266, kViaOffset = 277,
                               kProxyOffset = 278, kPortOffset = 311, kEndOffset = 316;
  static constexpr std::size_t kMaxName = 64, kMaxServer = 64, kMaxRoot = 64, kMaxLogin = 32,
                               kMaxPassword = 32, kMaxDefaultKey = 10, kMaxProxy = 32, kMaxPort = 4;

  TFTPAccount() = default;
  TFTPAccount(const TFTPAccount&) = default;
  TFTPAccount& operator=(const TFTPAccount&) = default;
  ~TFTPAccount();  // wipes the password

  std::string Name;
  std::string Server;
  std::string RootFolder;
  std::string Login;
  std::string Password;
  std::string DefaultKeyId;
  bool ViaProxy = true;
  std::string Proxy;  // proxy address, or the dial-up profile's name
  std::string ProxyPort;
  std::uint8_t EndMark = 1;
};

using TFTPAccountBlock = std::array<std::uint8_t, TFTPAccount::kBlockSize>;

// The block of the account; the caller wipes it (WipeBytes) once sealed.
TFTPAccountBlock FTPAccountToBlock(const TFTPAccount& account);
TFTPAccount FTPAccountFromBlock(std::span<const std::uint8_t> block);

}  // namespace tesser

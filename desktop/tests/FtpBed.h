#pragma once
// Secure FTP accounts for tests: a logged-on desktop engine, its file set and account operations, and
// accounts made from a few fields.
#include <memory>
#include <string>

#include "desktop/FtpAccounts.h"
#include "desktop/tests/ArchiveBed.h"

namespace tesser::testing {

class FtpBed : public ArchiveBed {
 protected:
  void SetUp() override {
    ArchiveBed::SetUp();
    engine = Desktop("Alice");
    files = FileSet(*engine, "");
    accounts = std::make_unique<TFTPAccounts>(*files, MakeFTPSettings("3.0", work.Path().string() + "/"));
  }

  static TFTPAccount Account(const std::string& name, const std::string& server, const std::string& login,
                             const std::string& password, const std::string& root = "") {
    TFTPAccount account;
    account.Name = name;
    account.Server = server;
    account.RootFolder = root;
    account.Login = login;
    account.Password = password;
    return account;
  }

  // Stores the account and gives its key ID.
  std::string Add(const TFTPAccount& account) {
    EXPECT_TRUE(accounts->AddFTPAccount(account)) << accounts->LastError();
    return accounts->NewKeyId();
  }

  std::unique_ptr<TTesserMGR> engine;
  std::unique_ptr<TDesktopFileSet> files;
  std::unique_ptr<TFTPAccounts> accounts;
};

}  // namespace tesser::testing

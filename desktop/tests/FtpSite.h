#pragma once
// The site of the FTP tests: alice's home on a private pyftpdlib server on port 21 of the test program's
// own loopback address (the port an account's server is reached on; only root may take it, and CI runs
// as root). pub/ holds Docs/, "My Notes/", 100%#1/deep.txt and a.txt; docs is a link to /var/x.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "desktop/tests/ArchiveBed.h"
#include "desktop/tests/FtpPeer.h"
#include "platform/testing/TempDir.h"

namespace tesser::testing {

struct FtpSite {
  static bool CanStart() { return ::geteuid() == 0; }
  static constexpr char kCannotStart[] = "the FTP server needs port 21, which needs root";
  static constexpr char kUser[] = "alice";
  static constexpr char kPassword[] = "wonder";

  void Start() {
    home = folder.Path() / kUser;
    std::filesystem::create_directories(home / "pub/Docs");
    std::filesystem::create_directories(home / "pub/My Notes");
    std::filesystem::create_directories(home / "pub/100%#1");
    WriteText(home / "pub/a.txt", "hi");
    WriteText(home / "pub/100%#1/deep.txt", "deep");
    std::filesystem::create_symlink("/var/x", home / "docs");
    server = std::make_unique<FtpPeer>(PrivateLoopback(1), 21,
                                       std::vector<FtpPeer::User>{{kUser, kPassword, home}});
  }
  const std::string& Address() const { return server->Address(); }

  TempDir folder;
  std::filesystem::path home;
  std::unique_ptr<FtpPeer> server;
};

}  // namespace tesser::testing

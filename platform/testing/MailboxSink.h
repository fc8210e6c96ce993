#pragma once
// A real SMTP server for tests: an aiosmtpd sink that stores every message it accepts in a maildir.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/testing/FileBytes.h"
#include "platform/testing/TestPeer.h"

namespace tesser::testing {

class MailboxSink {
 public:
  // Makes the maildir and starts the sink on address:port; raises as TestPeer does.
  MailboxSink(const std::string& address, std::uint16_t port, const std::filesystem::path& maildir)
      : maildir_(Prepared(maildir)),
        peer_({.argv = {"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l", address + ":" + std::to_string(port),
                        "-c", "aiosmtpd.handlers.Mailbox", maildir_.string()},
               .address = address,
               .port = port}) {}

  // Every message stored so far, one after the other ("" before the first).
  std::string Stored() const {
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(maildir_))
      if (entry.is_regular_file()) text += FileBytes(entry.path().string());
    return text;
  }

 private:
  static std::filesystem::path Prepared(const std::filesystem::path& maildir) {
    for (const char* part : {"tmp", "new", "cur"}) std::filesystem::create_directories(maildir / part);
    return maildir;
  }

  std::filesystem::path maildir_;
  TestPeer peer_;
};

}  // namespace tesser::testing

#pragma once
// A private dovecot for tests: POP3 and IMAP on a loopback address and free ports of the test's own, its
// configuration, run and state folders, log, users file and maildirs all inside the folder given, and
// TLS offered (a fresh self-signed certificate) so that STLS and STARTTLS are there to be hidden.
// Plain-text logins are allowed. Every user's mail belongs to one numeric uid (no system account);
// as root that is kMailUid, otherwise the running user.
//
// The constructor raises std::runtime_error, with dovecot's own words, when the certificate cannot be
// made or dovecot does not start; Deliver raises it when the file cannot be written.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/TestPeer.h"

namespace tesser::testing {

class DovecotPeer {
 public:
  static constexpr uid_t kMailUid = 5000;

  struct User {
    std::string name;      // the login, e.g. "bob@example.test"
    std::string password;  // stored as plain text
  };

  DovecotPeer(const std::filesystem::path& folder, const std::string& address,
              const std::vector<User>& users);
  ~DovecotPeer();  // SIGTERM to dovecot's master (its stop takes about a second)
  DovecotPeer(const DovecotPeer&) = delete;
  DovecotPeer& operator=(const DovecotPeer&) = delete;

  const std::string& Address() const { return address_; }
  std::uint16_t Pop3Port() const { return pop3_port_; }
  std::uint16_t ImapPort() const { return imap_port_; }

  // Drops message, bytes as given, into the user's Maildir/new as the next file (files sort, and so
  // take their UIDs, in the order delivered). Returns the file's path.
  std::filesystem::path Deliver(const std::string& user, const std::string& message);
  // The user's Maildir.
  std::filesystem::path Maildir(const std::string& user) const;
  // dovecot's log so far.
  std::string Log() const;

 private:
  void WriteConfig(const std::vector<User>& users);
  void OpenPathForMailUid() const;

  std::filesystem::path folder_;
  std::string address_;
  std::uint16_t pop3_port_ = 0;
  std::uint16_t imap_port_ = 0;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  int delivered_ = 0;
  std::unique_ptr<TestPeer> peer_;
};

}  // namespace tesser::testing

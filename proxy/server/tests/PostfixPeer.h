#pragma once
// A private postfix for tests: its configuration, queue, log and mail all in one folder of the test, on
// a loopback address and port of the test's own. Mail for a.test and b.test goes into one maildir per
// domain (postfix's Delivered-To names the recipient); every other domain is refused or, if it got in,
// bounced by an error transport, so nothing leaves the machine. STARTTLS is offered on a self-signed
// certificate made in the folder.
//
// Postfix runs only as root: Unavailable() says why it cannot run here (the test then skips). The
// constructor raises std::runtime_error, with postfix's own words, when it does not start.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/TestPeer.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser::testing {

class PostfixPeer {
 public:
  // Empty when postfix can run here, else the reason.
  static std::string Unavailable();

  // Starts postfix in folder / "postfix" on address and a free port; folder is a TempDir of the test.
  PostfixPeer(const std::filesystem::path& folder, const std::string& address);
  ~PostfixPeer();
  PostfixPeer(const PostfixPeer&) = delete;
  PostfixPeer& operator=(const PostfixPeer&) = delete;

  const std::string& Address() const { return address_; }
  std::uint16_t Port() const { return port_; }
  std::string HostPort() const { return address_ + ":" + std::to_string(port_); }

  // The files delivered to the domain's maildir (oldest first), once at least count are there; fewer
  // when the wait (times TimeScale()) ran out.
  std::vector<std::string> WaitForMail(const std::string& domain, std::size_t count,
                                       std::chrono::milliseconds wait = std::chrono::minutes(2)) const;
  // What the domain's maildir holds now.
  std::vector<std::string> Mail(const std::string& domain) const;
  // Postfix's log so far.
  std::string Log() const;

 private:
  std::filesystem::path base_;
  std::string address_;
  std::uint16_t port_ = 0;
  std::unique_ptr<TestPeer> peer_;
};

}  // namespace tesser::testing

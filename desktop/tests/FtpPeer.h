#pragma once
// A private pyftpdlib server for tests, started by its launcher (data/ftppeer.py) with Debian's Python:
// users with full rights in their home folders, passive ports pinned beside the control port's address,
// and a wrong password answered at once. Raises std::runtime_error, with the server's words, when it
// does not start.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "platform/testing/TestPeer.h"

namespace tesser::testing {

class FtpPeer {
 public:
  static constexpr char kPython[] = "/usr/bin/python3";
  static constexpr int kFirstPassivePort = 40000;
  static constexpr int kPassivePorts = 20;

  struct User {
    std::string name;
    std::string password;
    std::filesystem::path home;
  };

  FtpPeer(const std::string& address, std::uint16_t port, const std::vector<User>& users)
      : address_(address), port_(port) {
    std::vector<std::string> argv = {
        kPython,
        Launcher(),
        "--address",
        address,
        "--port",
        std::to_string(port),
        "--passive",
        std::to_string(kFirstPassivePort) + "-" + std::to_string(kFirstPassivePort + kPassivePorts - 1)};
    for (const User& user : users) {
      std::filesystem::create_directories(user.home);
      argv.insert(argv.end(), {"--user", user.name, user.password, user.home.string()});
    }
    peer_ = std::make_unique<TestPeer>(TestPeerOptions{.argv = argv, .address = address, .port = port});
  }

  // A port of at most four digits that is free on the address just now. Raises std::runtime_error.
  static std::uint16_t FreeShortPort(const std::string& address) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1)
      throw std::runtime_error("not an IPv4 address: " + address);
    for (std::uint16_t port = 2121; port < 10000; ++port) {
      UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      where.sin_port = htons(port);
      if (fd.Valid() && ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0)
        return port;
    }
    throw std::runtime_error("no free port below 10000 on " + address);
  }

  // The launcher beside this header, whichever test program includes it (by the source folder, as a
  // compiler cache may hand __FILE__ over as a relative path).
  static std::string Launcher() { return TM_SOURCE_DIR "/desktop/tests/data/ftppeer.py"; }

  const std::string& Address() const { return address_; }
  std::uint16_t Port() const { return port_; }

 private:
  std::string address_;
  std::uint16_t port_;
  std::unique_ptr<TestPeer> peer_;
};

}  // namespace tesser::testing

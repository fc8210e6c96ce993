/*
 * Tries out network addresses and puts the outcome into text for a page. Both tests first turn the
 * entry into a dotted IPv4 address with ResolveIPv4, then open a real socket on it: one listens
 * and closes again, the other connects and reads a greeting. Socket errors are caught and become
 * messages, so the caller reads the result from the returned struct, whose defaults stand for
 * failure.
 */
#include "setup/AddressTest.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "mail/SmtpReply.h"
#include "platform/Socket.h"

namespace tesser {
namespace {

// A reply line longer than this is no greeting.
constexpr std::size_t kGreetingLineCap = 1000;

// Takes digits only: from_chars accepts no blank or plus sign, and the end check refuses a rest as
// in "25x". "0", "65536" and an empty text fail too, and port is then left as it was.
bool ParsePort(const std::string& text, std::uint16_t& port) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
  return text;
}

}  // namespace

std::vector<std::string> LocalIPv4Addresses() {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return addresses;
  // Frees the whole list on every way out, so the addresses are copied into strings before that.
  const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An interface may have no address at all, so the null check must come before the family is
    // read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP))
      continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) continue;
    if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.emplace_back(text);
  }
  return addresses;
}

bool ResolveIPv4(const std::string& name, std::string& dotted, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type the resolver would list each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (rc != 0) {
    // EAI_SYSTEM means that the reason is in errno; the other codes have their own texts.
    error = rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc);
    return false;
  }
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
  char text[INET_ADDRSTRLEN] = {};
  // A successful lookup has at least one entry. The first one is taken and the others are not
  // tried.
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  dotted = text;
  return true;
}

std::string AddressErrorText(const std::string& error) {
  return "An error \"" + error + "\"\r\nprevents this address from being used";
}

// Result stays Failed unless a later step changes it, so the early return need only set the
// message. The messages show the entry as typed, while the socket gets the dotted address.
TAddressTest TestListenAddress(const std::string& entry, std::uint16_t port) {
  TAddressTest test;
  std::string error;
  if (!ResolveIPv4(entry, test.Dotted, error)) {
    test.Message = AddressErrorText(error);
    return test;
  }
  try {
    Socket listener = Socket::ListenTcp(test.Dotted, port, 1);
    listener.Close();
    test.Result = TAddressTest::Listened;
    test.Message = "The Address " + entry + " was successfully tested";
  } catch (const ESocketError& e) {
    // The socket layer ends its text with the system's reason.
    const std::string text = e.what();
    const std::string in_use = std::strerror(EADDRINUSE);
    // The exception is judged by its text alone: one ending in the system's words for EADDRINUSE
    // means that another socket holds the port. This breaks if the socket layer adds anything
    // after the reason.
    if (text.size() >= in_use.size() &&
        text.compare(text.size() - in_use.size(), in_use.size(), in_use) == 0) {
      test.Result = TAddressTest::InUse;
      test.Message =
          "The address is already in use for SMTP email connections.\r\nIf you are installing TesserMail on "
          "the "
          "same computer as an\r\nemail server then this is normal, however, you will have to \r\nadjust the "
          "port "
          "settings on your email server.";
    } else {
      test.Message = AddressErrorText(text);
    }
  }
  return test;
}

TServerTest TestMailServer(const std::string& address, const std::string& port_text,
                           std::chrono::milliseconds wait) {
  TServerTest test;
  std::string error;
  std::uint16_t port = 0;
  // The port is checked first, so a mistyped one costs no name lookup.
  if (!ParsePort(port_text, port)) {
    test.Message = AddressErrorText("The port " + port_text + " is not a number from 1 to 65535");
    return test;
  }
  if (!ResolveIPv4(address, test.Dotted, error)) {
    test.Message = AddressErrorText(error);
    return test;
  }
  // Connecting and reading share this one deadline. With a wait of 5000 ms and 2000 ms spent on
  // connecting, 3000 ms remain for all lines of the reply together.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  const auto left = [&] {
    // Once the deadline has passed, the difference is negative; it is held at zero so that
    // ReadLine never gets a negative wait.
    return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      deadline - std::chrono::steady_clock::now()));
  };
  TSmtpReply reply;
  try {
    Socket server = Socket::ConnectTcp(test.Dotted, port, wait);
    reply = ReadSmtpReply([&]() -> std::optional<std::string> {
      std::string line;
      // A line that does not arrive in time ends the reply through nullopt, not through an
      // exception.
      if (!server.ReadLine(line, kGreetingLineCap, left())) return std::nullopt;
      return line;
    });
  } catch (const ESocketError& e) {
    test.Message = AddressErrorText(e.what());
    return test;
  }
  if (reply.Code == 220) {
    test.Greeted = true;
    test.Message = "The server " + address +
                   " was successfully tested\r\nThe Server responded with the "
                   "identification\r\n" +
                   Joined(reply.Lines);
  } else {
    test.Message = "The server was successfully contacted but responded\r\nwith an error:\r\n" +
                   (reply.Empty() ? std::string("554 Server Timeout") : Joined(reply.Lines));
  }
  return test;
}

}  // namespace tesser

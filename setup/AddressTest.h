#pragma once
// The gateway pages' tests of addresses and mail servers: the machine's own IPv4 addresses, a name
// resolved to a dotted address, whether the proxy could listen on an address, and whether a mail
// server greets. Each answers with the message the page shows.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tesser {

// The IPv4 address of each interface that is up, in the system's order, without repeats.
std::vector<std::string> LocalIPv4Addresses();

// The dotted IPv4 address of a name or address; false with the resolver's text in error.
bool ResolveIPv4(const std::string& name, std::string& dotted, std::string& error);

struct TAddressTest {
  enum Outcome { Listened, InUse, Failed } Result = Failed;
  std::string Dotted;   // the address tested (Listened, InUse)
  std::string Message;  // what the page shows
};

// Resolves the entry and listens on it at port for a moment.
TAddressTest TestListenAddress(const std::string& entry, std::uint16_t port);

// The message of an address that cannot be used, for the system's error text.
std::string AddressErrorText(const std::string& error);

struct TServerTest {
  bool Greeted = false;  // the server's first reply has code 220
  std::string Dotted;    // the address connected to
  std::string Message;
};

// Connects to address:port and reads the server's first reply, waiting at most wait in all.
TServerTest TestMailServer(const std::string& address, const std::string& port,
                           std::chrono::milliseconds wait);

}  // namespace tesser

/*
 * Writes resolver files to a temporary folder and checks which addresses ReadNameServers returns
 * and in what order. Lines it cannot use are passed over without an error, and a missing file
 * gives an empty list.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/TempDir.h"
#include "setup/NameServers.h"

namespace tesser {
namespace {

TEST(NameServers, EachNameserverLineInOrder) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> servers;
  } cases[] = {
      {"usual",
       "# made by the DHCP client\nsearch example.org\nnameserver 10.0.0.53\nnameserver ::1\n",
       {"10.0.0.53", "::1"}},
      {"blanks, tabs, CR LF and options after the address",
       "  nameserver\t192.168.1.1  # home\r\noptions ndots:2\r\n",
       {"192.168.1.1"}},
      {"comments and other words",
       "#nameserver 1.1.1.1\n; nameserver 2.2.2.2\nnameservers 3.3.3.3\nNAMESERVER 4.4.4.4\n",
       {}},
      {"no address or not an address",
       "nameserver\nnameserver dns.example.org\nnameserver 9.9.9.9\n",
       {"9.9.9.9"}},
      {"last line without its end", "nameserver 8.8.8.8", {"8.8.8.8"}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    std::ofstream(dir / "resolv.conf", std::ios::binary) << c.text;
    EXPECT_EQ(ReadNameServers(dir / "resolv.conf"), c.servers);
  }
}

TEST(NameServers, AMissingFileHasNoneAndAHugeOneIsReadOnlyInPart) {
  testing::TempDir dir;
  EXPECT_TRUE(ReadNameServers(dir / "missing").empty());
  {
    std::ofstream out(dir / "resolv.conf", std::ios::binary);
    out << "nameserver 10.1.1.1\n" << std::string(kResolverFileCap, '#') << "\nnameserver 10.2.2.2\n";
  }
  EXPECT_EQ(ReadNameServers(dir / "resolv.conf"), std::vector<std::string>{"10.1.1.1"});
}

}  // namespace
}  // namespace tesser

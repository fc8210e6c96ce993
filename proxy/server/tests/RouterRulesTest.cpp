// The router's decisions that need no socket: access lists, the forward map and the reply time-outs.
#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "platform/testing/TempDir.h"
#include "proxy/server/AccessList.h"
#include "proxy/server/ForwardMap.h"
#include "proxy/server/ReplyTimeouts.h"

namespace tesser {
namespace {

using testing::TempDir;

// Pure decisions checked through tables: a row is written to a WS.INI in a temp folder of its own,
// one function is asked, and its answer is compared, so rows can't see each other's entries.
// CheckRouterAccess judges the peer address together with the local address it reached.
// FindForwardServer takes the same pair plus the local port and reports the key that matched as
// well as host and port. ForCommType reads no settings; it derives three time-outs from one
// number.
TEST(AccessListTest, AdmitsOnlyAllowedAndNotDeniedPeers) {
  struct Case {
    const char* name;
    std::vector<std::string> allowed;
    std::vector<std::string> denied;
    std::string peer;
    std::string local;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"mask admits the network", {"192.168.1.0:255.255.255.0"}, {}, "192.168.1.77", "192.168.1.1", true},
      {"mask refuses another network", {"192.168.1.0:255.255.255.0"}, {}, "192.168.2.77", "192.168.1.1", false},
      {"exact address", {"10.0.0.5"}, {}, "10.0.0.5", "10.0.0.1", true},
      {"exact address only", {"10.0.0.5"}, {}, "10.0.0.6", "10.0.0.1", false},
      {"empty list admits nobody", {}, {}, "127.0.0.1", "127.0.0.1", false},
      {"deny wins", {"10.0.0.0:255.0.0.0"}, {"10.1.2.3"}, "10.1.2.3", "10.0.0.1", false},
      {"deny by mask", {"10.0.0.0:255.0.0.0"}, {"10.1.0.0:255.255.0.0"}, "10.1.9.9", "10.0.0.1", false},
      {"a local mail program reaching 127.0.2.5", {"127.0.2.0:255.255.255.0"}, {}, "127.0.0.1", "127.0.2.5", true},
      {"127.0.1.N as well", {"127.0.1.0:255.255.255.0"}, {}, "127.0.0.1", "127.0.1.9", true},
      {"a remote peer is not judged by the local address", {"10.9.0.0:255.255.0.0"}, {}, "192.168.5.5", "10.9.0.1",
       false},
      {"a denied local address refuses the loopback peer", {"127.0.0.0:255.0.0.0"}, {"127.0.2.5"}, "127.0.0.1",
       "127.0.2.5", false},
      {"a malformed entry matches nothing", {"not-an-address", "10.0.0.5:255.x"}, {}, "10.0.0.5", "10.0.0.1",
       false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    IniFile ini(dir / "WS.INI");
    // The entry is the key name itself, mask included; the value stays empty.
    for (const std::string& entry : c.allowed) ini.WriteString("ACCESS ALLOWED", entry, "");
    for (const std::string& entry : c.denied) ini.WriteString("ACCESS Deny", entry, "");
    EXPECT_EQ(CheckRouterAccess(ini, c.peer, c.local), c.admitted) << c.name;
  }
}

TEST(ForwardMapTest, MostSpecificKeyWinsAndGivesHostAndPort) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> map;
    std::string key;
    std::string host;
    std::string port;
  };
  // Peer 10.0.0.9 connected to 127.0.2.1 on port 25.
  const std::vector<Case> cases = {
      {"peer to local and port first",
       {{"127.0.2.1:25", "b:26"}, {"10.0.0.9to127.0.2.1:25", "a:27"}},
       "10.0.0.9to127.0.2.1:25",
       "a",
       "27"},
      {"peer to local", {{"10.0.0.9to127.0.2.1", "a"}, {"127.0.2.1", "b"}}, "10.0.0.9to127.0.2.1", "a", "25"},
      {"peer to any address and port", {{"10.0.0.9to0.0.0.0:25", "a:1"}}, "10.0.0.9to0.0.0.0:25", "a", "1"},
      {"peer to any address", {{"10.0.0.9to0.0.0.0", "a:2"}, {"0.0.0.0", "b"}}, "10.0.0.9to0.0.0.0", "a", "2"},
      {"local address and port", {{"127.0.2.1:25", "mail.example.test:587"}}, "127.0.2.1:25",
       "mail.example.test", "587"},
      {"local address without port takes the local port", {{"127.0.2.1", "mail.example.test"}}, "127.0.2.1",
       "mail.example.test", "25"},
      {"any address and port", {{"0.0.0.0:25", "x:9"}, {"0.0.0.0", "y"}}, "0.0.0.0:25", "x", "9"},
      {"any address", {{"0.0.0.0", "y"}}, "0.0.0.0", "y", "25"},
      {"NONE is passed over", {{"127.0.2.1:25", "NONE"}, {"127.0.2.1", "z:3"}}, "127.0.2.1", "z", "3"},
      {"another port's key does not count", {{"127.0.2.1:110", "p:110"}}, "", "", ""},
      {"nothing mapped", {}, "", "", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    IniFile ini(dir / "WS.INI");
    for (const auto& [key, value] : c.map) ini.WriteString("OutMapServer", key, value);
    // Without a fifth argument, a mapped value that has no port takes the local port, here 25.
    const TForwardServer server = FindForwardServer(ini, "10.0.0.9", "127.0.2.1", "25");
    // The matched key shows which rule won, even where two keys would give the same port. The
    // first row writes the less specific key first, so the order in the file must not decide. With
    // no match, key, host and port are all empty.
    EXPECT_EQ(server.Key, c.key) << c.name;
    EXPECT_EQ(server.Host, c.host) << c.name;
    EXPECT_EQ(server.Port, c.port) << c.name;
  }
}

TEST(ForwardMapTest, AValueWithoutAPortTakesTheProtocolsPort) {
  TempDir dir;
  IniFile ini(dir / "WS.INI");
  ini.WriteString("OutMapServer", "127.0.2.1:1110", "pop.example.test");
  ini.WriteString("OutMapServer", "127.0.2.1:2525", "smtp.example.test:587");
  // The last argument is the port for values without one: the router listens on 1110, but the
  // server is reached on 110, not 1110.
  const TForwardServer pop = FindForwardServer(ini, "127.0.0.1", "127.0.2.1", "1110", "110");
  EXPECT_EQ(pop.Host, "pop.example.test");
  EXPECT_EQ(pop.Port, "110");
  EXPECT_TRUE(pop.PortDefaulted);
  const TForwardServer smtp = FindForwardServer(ini, "127.0.0.1", "127.0.2.1", "2525", "25");
  EXPECT_EQ(smtp.Port, "587");
  // A port written in the map wins over the default, and the flag tells the two apart.
  EXPECT_FALSE(smtp.PortDefaulted);
}

TEST(ReplyTimeoutsTest, FollowCommTypeWithinItsRange) {
  struct Case {
    int comm_type;
    int reply, end_of_data, long_wait;
  };
  // The rows follow 160 - 20n, 80 - 10n and 450 - 30n, with n held to 0..5. For 3 that gives 100,
  // 50 and 360; -4 counts as 0 and 99 as 5.
  for (const Case& c : std::vector<Case>{{5, 60, 30, 300},
                                         {0, 160, 80, 450},
                                         {3, 100, 50, 360},
                                         {1, 140, 70, 420},
                                         {-4, 160, 80, 450},
                                         {99, 60, 30, 300}}) {
    const TReplyTimeouts timeouts = TReplyTimeouts::ForCommType(c.comm_type);
    EXPECT_EQ(timeouts.Reply.count(), c.reply) << c.comm_type;
    EXPECT_EQ(timeouts.EndOfData.count(), c.end_of_data) << c.comm_type;
    EXPECT_EQ(timeouts.Long.count(), c.long_wait) << c.comm_type;
  }
}

}  // namespace
}  // namespace tesser

// The MX lookup against a real DNS server: dnsmasq answering from its own records on a private loopback
// address, forwarding nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testing/TestPeer.h"
#include "platform/testing/TimeScale.h"
#include "proxy/server/MXLookup.h"
#include "proxy/server/tests/FakeMailPeers.h"

namespace tesser {
namespace {

using namespace std::chrono_literals;
using testing::PrivateLoopback;
using Hosts = std::vector<std::string>;

// Hang guard for the answers dnsmasq gives.
const auto kReplyWait = testing::Scaled(30s);

// Each test gets a dnsmasq of its own, plus options that point both the lookup's queries and its
// host probes at loopback addresses. The resolver notes in asked_ the hosts it is asked for, so a
// test can tell which were probed and in what order.
class MXLookupDnsmasqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string address = PrivateLoopback(3);
    options_.dns_port = testing::FreePort(address);
    // The port is chosen before the start because it goes into the arguments. --local=/#/ makes
    // dnsmasq answer names it has no record for by itself, which is where the code 3 of the
    // unknown domain comes from. The MX records are given out of preference order: 20, 10, 30.
    dnsmasq_ = std::make_unique<testing::TestPeer>(testing::TestPeerOptions{
        .argv = {"/usr/sbin/dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null", "--no-resolv",
                 "--no-hosts", "--local=/#/", "--port=" + std::to_string(options_.dns_port),
                 "--listen-address=" + address, "--bind-interfaces", "--pid-file=", "--log-facility=-",
                 "--log-queries", "--mx-host=example.test,mx-a.example.test,20",
                 "--mx-host=example.test,mx-b.example.test,10", "--mx-host=example.test,mx-c.example.test,30",
                 "--cname=alias.test,example.test"},
        .address = address,
        .port = options_.dns_port});
    server_ = address;

    options_.probe_port = testing::FreePort(PrivateLoopback(11));
    options_.probe_wait = testing::Scaled(2s);
    // Names arrive here with a closing dot. mx-c has no address, and a probe that went on past
    // mx-a would show up as a third entry in asked_.
    options_.resolve_host = [this](const std::string& host) {
      asked_.push_back(host);
      if (host == "mx-a.example.test.") return PrivateLoopback(11);
      if (host == "mx-b.example.test.") return PrivateLoopback(12);  // nothing listens there
      throw std::runtime_error("no test address for " + host);
    };
  }

  std::unique_ptr<testing::TestPeer> dnsmasq_;
  std::string server_;
  TMXLookupOptions options_;
  Hosts asked_;
};

TEST_F(MXLookupDnsmasqTest, LowestPreferenceWithoutProbing) {
  EXPECT_EQ(LookupMailHost(server_, "", "example.test", kReplyWait, false, options_), "mx-b.example.test.");
  // alias.test has only a CNAME record, so the MX hosts come from its target.
  EXPECT_EQ(QueryMXServer(server_, "alias.test", false, kReplyWait, options_), "mx-b.example.test.");
  EXPECT_TRUE(asked_.empty());
}

TEST_F(MXLookupDnsmasqTest, FirstGreetingHostWithProbing) {
  // mx-b has preference 10 and is tried first, but fails; mx-a with 20 then greets.
  testing::FakeGreeter greeter(PrivateLoopback(11), options_.probe_port, "220 mx-a ESMTP\r\n");
  EXPECT_EQ(LookupMailHost(server_, "", "example.test", kReplyWait, true, options_), "mx-a.example.test.");
  EXPECT_EQ(asked_, (Hosts{"mx-b.example.test.", "mx-a.example.test."}));
  asked_.clear();
  EXPECT_EQ(LookupMailHost("", server_, "alias.test", kReplyWait, true, options_), "mx-a.example.test.");
  EXPECT_EQ(asked_, (Hosts{"mx-b.example.test.", "mx-a.example.test."}));
}

TEST_F(MXLookupDnsmasqTest, UnknownDomainIsANameError) {
  EXPECT_EQ(QueryMXServer(server_, "nothing.test", false, kReplyWait, options_), "ERR:DNS DNS Error code 3");
  // The second server is asked then; with none, its text is the result.
  EXPECT_EQ(LookupMailHost(server_, "", "nothing.test", kReplyWait, true, options_), kMXNoDNSServer);
  // A name error sends the lookup on to the second server, so the same dnsmasq is asked twice here
  // and its own error text comes back.
  EXPECT_EQ(LookupMailHost(server_, server_, "nothing.test", kReplyWait, true, options_),
            "ERR:DNS DNS Error code 3");
}

}  // namespace
}  // namespace tesser

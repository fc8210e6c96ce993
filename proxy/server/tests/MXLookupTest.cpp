/*
 * Runs the MX lookup against fake DNS servers and fake mail hosts, all on loopback addresses in
 * the test process. A test gives StartServers the replies to send, gives AddHost the hosts that
 * may be probed, and then compares the returned host or error text with the queries the servers
 * received and the hosts the resolver was asked for. StartServers has to run before a lookup that
 * queries a fake server, since it sets the DNS port in the shared options. Hosts named in
 * Local.dns are found through the installation folder that SetUp registers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/TestPeer.h"
#include "platform/testing/TimeScale.h"
#include "proxy/server/MXLookup.h"
#include "proxy/server/tests/DnsWire.h"
#include "proxy/server/tests/FakeMailPeers.h"

namespace tesser {
namespace {

using namespace std::chrono_literals;
using testing::CNAMEAnswer;
using testing::FakeDnsServer;
using testing::FakeGreeter;
using testing::MXAnswer;
using testing::PrivateLoopback;
using testing::ReplyTo;
using Replies = std::vector<std::string>;

// Hang guard for replies that do come.
const auto kReplyWait = testing::Scaled(2min);
// The wait where a case needs the lookup to give up on a silent server, while the others answer in it.
const auto kGiveUpWait = testing::Scaled(5s);

// Builds a responder that sends one reply to each query, made from that query so that its ID
// matches. Other flags turn the same answers into an error reply: 0x8183 is a name error, and
// 0x0180 has the reply bit clear.
FakeDnsServer::Responder Answering(std::vector<std::string> answers,
                                   std::uint16_t flags = testing::kReplyFlags) {
  return [answers, flags](const std::string& query) { return Replies{ReplyTo(query, answers, flags)}; };
}

// A reply header to query that counts one question and five answers, with nothing after it.
FakeDnsServer::Responder HeaderOnly() {
  // Bytes 0 and 1 of the query are its ID. Copying them makes the lookup accept the datagram as
  // its own reply, so the fault is met in parsing and not in matching.
  return [](const std::string& query) {
    return Replies{query.substr(0, 2) + testing::U16(0x8180) + testing::U16(1) + testing::U16(5) +
                   testing::U16(0) + testing::U16(0)};
  };
}

// An empty list means no datagram goes out, so the lookup has to wait until its time is up.
FakeDnsServer::Responder Silent() {
  return [](const std::string&) { return Replies{}; };
}

// Each test has two DNS servers on its own loopback addresses (sharing the port, as the lookup uses one
// for both), MX hosts at addresses of their own that all listen on the probe port, and Local.dns in an
// installation folder of its own.
class MXLookupTest : public ::testing::Test {
 protected:
  // Points the program folder at install_ through the registry, then fills the options the tests
  // share. A failed ASSERT leaves them unset, but the test body does not run then.
  void SetUp() override {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kCurrentVersionKey, true));
    reg.WriteString("exePath", install_.Path().string());
    // The port is looked up on the first host address only, and the greeters on the other host
    // addresses use the same one, because the options hold a single probe port.
    options_.probe_port = testing::FreePort(HostAddress(1));
    options_.probe_wait = kReplyWait;
    // The name is noted before it is looked up, so hosts without an address also count as asked. A
    // missing one raises, which the probe has to treat as a host that does not greet.
    options_.resolve_host = [this](const std::string& host) {
      asked_.push_back(host);
      const auto found = hosts_.find(host);
      if (found == hosts_.end()) throw std::runtime_error("no test address for " + host);
      return found->second;
    };
  }
  // The registry value outlives the fixture object, so it is removed here; otherwise later code
  // would be led to this test's folder.
  void TearDown() override {
    Registry reg;
    if (reg.OpenKey(kCurrentVersionKey, false)) reg.DeleteValue("exePath");
  }

  // The offset of 10 keeps mail hosts apart from the DNS servers at 1 and 2: host 1 is at
  // PrivateLoopback(11).
  static std::string HostAddress(int i) { return PrivateLoopback(10 + i); }

  // The first server is started with port 0 and its actual port is read back; the second then has
  // to take that same port on its own address. Calling this again replaces both servers, so the
  // counts of queries start afresh.
  void StartServers(FakeDnsServer::Responder first, FakeDnsServer::Responder second = Silent()) {
    dns1_ = std::make_unique<FakeDnsServer>(PrivateLoopback(1), 0, std::move(first));
    options_.dns_port = dns1_->Port();
    dns2_ = std::make_unique<FakeDnsServer>(PrivateLoopback(2), options_.dns_port, std::move(second));
  }
  // host is probed at the i-th host address; greeting as FakeGreeter takes it, none: nothing listens.
  void AddHost(const std::string& host, int i, std::optional<std::string> greeting) {
    // The address is entered even without a greeting. The host then resolves but the connection
    // fails, which differs from a host the resolver does not know.
    hosts_[host] = HostAddress(i);
    if (greeting)
      greeters_.push_back(std::make_unique<FakeGreeter>(HostAddress(i), options_.probe_port, *greeting));
  }
  void WriteLocalDns(const std::string& file_name, const std::string& text) {
    std::ofstream(install_ / file_name) << text;
  }

  testing::TempDir install_;
  TMXLookupOptions options_;
  // Keys have to match the probed name exactly, closing dot included: names from DNS replies carry
  // one, names from Local.dns stand as written there.
  std::map<std::string, std::string> hosts_;
  std::vector<std::string> asked_;  // hosts probed, in order
  std::unique_ptr<FakeDnsServer> dns1_;
  std::unique_ptr<FakeDnsServer> dns2_;
  std::vector<std::unique_ptr<FakeGreeter>> greeters_;
};

TEST_F(MXLookupTest, QueryBytesForTwoLabelsAsSent) {
  // ID 0x1234, flags with only recursion desired, one question and three zero counts; then the
  // name, type 15 (MX) and class 1. The lengths 12 and 5 are given because the literals hold zero
  // bytes. The label lengths are octal because a hex escape would take in the letter after it, as
  // in \x07e.
  const std::string expected = std::string("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12) +
                               "\007example\003com" + std::string("\x00\x00\x0F\x00\x01", 5);
  MemoryStream stream;
  ASSERT_TRUE(BuildMXQuery(stream, "example.com", 0x1234));
  EXPECT_EQ(stream.ToString(), expected);

  StartServers(Answering({MXAnswer(10, "mx.example.com")}));
  options_.query_id = [] { return std::uint16_t{0x1234}; };
  EXPECT_EQ(QueryMXServer(PrivateLoopback(1), "example.com", false, kReplyWait, options_), "mx.example.com.");
  EXPECT_EQ(dns1_->Queries(), Replies{expected});
}

// A domain that cannot be put into a query is refused before anything is sent. QueryMXServer then
// reports that there is no record, while LookupMailHost reports that there is no host and does not
// try the second server.
TEST_F(MXLookupTest, DomainsThatCannotBeQueriedSendNothing) {
  StartServers(Answering({MXAnswer(10, "mx.example.test")}), Answering({MXAnswer(10, "mx.example.test")}));
  const std::string label_63(63, 'a');
  // 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253 characters, which take 255 bytes on the wire with the
  // length bytes and the closing zero. One more b makes 256, although its last label of 62 is
  // still valid.
  const std::string domain_253 = label_63 + "." + label_63 + "." + label_63 + "." + std::string(61, 'b');
  MemoryStream longest;
  EXPECT_TRUE(BuildMXQuery(longest, domain_253, 1));
  EXPECT_TRUE(BuildMXQuery(longest, label_63 + ".test", 1));

  for (const std::string& domain :
       {std::string(), std::string("."), std::string("example..test"), std::string("example.test."),
        std::string(".example.test"), label_63 + "a.test", domain_253 + "b"}) {
    SCOPED_TRACE(domain);
    MemoryStream stream;
    EXPECT_FALSE(BuildMXQuery(stream, domain, 1));
    // A refused domain must leave the stream empty, not hold a half-written query.
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(QueryMXServer(PrivateLoopback(1), domain, false, kReplyWait, options_), kMXNoRecord);
    EXPECT_EQ(LookupMailHost(PrivateLoopback(1), PrivateLoopback(2), domain, kReplyWait, true, options_),
              kMXNoHost);
  }
  EXPECT_TRUE(dns1_->Queries().empty());
  EXPECT_TRUE(dns2_->Queries().empty());
}

TEST_F(MXLookupTest, LocalDnsHostThatGreetsIsTakenWithoutAQuery) {
  StartServers(Answering({MXAnswer(10, "mx.example.test")}));
  AddHost("local-mx.example.test", 1, "220 local ready\r\n");
  WriteLocalDns("Local.dns", "[DOMAIN-MX]\nexample.test=local-mx.example.test\n");

  // Probed even when the lookup does not probe.
  EXPECT_EQ(LookupMailHost(PrivateLoopback(1), "", "example.test", kReplyWait, false, options_),
            "local-mx.example.test");
  EXPECT_EQ(LocalMailHost("example.test", options_), "local-mx.example.test");
  EXPECT_TRUE(dns1_->Queries().empty());
  // One probe comes from LookupMailHost and one from LocalMailHost: a host from the file is probed
  // again at each call.
  EXPECT_EQ(asked_, (Replies{"local-mx.example.test", "local-mx.example.test"}));
}

TEST_F(MXLookupTest, LocalDnsHostThatDoesNotGreetFallsBackToDns) {
  StartServers(Answering({MXAnswer(10, "mx.example.test")}));
  AddHost("local-mx.example.test", 1, std::nullopt);
  AddHost("mx.example.test.", 2, "220 mx ready\r\n");
  // File name and section differ in case from the other test. The lookup of other.test at the end
  // proves that this file is really read, since a missing file would also give kMXNoHost for the
  // first two.
  WriteLocalDns("local.DNS",
                "[domain-mx]\nEXAMPLE.TEST=local-mx.example.test\nother.test=mx.example.test.\n");

  EXPECT_EQ(LocalMailHost("example.test", options_), kMXNoHost);
  EXPECT_EQ(LocalMailHost("missing.test", options_), kMXNoHost);
  // The local host resolves but nothing listens there, so the lookup goes on to DNS and takes the
  // host that greets.
  EXPECT_EQ(LookupMailHost(PrivateLoopback(1), "", "example.test", kReplyWait, true, options_),
            "mx.example.test.");
  EXPECT_EQ(dns1_->Queries().size(), 1u);
  EXPECT_EQ(LocalMailHost("other.test", options_), "mx.example.test.");
}

TEST_F(MXLookupTest, NoLocalDnsFileIsNoLocalHost) {
  EXPECT_EQ(LocalMailHost("example.test", options_), kMXNoHost);
  // The path now exists but cannot be read, which has to count as no entry and must not raise.
  std::filesystem::create_directory(install_ / "Local.dns");  // unreadable as a file
  EXPECT_EQ(LocalMailHost("example.test", options_), kMXNoHost);
  EXPECT_TRUE(asked_.empty());
}

// The second server is for a first one that is absent, silent, malformed or reports an error. A
// well-formed reply without MX records is a final answer, so the second is not asked.
TEST_F(MXLookupTest, SecondServerIsAskedOnlyWhenTheFirstCannotBeUsed) {
  const struct {
    const char* what;
    bool use_first;
    FakeDnsServer::Responder first;
    bool second_asked;
  } cases[] = {
      {"no first server", false, Silent(), true},
      {"first silent", true, Silent(), true},
      {"first says name error", true, Answering({}, 0x8183), true},
      {"first answers with QR clear", true, Answering({MXAnswer(10, "first.example.test")}, 0x0180), true},
      {"first sends a malformed reply", true, HeaderOnly(), true},
      {"first has no MX record", true, Answering({}), false},
      {"first answers", true, Answering({MXAnswer(10, "first.example.test")}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting new servers in each round gives empty query lists, so the counts below belong to
    // this case alone.
    StartServers(c.first, Answering({MXAnswer(10, "second.example.test")}));
    const std::string result = LookupMailHost(c.use_first ? PrivateLoopback(1) : "", PrivateLoopback(2),
                                              "example.test", kGiveUpWait, false, options_);
    EXPECT_EQ(dns2_->Queries().size(), c.second_asked ? 1u : 0u);
    // Where the second server is not asked, only the counts are compared; the texts for such
    // replies are covered in FailureTexts.
    if (c.second_asked) {
      EXPECT_EQ(result, "second.example.test.");
    }
    EXPECT_EQ(dns1_->Queries().size(), c.use_first ? 1u : 0u);
  }
}

TEST_F(MXLookupTest, FailureTexts) {
  const std::string valid_answer = MXAnswer(10, "mx.example.test");
  // Makes a valid reply and then overwrites its first two bytes with another ID, high byte first,
  // so the ID is the only thing wrong with it.
  const auto reply_with_id = [valid_answer](std::uint16_t id) {
    return [valid_answer, id](const std::string& query) {
      std::string reply = ReplyTo(query, {valid_answer});
      reply[0] = static_cast<char>(id >> 8);
      reply[1] = static_cast<char>(id & 0xFF);
      return Replies{reply};
    };
  };
  // An empty server means the fake one, so a dash stands for no server at all. The reply flags win
  // over the records: a reply with code 2 gives the error text even though it carries a valid
  // answer. With probing, a lack of records and a lack of greeting hosts both end in kMXNoHost.
  const struct {
    const char* what;
    std::string server;  // empty: the fake server
    FakeDnsServer::Responder responder;
    bool probe;
    std::string expected;
  } cases[] = {
      {"no server", "-", Silent(), false, kMXNoDNSServer},
      {"cannot send", "255.255.255.255", Silent(), false, kMXServerNotFound},
      {"silence", "", Silent(), false, kMXServerTimeout},
      {"only a reply with another ID", "", reply_with_id(0x4321), false, kMXServerTimeout},
      {"only a datagram too short for a header", "",
       [](const std::string& query) { return Replies{query.substr(0, 11)}; }, false, kMXServerTimeout},
      {"malformed reply", "", HeaderOnly(), false, kMXNoDNSSettings},
      {"no MX record", "", Answering({CNAMEAnswer("example.test")}), false, kMXNoRecord},
      {"no MX record, probing", "", Answering({}), true, kMXNoHost},
      {"no MX host greets", "", Answering({valid_answer}), true, kMXNoHost},
      {"server failure", "", Answering({valid_answer}, 0x8182), false, "ERR:DNS DNS Error code 2"},
      {"refused", "", Answering({}, 0x8185), true, "ERR:DNS DNS Error code 5"},
      {"QR clear", "", Answering({valid_answer}, 0x0180), false, "ERR:DNS DNS Server No Response"},
      {"another ID, then the reply", "",
       [&](const std::string& query) {
         return Replies{reply_with_id(0x4321)(query)[0], query.substr(0, 5), ReplyTo(query, {valid_answer})};
       },
       false, "mx.example.test."},
  };
  // A fixed ID makes sure that 0x4321 never matches; a random one could equal it by chance.
  options_.query_id = [] { return std::uint16_t{0x1234}; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartServers(c.responder);
    const std::string server = c.server.empty() ? PrivateLoopback(1) : c.server == "-" ? "" : c.server;
    // Datagrams with another ID or under 12 bytes are dropped and the wait goes on. Alone they end
    // in the timeout text; in the last case the third datagram is still accepted.
    EXPECT_EQ(QueryMXServer(server, "example.test", c.probe, kGiveUpWait, options_), c.expected);
  }
  StartServers(Silent());
  EXPECT_EQ(LookupMailHost("", "", "example.test", kReplyWait, true, options_), kMXNoDNSServer);
  EXPECT_EQ(LocalMailHost("example.test", options_), kMXNoHost);
}

// query_id is left unset here, so the lookup picks its own IDs. Each reply has to carry the ID of
// its query for the lookups to succeed.
TEST_F(MXLookupTest, RandomQueryIdsAreMatchedByTheirReplies) {
  StartServers(Answering({MXAnswer(10, "mx.example.test")}));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(QueryMXServer(PrivateLoopback(1), "example.test", false, kReplyWait, options_),
              "mx.example.test.");
  std::set<std::string> ids;
  for (const std::string& query : dns1_->Queries()) ids.insert(query.substr(0, 2));
  // Asks only that the four IDs are not all the same, since two random 16-bit values may well
  // coincide.
  EXPECT_GT(ids.size(), 1u);
}

// With preferences 20, 10, 10 for a, b, c the sort gives b, c, a. Without probing the first of
// these is the result. With probing, b has no listener and c greets with 554, so a is reached
// last.
TEST_F(MXLookupTest, EqualPreferencesAreTriedInTheOrderTheSortLeaves) {
  StartServers(Answering(
      {MXAnswer(20, "a.example.test"), MXAnswer(10, "b.example.test"), MXAnswer(10, "c.example.test")}));
  AddHost("a.example.test.", 1, "220 a ready\r\n");
  AddHost("b.example.test.", 2, std::nullopt);
  AddHost("c.example.test.", 3, "554 c is closed\r\n");

  EXPECT_EQ(QueryMXServer(PrivateLoopback(1), "example.test", false, kReplyWait, options_),
            "b.example.test.");
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(LookupMailHost(PrivateLoopback(1), "", "example.test", kReplyWait, true, options_),
            "a.example.test.");
  EXPECT_EQ(asked_, (Replies{"b.example.test.", "c.example.test.", "a.example.test."}));
}

// An alias reply holds a CNAME before the MX records, which must be skipped. Each case then makes
// the first host fail in another way, and the lookup must move on to the second.
TEST_F(MXLookupTest, CNAMEThenTwoMXFirstHostSilentSecondGreets) {
  const struct {
    const char* what;
    std::optional<std::string> first;
  } cases[] = {
      {"nothing listens", std::nullopt},
      {"no greeting", ""},
      {"greeting without 220", "421 busy\r\n"},
      {"greeting over the line cap", "220 " + std::string(kProbeGreetingCap, 'x') + "\r\n"},
  };
  // The host that connects but sends no greeting uses up the whole probe wait, so it is cut from
  // the two minutes set in SetUp.
  options_.probe_wait = kGiveUpWait;
  StartServers(Answering(
      {CNAMEAnswer("example.test"), MXAnswer(10, "mx1.example.test"), MXAnswer(20, "mx2.example.test")}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The greeters of the last round still hold the addresses and the probe port, so they have to
    // go before AddHost binds them again.
    greeters_.clear();
    asked_.clear();
    AddHost("mx1.example.test.", 1, c.first);
    AddHost("mx2.example.test.", 2, "220 mx2 ESMTP\r\n");
    EXPECT_EQ(LookupMailHost(PrivateLoopback(1), "", "alias.test", kReplyWait, true, options_),
              "mx2.example.test.");
    EXPECT_EQ(asked_, (Replies{"mx1.example.test.", "mx2.example.test."}));
  }
}

// A greeting of several lines starts with 220 and a hyphen; the first line alone decides.
TEST_F(MXLookupTest, ProbeTakesAnyFirstLineBeginning220) {
  AddHost("mx.example.test", 1, "220-first line of several\r\n220 last\r\n");
  EXPECT_TRUE(ProbeMailHost("mx.example.test", options_));
  EXPECT_TRUE(ProbeMailHost("mx.example.test", options_));
  // Two probes make two connections: the result of the first is not kept for the second.
  EXPECT_EQ(greeters_[0]->Connections(), 2);
  // The resolver raises for this name, and the probe turns that into false.
  EXPECT_FALSE(ProbeMailHost("unknown.example.test", options_));
}

}  // namespace
}  // namespace tesser

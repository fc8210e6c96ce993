// Many mail programs at once through one real tesser program: 200 smtplib sessions started together,
// half to a key holder and half plain, to a sink that keeps every message's bytes as they arrived.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "proxy/server/tests/SMTPPeerBed.h"

namespace tesser::testing {
namespace {

constexpr int kSessions = 200;

// An aiosmtpd handler that writes each message's bytes as received (N.eml) beside its envelope
// (N.env); the .eml appears whole, once both are written.
constexpr char kRawSink[] = R"(import itertools, json, os
class RawSink:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = itertools.count(1)
    @classmethod
    def from_cli(cls, parser, *args):
        return cls(*args)
    async def handle_DATA(self, server, session, envelope):
        n = next(self.count)
        with open(os.path.join(self.outdir, "%d.env" % n), "w") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}, f)
        tmp = os.path.join(self.outdir, "%d.tmp" % n)
        with open(tmp, "wb") as f:
            f.write(envelope.original_content)
        os.rename(tmp, os.path.join(self.outdir, "%d.eml" % n))
        return "250 OK kept"
)";

// Every session waits at a barrier, then sends message i: even ones to the key holder.
constexpr char kLoad[] = R"(import smtplib, sys, threading
host, port, n = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
barrier = threading.Barrier(n)
results = [None] * n
def one(i):
    to = "bob@b.test" if i % 2 == 0 else "carol@b.test"
    try:
        s = smtplib.SMTP(host, port, timeout=120)
        s.ehlo("client%d.test" % i)
        barrier.wait(timeout=120)
        s.mail("alice@a.test")
        s.rcpt(to)
        code, reply = s.data("From: alice@a.test\r\nSubject: load %d\r\n\r\nmarker-load-%03d\r\n" % (i, i))
        s.quit()
        results[i] = "%d %s" % (code, reply.decode())
    except Exception as e:
        results[i] = "error %r" % (e,)
threads = [threading.Thread(target=one, args=(i,)) for i in range(n)]
for t in threads:
    t.start()
for t in threads:
    t.join()
for i, r in enumerate(results):
    print("%d: %s" % (i, r))
)";

class SMTPRouterLoadTest : public SMTPPeerBed {};

TEST_F(SMTPRouterLoadTest, TwoHundredSessionsAtOnceEachDeliveredOnceAndEveryEnvelopeOpens) {
  const std::filesystem::path sink_dir = dir.Path() / "sink";
  std::filesystem::create_directories(sink_dir);
  std::ofstream(dir / "rawsink.py") << kRawSink;
  const std::string sink_address = PrivateLoopback(11);
  const std::uint16_t sink_port = FreePort(sink_address);
  ::setenv("PYTHONPATH", dir.Path().c_str(), 1);
  TestPeer sink(
      {.argv = {"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l",
                sink_address + ":" + std::to_string(sink_port), "-c", "rawsink.RawSink", sink_dir.string()},
       .address = sink_address,
       .port = sink_port});
  ::unsetenv("PYTHONPATH");
  MakeInstallations(sink_address + ":" + std::to_string(sink_port));
  StartTesser();

  std::string output;
  ASSERT_EQ(Python("load", kLoad, output, {std::to_string(kSessions)}), 0) << output;
  const std::vector<std::string> results = TextLines(output);
  ASSERT_EQ(results.size(), static_cast<std::size_t>(kSessions)) << output;
  for (int i = 0; i < kSessions; ++i)
    EXPECT_EQ(results[i], std::to_string(i) + ": " + (i % 2 == 0 ? "250 Message Saved" : "250 OK kept"));

  // Each message once, to its own recipient; the plain ones as sent, the others sealed.
  std::map<int, int> seen;
  std::vector<std::string> envelopes;
  for (int n = 1;; ++n) {
    const std::filesystem::path eml = sink_dir / (std::to_string(n) + ".eml");
    if (!std::filesystem::exists(eml)) break;
    const std::string text = FileText(eml);
    const std::string env = FileText(sink_dir / (std::to_string(n) + ".env"));
    const std::size_t marker = text.find("marker-load-");
    if (env.find("\"rcpt_tos\": [\"bob@b.test\"]") != std::string::npos) {
      EXPECT_EQ(marker, std::string::npos) << text;
      envelopes.push_back(text);
    } else {
      EXPECT_NE(env.find("\"rcpt_tos\": [\"carol@b.test\"]"), std::string::npos) << env;
      ASSERT_NE(marker, std::string::npos) << text;
      const int i = std::stoi(text.substr(marker + 12, 3));
      EXPECT_EQ(i % 2, 1) << text;
      ++seen[i];
    }
  }
  ASSERT_EQ(envelopes.size() + seen.size(), static_cast<std::size_t>(kSessions));
  for (const std::string& envelope : envelopes) {
    const TOpened opened = Open(bob, envelope);
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_TRUE(opened.authenticated);
    const std::size_t marker = opened.text.find("marker-load-");
    ASSERT_NE(marker, std::string::npos) << opened.text;
    const int i = std::stoi(opened.text.substr(marker + 12, 3));
    EXPECT_EQ(i % 2, 0) << opened.text;
    ++seen[i];
  }
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kSessions));
  for (const auto& [i, count] : seen) EXPECT_EQ(count, 1) << "message " << i;
}

}  // namespace
}  // namespace tesser::testing

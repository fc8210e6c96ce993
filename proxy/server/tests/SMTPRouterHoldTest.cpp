// The gateway's replies while a message is delivered: the early reply that frees the mail program at
// once, and the client keep-alive that holds it until the delivery's outcome.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/testing/WaitUntil.h"
#include "proxy/server/tests/SMTPRouterTestBed.h"

namespace tesser::testing {
namespace {

// A router whose engine work can be held: the engine's progress reports wait in the gate while it is shut.
class HeldRouter : public TSMTPRouter {
 public:
  using TSMTPRouter::TSMTPRouter;
  std::function<void()> on_progress;

 protected:
  bool EngineReady() override {
    if (!TSMTPRouter::EngineReady()) return false;
    auto inner = Engine().OnProgress;
    Engine().OnProgress = [this, inner](TTesserCrypto& engine) {
      if (inner) inner(engine);
      if (on_progress) on_progress();
    };
    return true;
  }
};

class SMTPRouterHoldTest : public SMTPRouterTest {
 protected:
  void UseSendType(int bits) {
    Settings().WriteString("WorkStation", "SMTPGateway", "1");
    Settings().WriteString("SendType", address + ":" + ListenPort(), std::to_string(bits));
  }
  // The fake server's commands once its last one is the given one (the router may still be talking).
  std::vector<std::string> CommandsEndingWith(const std::string& last) {
    WaitUntil([&] {
      const auto commands = fake->Commands();
      return !commands.empty() && commands.back() == last;
    });
    return fake->Commands();
  }
};

TEST_F(SMTPRouterHoldTest, TheEarlyReplyComesBeforeTheDeliveryAndQuitEndsOnlyTheClient) {
  UseSendType(2);
  fake->HoldData();
  Open();
  Transaction({kKeyHolder});
  EXPECT_EQ(Say("DATA"), "354 Ready for Data, End with CRLF CRLF");
  EXPECT_EQ(Say(kOutgoingBody + "."), "250 Message Processed by TesserMail");
  ASSERT_TRUE(fake->WaitHeldData());
  // The server has not given its final reply yet: QUIT is answered at once.
  EXPECT_EQ(Say("QUIT"), "221 Goodbye");
  EXPECT_EQ(Line(client), "<none>");
  fake->ReleaseData();
  // The delivery went on; the server got QUIT where the client would have had "250 Message Saved".
  const auto commands = CommandsEndingWith("QUIT");
  smtp.reset();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[commands.size() - 2], "DATA");
  const auto messages = fake->Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Message.QOR"), std::string::npos);
}

TEST_F(SMTPRouterHoldTest, AClientThatLeavesAfterTheEarlyReplyLosesNoCopy) {
  UseSendType(2);
  struct Case {
    const char* name;
    std::string last_words;  // sent before the client closes
    std::string answer;      // what it hears back first
  };
  for (const Case& c : {Case{"closes", "", "<none>"}, Case{"quits", "QUIT", "221 Goodbye"},
                        Case{"resets, then quits", "RSET\r\nQUIT", "501 Reset Not Available"}}) {
    SCOPED_TRACE(c.name);
    const std::size_t before = fake->Messages().size();
    // The plain copy's final reply waits; the envelopes come after it.
    fake->HoldData();
    Open();
    Transaction({kKeyless, kKeyHolder, kSecondKeyHolder});
    EXPECT_EQ(Say("DATA"), "354 Ready for Data, End with CRLF CRLF");
    EXPECT_EQ(Say(kOutgoingBody + "."), "250 Message Processed by TesserMail");
    ASSERT_TRUE(fake->WaitHeldData());
    if (!c.last_words.empty()) {
      client.SendAll(c.last_words + "\r\n");
      EXPECT_EQ(Line(client), c.answer);
    }
    client = Socket();
    fake->ReleaseData();
    // The delivery ends with QUIT in place of the final reply.
    for (int i = 0; i < 3000 && !(fake->Messages().size() == before + 3 && fake->Commands().back() == "QUIT");
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(fake->Commands().back(), "QUIT");
    smtp.reset();
    const auto messages = fake->Messages();
    ASSERT_EQ(messages.size(), before + 3) << "the plain copy and both envelopes";
    EXPECT_NE(messages[before].find("marker-3f9a"), std::string::npos);
    for (const std::string holder : {kKeyHolder, kSecondKeyHolder})
      EXPECT_TRUE(std::any_of(messages.begin() + before, messages.end(), [&](const std::string& m) {
        return m.find("Subject: QOR Encrypted Message for " + holder) != std::string::npos;
      })) << holder;
  }
}

TEST_F(SMTPRouterHoldTest, TheClientKeepAliveGoesOutEveryFortySevenTicksUntilTheOutcome) {
  UseSendType(4);
  struct Case {
    int ticks;
    int lines;
  };
  for (const Case& c : {Case{46, 0}, Case{47, 1}, Case{93, 1}, Case{94, 2}}) {
    SCOPED_TRACE(c.ticks);
    fake->HoldData();
    Open();
    Transaction({kKeyHolder});
    EXPECT_EQ(Say("DATA"), "354 Ready for Data, End with CRLF CRLF");
    client.SendAll(kOutgoingBody + ".\r\n");
    ASSERT_TRUE(fake->WaitHeldData());
    for (int i = 0; i < c.ticks; ++i) smtp->HoldTick();
    fake->ReleaseData();
    std::string expected = "250-TesserMail has Acquired Message";
    for (int i = 0; i < c.lines; ++i) expected += "|250- TesserMail is processing message";
    EXPECT_EQ(Reply(), expected + "|250 Message Saved");
    // Stopped with the outcome: later ticks send nothing.
    for (int i = 0; i < 100; ++i) smtp->HoldTick();
    EXPECT_EQ(Say("QUIT"), "221 2.0.0 bye");
    smtp.reset();
    client = Socket();
  }
}

TEST_F(SMTPRouterHoldTest, TheServerKeepAliveFillsTheEnvelopeHeadWhileTheEngineWorks) {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool released = false;
  make_router = [&](Socket socket, TRouterHost host) {
    auto router = std::make_unique<HeldRouter>(std::move(socket), std::move(host));
    // Held at the first report after the envelope's DATA: the engine is then sealing the message.
    router->on_progress = [&, this] {
      const auto commands = fake->Commands();
      if (commands.empty() || commands.back() != "DATA") return;
      std::unique_lock lock(mutex);
      if (released) return;
      held = true;
      changed.notify_all();
      changed.wait_for(lock, kWait, [&] { return released; });
    };
    return std::unique_ptr<TSMTPRouter>(std::move(router));
  };
  Open();
  Transaction({kKeyHolder});
  EXPECT_EQ(Say("DATA"), "354 Ready for Data, End with CRLF CRLF");
  client.SendAll(kOutgoingBody + ".\r\n");
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kWait, [&] { return held; }));
  }
  for (int i = 0; i < 2 * 27 + 26; ++i) smtp->HoldTick();
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  EXPECT_EQ(Reply(), "250 Message Saved");
  const auto messages = fake->Messages();
  ASSERT_EQ(messages.size(), 1u);
  const std::size_t head = messages[0].find("\r\n") + 2;
  const std::string two = "X-Encrypting:\r\nX-Encrypting:\r\n";
  EXPECT_EQ(messages[0].substr(head, two.size()), two) << "under the Received line";
  EXPECT_EQ(messages[0].find("X-Encrypting:", head + two.size()), std::string::npos)
      << "one line per 27 ticks";
}

}  // namespace
}  // namespace tesser::testing

// The proxy's root loop driven by Qt's: a relayed session, the gatherer's pulse on the Qt timer, and the
// logon dialog of a router's logon shown on the main thread.
#include <QApplication>
#include <QThread>
#include <atomic>

#include "engine/ui/LogonScreen.h"
#include "proxy/ui/tests/ProxyUiTestBed.h"

namespace tesser::testing {
namespace {

class QtRootHostTest : public ProxyUiTestBed {};

TEST_F(QtRootHostTest, RelaysASessionAndPulsesOnTheQtTimer) {
  AddUser("Administrator", "");
  Start();
  EXPECT_TRUE(host->PulseTimer().IsActive()) << "the gatherer ticks on the Qt timer";
  EXPECT_EQ(host->PulseTimer().Interval(), TGatherEntropy::PulseInterval);

  Socket client = Socket::ConnectTcp(address, smtp_port, std::chrono::seconds(5));
  Socket server;
  ASSERT_TRUE(WaitFor(
      [&] {
        if (mail_server.WaitReadable(std::chrono::milliseconds(0)) != WaitResult::Ready) return false;
        server = mail_server.Accept();
        return true;
      },
      20000))
      << "the listener is served by Qt's loop";
  server.SendAll("220 sink ready\r\n");
  EXPECT_EQ(LineWhileServing(client), "220 sink ready");
  client.SendAll("HELO there\r\n");
  EXPECT_EQ(LineWhileServing(server), "HELO there");
  EXPECT_EQ(root->RouterList("SMTP").size(), 1u);

  client.Close();
  EXPECT_TRUE(WaitFor([&] { return root->RouterList("SMTP").empty(); }, 20000))
      << "the ended router's notice reached the main thread";
}

TEST_F(QtRootHostTest, ARoutersLogonShowsTheDialogOnTheMainThread) {
  AddUser("Administrator", "secret-pw");
  Start(true);
  std::atomic<int> dialogs{0};
  std::atomic<bool> on_main_thread{false};
  TModalDriver driver;
  driver.OnDialog = [&](QWidget& dialog) {
    if (dynamic_cast<TLogonScreen*>(&dialog) == nullptr) return;
    ++dialogs;
    on_main_thread = QThread::currentThread() == QApplication::instance()->thread();
    dynamic_cast<TLogonScreen&>(dialog).reject();
  };

  // The router logs on before it connects anywhere: the refusal is all the mail program hears.
  Socket client = Socket::ConnectTcp(address, smtp_port, std::chrono::seconds(5));
  std::string seen;
  for (int i = 0; i < 5 && seen.find("550 ") == std::string::npos; ++i) {
    const std::string line = LineWhileServing(client);
    if (line == "<none>") break;
    seen += line + "\n";
  }
  EXPECT_EQ(dialogs.load(), 1) << seen;
  EXPECT_TRUE(on_main_thread.load());
  EXPECT_NE(seen.find("550 User Cancelled Log on to TesserMail"), std::string::npos) << seen;
}

}  // namespace
}  // namespace tesser::testing

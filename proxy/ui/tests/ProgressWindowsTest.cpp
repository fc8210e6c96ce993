// The two progress windows on the screen, driven as the proxy's pulse drives them: a router's progress
// state shown through the Qt views, and released when done or asked to close.
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QToolButton>

#include "proxy/server/RelayRouter.h"
#include "proxy/ui/ProgressForms.h"
#include "proxy/ui/tests/ProxyUiTestBed.h"

namespace tesser::testing {
namespace {

// A router whose client commands move the engine's progress and the transfer as real work would.
class ProgressRouter : public TRouterThread {
 public:
  ProgressRouter(Socket accepted, TRouterHost host)
      : TRouterThread(std::move(accepted), std::move(host), "SMTP") {
    // The wildcard stands in for a list of names, so the invented commands below reach the handler
    // as well as real SMTP ones.
    client_intercepts_ = {"*"};
    // The cast holds because the handler is installed only here, on the router's own object, and
    // is called with that router as self.
    client_line_handler_ = [](TRouterThread& self, const std::string& upper, const std::string&) {
      static_cast<ProgressRouter&>(self).Command(upper);
    };
  }
  // The thread runs EngineReady and Command, which belong to this class, so it must have ended
  // before this part of the object is destroyed. Leaving the join to the base destructor would be
  // too late for that.
  ~ProgressRouter() override { JoinThread(); }

 protected:
  // Logged on as every protocol router is: the user's settings say whether progress shows.
  bool EngineReady() override { return SyncLogOn(); }

 private:
  // The state is changed first and DONE is sent last, so whoever has read the reply knows the
  // change was made. The window follows at a later pulse, which is why the tests still wait for
  // it.
  void Command(const std::string& upper) {
    TTesserCrypto& engine = Engine();
    if (upper == "COMPRESS") {
      engine.BeginOperation();
      // Nothing here ends the operation, so the window has something to show until CLOSE asks for
      // its release.
      engine.Progress.Compressing = 1;
      engine.Progress.CompressionText = "Compressing 12000 bytes";
      engine.CompressProgress(40);
    } else if (upper == "CLOSE") {
      engine.RequestProgressClose();
    } else if (upper == "RECEIVE") {
      // A share of -1 means the size is not known: the window then says "Size Unknown" and hides
      // its gauge, where 55 shows the gauge at 55.
      SetCommunication(true, -1);
    } else if (upper == "PERCENT") {
      SetCommunication(true, 55);
    } else if (upper == "END") {
      SetCommunication(false, 0);
    }
    SendToClient("DONE " + upper);
  }
};

// Finds a visible top-level window by its object name. Null means that it is absent, hidden or of
// another class than Form, so a test can wait for a window to appear or to go with the same call.
template <typename Form>
Form* Shown(const char* name) {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == name && window->isVisible()) return dynamic_cast<Form*>(window);
  return nullptr;
}

// The root server's pulse on the Qt timer updates the windows of its routers.
class ProgressWindowsTest : public ProxyUiTestBed {
 protected:
  // The user, HIDEPROG and the factory are all set before Start: the router reads the settings as
  // it logs on, and Start puts in a relay router when the factory is still empty.
  void Connect(bool hide_progress) {
    AddUser("Administrator", "");
    Users().WriteBool("Administrator", "HIDEPROG", hide_progress);
    factory = [](Socket accepted, TRouterHost router_host) -> std::unique_ptr<TRouterThread> {
      return std::make_unique<ProgressRouter>(std::move(accepted), std::move(router_host));
    };
    Start();
    client = Socket::ConnectTcp(address, smtp_port, std::chrono::seconds(5));
    // The router is created by this thread's Qt loop, so a blocking accept here would hold up the
    // very connection it waits for. Readiness is polled with a zero wait instead, and Accept is
    // called once a connection is there.
    ASSERT_TRUE(WaitFor(
        [&] { return mail_server.WaitReadable(std::chrono::milliseconds(0)) == WaitResult::Ready; }, 20000));
    server = mail_server.Accept();
  }
  void Step(const std::string& command) {
    client.SendAll(command + "\r\n");
    ASSERT_EQ(LineWhileServing(client), "DONE " + command);
  }

  Socket client;
  // The mail server's end of the session. The tests read nothing from it, but holding it keeps the
  // router's onward connection open.
  Socket server;
};

TEST_F(ProgressWindowsTest, CryptographyWindowShowsTheEngineAndGoesOnACloseRequest) {
  Connect(false);
  Step("COMPRESS");
  ASSERT_TRUE(WaitFor([] { return Shown<TQtCryptoForm>("CryptoForm") != nullptr; }));
  auto* form = Shown<TQtCryptoForm>("CryptoForm");
  EXPECT_EQ(form->windowTitle(), "TesserMail Cryptography");
  EXPECT_EQ(form->size(), QSize(280, 80)) << "the client area";
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::Tool));
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(form->CompLabel->text(), "Compressing 12000 bytes");
  EXPECT_EQ(form->CompGauge->value(), 40);
  // COMPRESS set Compressing to 1 and left the encryption state alone, so compression shows its OK
  // mark while encryption already shows Done. isVisibleTo asks about each mark within the form.
  EXPECT_TRUE(form->CompressOK->isVisibleTo(form));
  EXPECT_FALSE(form->CompressDone->isVisibleTo(form));
  EXPECT_FALSE(form->EncryptOK->isVisibleTo(form));
  EXPECT_TRUE(form->EncryptDone->isVisibleTo(form));
  EXPECT_FALSE(form->CompressFail->isVisibleTo(form));
  EXPECT_FALSE(form->EncryptFail->isVisibleTo(form));
  // The two panels are stacked without a gap: 40 and 40 make up the 80 of the client height
  // checked above.
  EXPECT_EQ(form->CompPanel->geometry(), QRect(0, 0, 280, 40));
  EXPECT_EQ(form->CryptoPanel->geometry(), QRect(0, 40, 280, 40));

  Step("CLOSE");
  // The window is looked up again by name, because form may point to a destroyed object once the
  // release has happened.
  EXPECT_TRUE(WaitFor([] { return Shown<TQtCryptoForm>("CryptoForm") == nullptr; }))
      << "released at an update";
}

TEST_F(ProgressWindowsTest, CommunicationWindowShowsSizeTimeAndGoesWhenDone) {
  Connect(false);
  Step("RECEIVE");
  ASSERT_TRUE(WaitFor([] { return Shown<TQtComsForm>("ComsForm") != nullptr; }));
  auto* form = Shown<TQtComsForm>("ComsForm");
  EXPECT_EQ(form->windowTitle(), "TesserMail Communication");
  EXPECT_EQ(form->size(), QSize(280, 58));
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(form->CompLabel->text(), "Size Unknown");
  EXPECT_FALSE(form->CompGauge->isVisibleTo(form));
  // The elapsed time depends on how fast the test runs, so only its shape is checked, for example
  // "Time Ellapsed 00(min)03(sec)".
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Time Ellapsed \\d\\d\\(min\\)\\d\\d\\(sec\\)$"))
                  .match(form->EstRemain->text())
                  .hasMatch())
      << form->EstRemain->text().toStdString();

  Step("PERCENT");
  // The pointer from the first step is still good here, since the transfer has not ended and the
  // window is updated in place.
  EXPECT_TRUE(WaitFor([form] { return form->CompGauge->isVisibleTo(form); }));
  EXPECT_EQ(form->CompGauge->value(), 55);
  EXPECT_EQ(Shown<TQtComsForm>("ComsForm"), form) << "the same window";

  Step("END");
  EXPECT_TRUE(WaitFor([] { return Shown<TQtComsForm>("ComsForm") == nullptr; }));
}

// The same commands open both windows in the tests above, and only HIDEPROG differs here. The 600
// ms wait spans about six pulses, enough for a window to have appeared.
TEST_F(ProgressWindowsTest, NoWindowWhileTheUserHidesProgress) {
  Connect(true);
  Step("COMPRESS");
  Step("RECEIVE");
  // Pulses go by (a tenth of a second each) without a window.
  WaitFor([] { return false; }, 600);
  EXPECT_EQ(Shown<TQtCryptoForm>("CryptoForm"), nullptr);
  EXPECT_EQ(Shown<TQtComsForm>("ComsForm"), nullptr);
}

// The forms are built directly, without a router or a pulse, so these are the texts they hold
// before any progress reaches them. The comparison is exact, down to the space that ends the
// encryption caption.
TEST(ProgressForms, OpenWithTheirCaptionsAndLabels) {
  TQtCryptoForm crypto;
  EXPECT_EQ(crypto.windowTitle(), "TesserMail Cryptography");
  EXPECT_EQ(crypto.CompLabel->text(), "Compression / Decompression Function");
  EXPECT_EQ(crypto.EncLabel->text(), "Encryption / Decryption Function ");
  EXPECT_FALSE(crypto.isVisible()) << "shown only when told";
  TQtComsForm coms;
  EXPECT_EQ(coms.CompLabel->text(), "Communication Complete");
  EXPECT_EQ(coms.EstRemain->text(), "Time Left : unknown");
}

}  // namespace
}  // namespace tesser::testing

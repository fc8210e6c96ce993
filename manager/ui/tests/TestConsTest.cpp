/*
 * Runs the connection test dialog against mail peers on a loopback address and checks its buttons,
 * marks, log and closing message before, during and after a run. The fixture holds the address and
 * the waits. Each test starts its peer first, sets up the dialog on that peer's port, clicks
 * StartTest and then waits on a condition. A scripted server that greets lets a run succeed, while
 * a greeter with an empty greeting makes it fail or keeps it waiting.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <chrono>
#include <memory>

#include "engine/ui/testing/QtTestApplication.h"
#include "manager/tests/ScriptedSmtpServer.h"
#include "manager/ui/TestCons.h"
#include "platform/testing/TestPeer.h"
#include "platform/testing/TimeScale.h"
#include "proxy/server/tests/FakeMailPeers.h"

namespace tesser {
namespace {

using namespace std::chrono_literals;
using testing::PrivateLoopback;
using testing::ScriptedSmtpServer;

class TestConsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    address = PrivateLoopback(51);
    options.Recipient = "postmaster@example.test";
    options.ProbeWait = testing::Scaled(2s);
    options.ReplyWait = testing::Scaled(5s);
    options.SavedWait = testing::Scaled(5s);
  }
  // The dialog over an installation with one SMTP mapping to port.
  std::unique_ptr<TTestInstall> Dialog(std::uint16_t port) {
    // The port string serves both as SMTPPort and as the tail of the map key, so the settings and
    // the mapping name the same listener. The success test rebuilds this key to find it after
    // "Route" in the log.
    TConnectionTestSettings settings;
    settings.SMTPPort = std::to_string(port);
    settings.MapKeys = {address + ":" + settings.SMTPPort};
    auto dialog = std::make_unique<TTestInstall>(std::make_unique<TConnectionTester>(settings, options));
    dialog->show();
    return dialog;
  }
  // The order is TestListen, TestOut, TestIn, TestDNS, TestOK, and the expected vectors rely on
  // it: {true, true, false, false, true} means listening, outgoing and overall success.
  static std::vector<bool> Marks(const TTestInstall& dialog) {
    std::vector<bool> marks;
    for (const QCheckBox* box :
         {dialog.TestListen, dialog.TestOut, dialog.TestIn, dialog.TestDNS, dialog.TestOK})
      marks.push_back(box->isChecked());
    return marks;
  }

  std::string address;
  // Handed to the tester inside Dialog(), so a test that needs other waits changes them before
  // that call.
  TConnectionTestOptions options;
};

TEST_F(TestConsTest, ExitIsUsableOnlyAfterARunAndTheLogShowsIt) {
  ScriptedSmtpServer server(address, 0, "220 mx.example.test ESMTP\r\n");
  const auto dialog = Dialog(server.Port());
  EXPECT_EQ(dialog->windowTitle(), "Test TesserMail Install");
  EXPECT_EQ(dialog->TestOK->text(), "Testing Successfull");
  // Exit and TestListen start disabled and are expected enabled after the run, so it is the end of
  // a run that unlocks them.
  EXPECT_FALSE(dialog->Exit->isEnabled());
  EXPECT_FALSE(dialog->TestListen->isEnabled());
  EXPECT_TRUE(dialog->StartTest->isEnabled());

  dialog->StartTest->click();
  // click() returns with the run still going, so the checks before WaitFor see the state in
  // between.
  EXPECT_TRUE(dialog->Running());
  EXPECT_FALSE(dialog->StartTest->isEnabled()) << "no second run meanwhile";
  EXPECT_FALSE(dialog->Exit->isEnabled());
  ASSERT_TRUE(testing::WaitFor([&] { return !dialog->Running(); }, 20000));

  EXPECT_TRUE(dialog->Exit->isEnabled());
  EXPECT_TRUE(dialog->StartTest->isEnabled());
  EXPECT_TRUE(dialog->TestListen->isEnabled());
  // No mail host for the test domain: the DNS delivery was not tried, and its mark stays off.
  EXPECT_EQ(Marks(*dialog), (std::vector<bool>{true, true, false, false, true}));
  const QString log = dialog->TestResults->toPlainText();
  const QString key = QString::fromStdString(address + ":" + std::to_string(server.Port()));
  EXPECT_TRUE(log.startsWith("Test Successful\nConnection Type SMTP\nRoute " + key +
                             "\nResponse 220 mx.example.test ESMTP\n"))
      << log.toStdString();
  // The log goes on after "Sending Host " with text the test does not fix, hence a search for the
  // part and no full comparison.
  EXPECT_TRUE(log.contains("Completed Sending Test\nConnection Type SMTP\nSending Host "))
      << log.toStdString();
  EXPECT_EQ(server.Messages().size(), 1u);

  dialog->Exit->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(TestConsTest, AFailedRunShowsTheClosingMessageAndCannotBeClosedWhileRunning) {
  const std::uint16_t port = testing::FreePort(address);
  testing::FakeGreeter silent(address, port, "");
  // Long enough that a loaded machine still closes the dialog while the first run waits.
  options.ProbeWait = testing::Scaled(4s);
  const auto dialog = Dialog(port);
  // Must exist before the run ends: the failed run shows a message, which the driver records for
  // the checks below.
  testing::TModalDriver driver;

  dialog->StartTest->click();
  // Two ways to leave a dialog are tried, its own reject() and the window's close(); both must be
  // refused during a run.
  dialog->reject();
  dialog->close();
  EXPECT_TRUE(dialog->isVisible()) << "a run in progress keeps the dialog open";
  ASSERT_TRUE(testing::WaitFor([&] { return !dialog->Running(); }, 20000));

  ASSERT_EQ(driver.Messages().size(), 1u);
  EXPECT_EQ(driver.Messages()[0].text.toStdString(), kTestFailedMessage);
  EXPECT_EQ(Marks(*dialog), (std::vector<bool>{true, false, false, false, false}));
  EXPECT_TRUE(dialog->TestResults->toPlainText().startsWith("Test FAILED\nConnection Type SMTP\n"));

  // A second run starts from clear marks and an empty log.
  dialog->StartTest->click();
  // Read straight after click() with no wait between, so this is the cleared state and not the
  // second run's result.
  EXPECT_EQ(Marks(*dialog), (std::vector<bool>(5, false)));
  EXPECT_TRUE(dialog->TestResults->toPlainText().isEmpty());
  ASSERT_TRUE(testing::WaitFor([&] { return !dialog->Running(); }, 20000));
  EXPECT_EQ(driver.Messages().size(), 2u);
}

TEST_F(TestConsTest, ClosingTheProgramEndsARunInProgress) {
  const std::uint16_t port = testing::FreePort(address);
  testing::FakeGreeter silent(address, port, "");
  // Far longer than the test waits, so the run cannot end by its own timeout; only destroying the
  // dialog can end it.
  options.ProbeWait = 10min;
  auto dialog = Dialog(port);
  dialog->StartTest->click();
  // The connection proves that the run has reached the peer, so the dialog is destroyed in the
  // middle of it and not before it began.
  ASSERT_TRUE(testing::WaitFor([&] { return silent.Connections() == 1; }));
  // Its waits end at once; the reports still queued go with the dialog.
  dialog.reset();
  // The condition is never true, so this is a plain pause in which a late report could still
  // arrive for the destroyed dialog. Its result is not needed.
  testing::WaitFor([] { return false; }, 50);
}

}  // namespace
}  // namespace tesser

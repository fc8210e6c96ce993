// The gateway installation as an administrator makes it: setup-headless from a copy of the build's set-up
// medium installs the proxy as an SMTP gateway on a loopback address of its own, in front of a private
// postfix (the internal server), relaying to an aiosmtpd sink (the relay server). Mail from the sending
// machine leaves through the relay with the sender's key lines; mail from elsewhere reaches postfix.
//
// The gateway also listens on 127.0.0.1:25, which no other test may hold at the same time: the test is
// registered on its own with a resource lock (setup/CMakeLists.txt), hence the prefix that keeps the
// test program's own listing from running it a second time.
#include <gtest/gtest.h>

#include <filesystem>

#include "manager/SystemControl.h"
#include "platform/IniFile.h"
#include "platform/testing/FixtureRoot.h"
#include "platform/testing/TestPeer.h"
#include "platform/testing/TimeScale.h"
#include "platform/testing/WaitUntil.h"
#include "proxy/server/tests/PostfixPeer.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::FileText;

std::string Stored(const fs::path& maildir) {
  std::string text;
  if (!fs::exists(maildir)) return text;
  for (const auto& entry : fs::recursive_directory_iterator(maildir))
    if (entry.is_regular_file()) text += FileText(entry.path());
  return text;
}

TEST(GatewayEndToEndTest, DISABLED_TheGatewayRelaysTheSendersMailAndDeliversTheInternetsToPostfix) {
  if (const std::string why = testing::PostfixPeer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  testing::TFixtureRoot root;
  testing::PostfixPeer postfix(root.Path(), testing::PrivateLoopback(5));
  const std::string sink_address = testing::PrivateLoopback(7);
  const std::uint16_t sink_port = testing::FreePort(sink_address);
  const fs::path sink_mail = root.Path() / "sink";
  for (const char* part : {"tmp", "new", "cur"}) fs::create_directories(sink_mail / part);
  testing::TestPeer sink({.argv = {"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l",
                                   sink_address + ":" + std::to_string(sink_port), "-c", "aiosmtpd.handlers.Mailbox",
                                   sink_mail.string()},
                          .address = sink_address,
                          .port = sink_port});

  const fs::path medium = root.Path() / "medium";
  fs::copy(fs::path(TM_SETUP_HEADLESS_PATH).parent_path(), medium, fs::copy_options::recursive);
  std::string script = FileText(medium / "Script.txt");
  script.replace(script.find("RunType=1"), 9, "RunType=2");
  testing::WriteFile(medium / "Script.txt", script);

  const std::string gateway = testing::PrivateLoopback(8);
  const fs::path program = root.Path() / "Programs" / "TesserMail Gateway";
  fs::create_directories(program.parent_path());
  testing::WriteFile(root.Path() / "people.tab", "Ann Lee\tann@a.test\n");
  const fs::path answers = root.Path() / "answers.ini";
  testing::WriteFile(answers, "[Fields]\nRegName=Example Ltd\nServerName=gw1\nRegAddress=admin@a.test\n"
                              "InstallType=Gateway\nSoftwareLocation=" +
                                  program.string() + "\nDataLocation=" + (program / "Data").string() +
                                  "\nSharedDataLocation=" + (program / "Data").string() +
                                  "\nAccountsFile=" + (root.Path() / "people.tab").string() +
                                  "\nTES_IPList=" + gateway + "\nInternalIP=" + postfix.Address() +
                                  "\nInternalPort=" + std::to_string(postfix.Port()) +
                                  "\nSendIP=127.0.0.1\nRelayType=0\nRelayIP=" + sink_address +
                                  "\nRelayPort=" + std::to_string(sink_port) +
                                  "\nDNS1=127.0.0.53\nStrong=1\nUserName=admin\n");
  const fs::path out = root.Path() / "setup.out";
  const int status = testing::RunProgram({(medium / "setup-headless").string(), "--answers", answers.string()}, out,
                                         {}, std::chrono::minutes(10));
  struct StopOnExit {
    std::string folder;
    ~StopOnExit() { StopProxy(folder); }
  } stop{program.string() + "/"};
  ASSERT_EQ(status, 0) << FileText(out);
  const std::string printed = FileText(out);
  EXPECT_NE(printed.find("The Address " + gateway + " was successfully tested"), std::string::npos) << printed;
  EXPECT_NE(printed.find("The Server responded with the identification"), std::string::npos) << printed;
  const std::string report = FileText(program / "Gateway-Config.txt");
  EXPECT_EQ(report.rfind("Gateway Configuration\r\n", 0), 0u) << report;
  EXPECT_NE(report.find("      127.0.0.1to" + gateway + ":25\r\n"), std::string::npos) << report;

  // The sending machine's mail leaves through the relay, with the sender's key lines.
  const fs::path swaks_out = root.Path() / "swaks.out";
  ASSERT_TRUE(testing::WaitUntil([&] {
    return testing::RunProgram({"swaks", "--server", gateway, "--port", "25", "--local-interface", "127.0.0.1",
                                "--from", "ann@a.test", "--to", "carol@b.test", "--body", "out through the relay"},
                               swaks_out) == 0;
  })) << FileText(swaks_out) << FileText(program / "TesError.Log");
  ASSERT_TRUE(testing::WaitUntil([&] { return Stored(sink_mail).find("out through the relay") != std::string::npos; }))
      << FileText(program / "TesError.Log");
  EXPECT_NE(Stored(sink_mail).find("KELD-QOR-"), std::string::npos) << Stored(sink_mail);

  // Mail from the Internet (any other address) goes to the internal server.
  ASSERT_EQ(testing::RunProgram({"swaks", "--server", gateway, "--port", "25", "--local-interface",
                                 testing::PrivateLoopback(9), "--from", "dave@b.test", "--to", "ann@a.test", "--body",
                                 "in from the Internet"},
                                swaks_out),
            0)
      << FileText(swaks_out);
  const auto mail = postfix.WaitForMail("a.test", 1);
  ASSERT_EQ(mail.size(), 1u) << postfix.Log();
  EXPECT_NE(mail[0].find("in from the Internet"), std::string::npos);
}

}  // namespace
}  // namespace tesser

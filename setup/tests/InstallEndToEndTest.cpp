// The set-up program as a user runs it: setup-headless from the build's set-up medium installs into a
// fresh home, re-routes an Outlook Express account whose SMTP server is a real sink, and starts the
// installed proxy, through which a message then reaches the sink.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "manager/SystemControl.h"
#include "platform/Registry.h"
#include "platform/testing/FixtureRoot.h"
#include "platform/testing/MailboxSink.h"
#include "platform/testing/TestPeer.h"
#include "platform/testing/TimeScale.h"
#include "platform/testing/WaitUntil.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::FileText;

constexpr char kAccountKey[] = "\\Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001";

TEST(InstallEndToEndTest, SetupHeadlessInstallsAndTheProxyItStartsCarriesMailToTheServer) {
  testing::TFixtureRoot root;
  const fs::path medium = fs::path(TM_SETUP_HEADLESS_PATH).parent_path();
  ASSERT_TRUE(fs::exists(medium / "tesser")) << "the build copies the programs onto the medium";

  // The mail server the account names: an aiosmtpd sink on a loopback address of this test program.
  const std::string sink_address = testing::PrivateLoopback(7);
  const std::uint16_t sink_port = testing::FreePort(sink_address);
  const testing::MailboxSink sink(sink_address, sink_port, root.Path() / "sink");
  {
    Registry registry;
    ASSERT_TRUE(registry.OpenKey(kAccountKey, true));
    registry.WriteString("Account Name", "Ann at home");
    registry.WriteString("SMTP Email Address", "ann@example.org");
    registry.WriteString("SMTP Server", sink_address);
    registry.WriteInteger("SMTP Port", sink_port);
    registry.WriteString("POP3 Server", sink_address);
  }

  const fs::path program = root.Path() / "Programs" / "TesserMail 3";
  const fs::path answers = root.Path() / "answers.ini";
  testing::WriteFile(answers, "[Fields]\nSoftwareLocation=" + program.string() + "\nDataLocation=" +
                                  (program / "Data").string() +
                                  "\nUserName=ann\nSMTPPort=2525\nPOP3Port=1110\nIMAPPort=1143\n");
  const fs::path out = root.Path() / "setup.out";
  const int status = testing::RunProgram({(medium / "setup-headless").string(), "--answers", answers.string()}, out, {},
                                         testing::Scaled(std::chrono::minutes(10)));
  // Whatever happens below, the proxy that Finished started is asked to go.
  struct StopOnExit {
    std::string folder;
    ~StopOnExit() { StopProxy(folder); }
  } stop{program.string() + "/"};
  ASSERT_EQ(status, 0) << FileText(out);

  // The installation.
  for (const char* file : {"tesser", "WS.INI", "Data/Users.ini"}) EXPECT_TRUE(fs::exists(program / file)) << file;
  bool key_table = false;
  for (const auto& entry : fs::directory_iterator(program / "Data"))
    key_table |= entry.path().filename().string() != "Users.ini";
  EXPECT_TRUE(key_table);
  const fs::path group = root.Path() / "data/applications/TesserMail 3";
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(group)) {
    ++entries;
    EXPECT_EQ(testing::RunProgram({"desktop-file-validate", entry.path().string()}, root.Path() / "v.out"), 0)
        << entry.path() << FileText(root.Path() / "v.out");
  }
  EXPECT_EQ(entries, 7);
  const fs::path autostart = root.Path() / "config/autostart/TesserMail 3.desktop";
  EXPECT_EQ(testing::RunProgram({"desktop-file-validate", autostart.string()}, root.Path() / "v.out"), 0)
      << FileText(root.Path() / "v.out");
  ASSERT_EQ(testing::RunProgram({"xdg-mime", "query", "default", "application/x-tessermail-qorfile"},
                                root.Path() / "mime.out",
                                {"XDG_CURRENT_DESKTOP=", "DESKTOP_SESSION=", "KDE_FULL_SESSION=",
                                 "GNOME_DESKTOP_SESSION_ID="}),
            0);
  EXPECT_EQ(FileText(root.Path() / "mime.out"), "TesserMail 3-Send TesserMail Message.desktop\n");

  // The account now names the proxy's alias, where the proxy that Finished started listens.
  Registry registry;
  ASSERT_TRUE(registry.OpenKeyReadOnly(kAccountKey));
  const std::string alias = registry.ReadString("SMTP Server");
  EXPECT_EQ(alias.rfind("127.0.1.", 0), 0u) << alias;
  EXPECT_EQ(registry.ReadInteger("SMTP Port"), 2525);
  const fs::path swaks_out = root.Path() / "swaks.out";
  ASSERT_TRUE(testing::WaitUntil([&] {
    return testing::RunProgram({"swaks", "--server", alias, "--port", "2525", "--from", "ann@example.org", "--to",
                                "bob@example.test", "--body", "through the installed proxy"},
                               swaks_out) == 0;
  })) << FileText(swaks_out) << FileText(program / "TesError.Log");
  ASSERT_TRUE(testing::WaitUntil([&] { return sink.Stored().find("through the installed proxy") != std::string::npos; }));
  EXPECT_NE(sink.Stored().find("KELD-QOR-"), std::string::npos) << sink.Stored();
}

}  // namespace
}  // namespace tesser

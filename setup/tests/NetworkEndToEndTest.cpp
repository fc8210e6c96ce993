// The network installation as an administrator makes it: setup-headless from a copy of the build's set-up
// medium with RunType 2 installs the proxy in front of a real postfix, with keys for two accounts from a
// file, and the proxy that Finished started carries mail from another machine's mail program to it.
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

// The build's medium with the script of a network installation.
fs::path NetworkMedium(const fs::path& root) {
  const fs::path medium = root / "medium";
  fs::copy(fs::path(TM_SETUP_HEADLESS_PATH).parent_path(), medium, fs::copy_options::recursive);
  std::string script = FileText(medium / "Script.txt");
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"Installer=TesserMail 3", "Installer=TesserMail Network"},
                                 {"RunType=1", "RunType=2"}}) {
    const std::size_t at = script.find(from);
    if (at != std::string::npos) script.replace(at, from.size(), to);
  }
  testing::WriteFile(medium / "Script.txt", script);
  return medium;
}

TEST(NetworkEndToEndTest, TheInstalledProxyStandsInFrontOfPostfixWithKeysForTheAccounts) {
  if (const std::string why = testing::PostfixPeer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  testing::TFixtureRoot root;
  testing::PostfixPeer postfix(root.Path(), testing::PrivateLoopback(5));
  const fs::path medium = NetworkMedium(root.Path());
  ASSERT_TRUE(fs::exists(medium / "tesser")) << "the build copies the programs onto the medium";

  const std::string listen = testing::PrivateLoopback(6);
  const fs::path program = root.Path() / "Programs" / "TesserMail Network";
  fs::create_directories(program.parent_path());
  testing::WriteFile(root.Path() / "people.tab", "Ann Lee\tann@a.test,lee@a.test\nBob\tbob@a.test\n");
  const fs::path answers = root.Path() / "answers.ini";
  testing::WriteFile(answers, "[Fields]\nRegName=Example Ltd\nServerName=mail1\nRegAddress=admin@a.test\n"
                              "InstallType=Server\nSoftwareLocation=" +
                                  program.string() + "\nDataLocation=" + (program / "Data").string() +
                                  "\nSharedDataLocation=" + (program / "Data").string() +
                                  "\nPOP3=0\nIMAP=0\nNetSMTP=" + postfix.Address() +
                                  "\nNetSMTPPort=" + std::to_string(postfix.Port()) + "\nTesSMTP=" + listen +
                                  "\nTesSMTPPort=2525\nAccountsFile=" + (root.Path() / "people.tab").string() +
                                  "\nStrong=1\nUserName=admin\n");
  const fs::path out = root.Path() / "setup.out";
  const int status = testing::RunProgram({(medium / "setup-headless").string(), "--answers", answers.string()}, out,
                                         {}, std::chrono::minutes(10));
  struct StopOnExit {
    std::string folder;
    ~StopOnExit() { StopProxy(folder); }
  } stop{program.string() + "/"};
  ASSERT_EQ(status, 0) << FileText(out);

  EXPECT_TRUE(fs::is_directory(program / "WSClient"));
  const IniFile users((program / "Data" / "Users.ini").string());
  EXPECT_TRUE(users.ValueExists("Users", "TWService"));
  const IniFile settings((program / "WS.INI").string());
  EXPECT_EQ(settings.ReadString("UNINSTALL1", "DetectType", ""), "99");
  EXPECT_EQ(settings.ReadString("OUTMAPSERVER", listen + ":2525", ""), postfix.HostPort());
  const fs::path keys_out = root.Path() / "keys.out";
  ASSERT_EQ(testing::RunProgram({"sqlite3", (program / "Data" / "MYKEYS.DAT").string(),
                                 "select ENTITY_NAME from KEYDATA order by 1"},
                                keys_out),
            0);
  EXPECT_EQ(FileText(keys_out), "Ann Lee\nBob\n");

  // Another machine's mail program sends through the listener; the proxy logged on as the service user.
  const fs::path swaks_out = root.Path() / "swaks.out";
  ASSERT_TRUE(testing::WaitUntil([&] {
    return testing::RunProgram({"swaks", "--server", listen, "--port", "2525", "--from", "carol@b.test", "--to",
                                "bob@a.test", "--body", "through the network installation"},
                               swaks_out) == 0;
  })) << FileText(swaks_out) << FileText(program / "TesError.Log");
  const auto mail = postfix.WaitForMail("a.test", 1);
  ASSERT_EQ(mail.size(), 1u) << postfix.Log();
  EXPECT_NE(mail[0].find("through the network installation"), std::string::npos);
}

}  // namespace
}  // namespace tesser

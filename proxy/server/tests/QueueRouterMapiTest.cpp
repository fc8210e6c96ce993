// The queue's Simple MAPI send, through our provider into a private store: the message reaches the
// outbox and the spool file goes; attachments stay inside their own folder; a send that would need a
// dialog fails and keeps the file.
#include <fstream>

#include "mail/MapiLibrary.h"
#include "platform/testing/MapiTestStore.h"
#include "proxy/server/QueueRouter.h"
#include "proxy/server/tests/QueueRouterTestBed.h"

namespace tesser::testing {
namespace {

// A spool file whose message carries an attachment named to leave its folder and to look like a spool
// file; its body has a stuffed dot line.
constexpr char kSpool[] =
    "bob@example.test\r\n"
    "\r\n"
    "From: \"Alice Example\" <alice@example.test>\r\n"
    "To: \"Bob\" <bob@example.test>\r\n"
    "CC: carol@example.test\r\n"
    "Subject: Figures by MAPI\r\n"
    "Mime-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
    "\r\n"
    "Body line\r\n"
    "..dot line\r\n"
    "--b1\r\n"
    "Content-Type: application/octet-stream; name=\"../x.msg\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment; filename=\"../x.msg\"\r\n"
    "\r\n"
    "c3RheSBpbnNpZGU=\r\n"
    "--b1--\r\n";

class QueueRouterMapiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PointProgramFolderAt(program.Path());
    std::filesystem::create_directories(program.Path() / "LOGS");
    std::filesystem::create_directories(messages);
    std::filesystem::create_symlink(TM_MAPI32_PATH, program.Path() / kMapiLibraryName);
    Registry machine(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(kMapiSubsystemKey, true));
    machine.WriteString(kMapiValue, "1");
    IniFile settings(program / "WS.INI");
    settings.WriteInteger("WORKSTATION", "DEBUG", 3);
    settings.WriteBool("POSTGLASSER", "UseMAPI", true);
    settings.WriteBool("POSTGLASSER", "EncryptMAPI", true);
    // Nobody listens here: a message that went by SMTP instead would stay as a retry file.
    settings.WriteString("ZEZUVOZUD", "SERVER", PrivateLoopback(40));
    settings.WriteString("ZEZUVOZUD", "PORT", std::to_string(FreePort(PrivateLoopback(40))));
  }
  void TearDown() override { ReleaseMapiLibrary(); }

  void RunQueue(const std::vector<std::string>& files) {
    TQUERouter queue((program.Path() / "WS.INI").string(), messages.string(), files, {}, {});
    queue.Execute();
  }
  std::string QueueLog() const {
    return Slurp(program.Path() / "LOGS" / ("QUE" + FormatDateTime("yyyymmdd", Now()) + ".LOG"));
  }

  TempDir program;
  std::filesystem::path messages = program.Path() / "Messages";
  MapiTestStore store;
};

TEST_F(QueueRouterMapiTest, TheMessageReachesTheOutboxAndItsAttachmentStaysInItsFolder) {
  store.AddProfile("Home", "");
  store.SetDefaultProfile("Home");
  const std::filesystem::path file = messages / "ROUTE1.msg";
  std::ofstream(file, std::ios::binary) << kSpool;
  RunQueue({file.string()});

  EXPECT_FALSE(std::filesystem::exists(file)) << QueueLog();
  const auto outbox = store.Outbox();
  ASSERT_EQ(outbox.size(), 1u) << QueueLog();
  EXPECT_EQ(MapiTestStore::Read(outbox[0], "Message", "Subject"), "Figures by MAPI");
  EXPECT_NE(MapiTestStore::Read(outbox[0], "Message", "NoteText").find("Body line\r\n.dot line\r\n"),
            std::string::npos)
      << MapiTestStore::Read(outbox[0], "Message", "NoteText");
  EXPECT_EQ(MapiTestStore::Read(outbox[0], "Recipient1", "Address"), "bob@example.test");
  EXPECT_EQ(MapiTestStore::Read(outbox[0], "Recipient2", "Address"), "carol@example.test");

  // The attachment lies in the queue's own sub-folder under a safe name, nowhere else.
  std::vector<std::filesystem::path> saved;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(program.Path()))
    if (entry.is_regular_file() && Slurp(entry.path()) == "stay inside") saved.push_back(entry.path());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].parent_path(), messages / TQUERouter::kAttachmentFolder);
  EXPECT_FALSE(std::filesystem::exists(program.Path() / "x.msg"));
  EXPECT_FALSE(std::filesystem::exists(messages / "x.msg"));
}

TEST_F(QueueRouterMapiTest, ASendThatNeedsADialogFailsAndKeepsTheFile) {
  store.AddProfile("Work", "secret");  // no default profile: the provider would have to ask
  const std::filesystem::path file = messages / "ROUTE2.msg";
  std::ofstream(file, std::ios::binary) << kSpool;
  RunQueue({file.string()});
  EXPECT_EQ(Slurp(file), kSpool);
  EXPECT_TRUE(store.Outbox().empty());
  EXPECT_NE(QueueLog().find("*Exception in Que Router MAPI Send returned "), std::string::npos) << QueueLog();
}

}  // namespace
}  // namespace tesser::testing

/*
 * Runs detection, protection and restoring of Calypso and Letterbox mailboxes on a fixture drive,
 * with a test library copied in as MailDB32.dll. A mailbox is an empty file with a text file
 * beside it, named with ".accounts" added, which holds its password and accounts; reading that
 * file back shows what was written. Detection fills the context's client list, and the set and
 * restore routines then take records from it. The fake UI needs its answers queued before
 * detection starts, and keeps the prompts and messages for the checks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tests/FakeEngineUi.h"
#include "manager/CalypsoClient.h"
#include "manager/ClientContext.h"
#include "platform/Registry.h"
#include "platform/testing/FixtureRoot.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

constexpr char kCalypsoAppPath[] = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Calypso.exe";
constexpr char kLetterboxAppPath[] =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\LetterboxApp.exe";
// The trailing space belongs to the name, so texts that add " Password" or " MailBox" after it
// contain two spaces in a row.
const std::string kLabel = "MCS Dallas Calypso ";

// Read as binary, so line ends compare exactly. A file that cannot be opened gives an empty
// string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The parent folders are made first because ofstream does not create them. An existing file is
// replaced, which lets one test reuse a mailbox with other accounts.
void WriteBytes(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// C: is the fixture's home; the mail programs live in C:\Calypso and C:\Letterbox.
class CalypsoClientTest : public ::testing::Test {
 protected:
  // Just C: is searched. The routines have to be registered before a test asks the context for
  // them by kDetectCalypso.
  CalypsoClientTest() {
    context_.SearchDrives() = {"C:\\"};
    RegisterCalypsoRoutines(context_);
  }

  // The program C:\<folder>\<exe> with its library.
  void Install(const char* app_key, const std::string& folder_name, const std::string& exe,
               const char* library) {
    Registry hklm(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(hklm.OpenKey(app_key, true));
    // The empty value name addresses the key's default value, which holds the program's full path.
    hklm.WriteString("", "C:\\" + folder_name + "\\" + exe);
    // A null library registers the program but leaves its folder without the library.
    if (library) {
      const fs::path folder = root_.Home() / folder_name;
      fs::create_directories(folder);
      // copy_file throws when the target exists, so a folder can be installed once per fixture.
      fs::copy_file(library, folder / "MailDB32.dll");
    }
  }
  void InstallCalypso(const char* library = TM_MAILDB32_PATH) {
    Install(kCalypsoAppPath, "Calypso", "Calypso.exe", library);
  }

  // A mailbox at the home-relative path with its backing accounts.
  void Mailbox(const std::string& relative, const std::string& accounts) {
    // The mailbox file has to exist for the search; its content stays empty because the accounts
    // are kept in the file beside it.
    WriteBytes(root_.Home() / relative, "");
    WriteBytes(root_.Home() / (relative + ".accounts"), accounts);
  }
  std::string Accounts(const std::string& relative) {
    return ReadBytes(root_.Home() / (relative + ".accounts"));
  }

  // The order of these members matters: program_ is built from root_, and context_ from program_.
  testing::TFixtureRoot root_;
  fs::path program_ = root_.Path() / "program";
  TClientContext context_{program_.string() + "/", DriveTable::Load(), program_.string() + "/"};
  testing::FakeEngineUi ui_;
};

// The fields are name, address, reply address, POP3 server, SMTP server, SMTP port and POP3 port.
// Work has no reply address and uses the default ports 25 and 110; Side has its own reply address
// and ports.
const std::string kTwoAccounts =
    "password=secret\n"
    "account=Work|ann@work.example||pop.work.example|smtp.work.example|25|110\n"
    "account=Side|side@x.example|reply@x.example|pop.x.example|smtp.x.example|587|995\n";

// Each case lists the answers for the password box, with nullopt as Cancel. "wrong" and then
// "secret" makes two prompts, one message and a record for both accounts. In a locked mailbox the
// right password brings the in-use message and the box again, until it is cancelled.
TEST_F(CalypsoClientTest, PasswordBoxAndItsMessages) {
  const std::string incorrect = "The " + kLabel + " Password for Work was incorrect";
  const std::string in_use =
      "The " + kLabel + " MailBox Work can not be openned. Make sure Calypso is not running";
  // substr(16) in the cases cuts off the line "password=secret" with its line end, 9 + 6 + 1
  // characters, so that a case can put its own first lines there.
  struct Case {
    std::string accounts;
    std::vector<std::optional<std::string>> typed;
    std::size_t prompts;
    std::vector<std::string> messages;
    std::size_t records;
  } cases[] = {
      // Cancelled at once: no record, nothing shown but the box.
      {kTwoAccounts, {std::nullopt}, 1, {}, 0},
      {kTwoAccounts, {"wrong", "secret"}, 2, {incorrect}, 2},
      {"password=secret\nlocked=1\n" + kTwoAccounts.substr(16), {"secret", std::nullopt}, 2, {in_use}, 0},
      // The probe opened it: a mailbox without a password is not asked for, nor read.
      {"password=\n" + kTwoAccounts.substr(16), {}, 0, {}, 0},
  };
  InstallCalypso();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accounts);
    Mailbox("Mail/Work.box", c.accounts);
    testing::FakeEngineUi ui;
    for (const auto& text : c.typed) ui.Type(text);
    // The context is shared by all rounds, so records of the round before are removed ahead of the
    // count.
    context_.ClientList().clear();
    DetectCalypso(context_, ui);
    ASSERT_EQ(ui.text_prompts.size(), c.prompts);
    for (const auto& prompt : ui.text_prompts) {
      EXPECT_EQ(prompt.Title, "Enter Password for " + kLabel + " MailBox ");
      EXPECT_EQ(prompt.Prompt, kLabel + " MailBox : Work");
      EXPECT_TRUE(prompt.Masked);
    }
    std::vector<std::string> shown;
    for (const auto& message : ui.messages) shown.push_back(message.Text);
    EXPECT_EQ(shown, c.messages);
    EXPECT_EQ(context_.ClientList().size(), c.records);
  }
}

TEST_F(CalypsoClientTest, EveryAccountOfBothKindsBecomesARecord) {
  InstallCalypso();
  Install(kLetterboxAppPath, "Letterbox", "LetterboxApp.exe", TM_MAILDB32_PATH);
  Mailbox("Mail/Work.box", kTwoAccounts);
  Mailbox("Post/Home.E2K",
          "password=home\naccount=Home|home@h.example||pop.h.example|smtp.h.example|25|110\n");
  // The answers are taken in order: "secret" is for Work.box and "home" for Home.E2K. A changed
  // search order would give both mailboxes the wrong password.
  ui_.Type("secret").Type("home");
  DetectCalypso(context_, ui_);
  EXPECT_TRUE(ui_.messages.empty());
  ASSERT_EQ(ui_.text_prompts.size(), 2u);
  EXPECT_EQ(ui_.text_prompts[1].Prompt, "Letterbox Mail Client MailBox : Home");

  const auto& list = context_.ClientList();
  ASSERT_EQ(list.size(), 3u);
  // A default port, 25 or 110, is expected as an empty string, while 587 and 995 are kept. Work's
  // missing reply address falls back to the account's own address. persona is the mailbox
  // password, and sub is the account's index within its mailbox, starting again at 0 for Home.
  struct Row {
    std::string software, ini, name, reply, pop3, pop3_port, smtp, smtp_port, persona;
    int sub;
  } expected[] = {
      {kLabel, "C:\\Mail\\Work.box", "Work", "ann@work.example", "pop.work.example", "", "smtp.work.example",
       "", "secret", 0},
      {kLabel, "C:\\Mail\\Work.box", "Side", "reply@x.example", "pop.x.example", "995", "smtp.x.example",
       "587", "secret", 1},
      {"Letterbox Mail Client", "C:\\Post\\Home.E2K", "Home", "home@h.example", "pop.h.example", "",
       "smtp.h.example", "", "home", 0},
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TMailClientRecord& r = list[i];
    const Row& e = expected[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(r.DetectType, kDetectCalypso);
    EXPECT_TRUE(r.IsClient);
    EXPECT_EQ(r.Software, e.software);
    EXPECT_EQ(r.INIFile, e.ini);
    EXPECT_EQ(r.Name, e.name);
    EXPECT_EQ(r.Reply_Add, e.reply);
    EXPECT_EQ(r.OrgPOP3, e.pop3);
    EXPECT_EQ(r.OrgPOP3Port, e.pop3_port);
    EXPECT_EQ(r.OrgSMTP, e.smtp);
    EXPECT_EQ(r.OrgSMTPPort, e.smtp_port);
    EXPECT_EQ(r.Persona, e.persona);
    EXPECT_EQ(r.SubClient, e.sub);
  }
}

TEST_F(CalypsoClientTest, ProtectWritesOnlyItsAccountAndRestoreWritesTheOrgServers) {
  InstallCalypso();
  Mailbox("Mail/Work.box", kTwoAccounts);
  ui_.Type("secret");
  DetectCalypso(context_, ui_);
  ASSERT_EQ(context_.ClientList().size(), 2u);

  // A copy, so the changes made to it here leave the record in the list as detected.
  TMailClientRecord side = context_.ClientList()[1];
  // The POP3 port is given behind the colon: 2110 must replace 995 in the mailbox. The SMTP server
  // comes without a port, so 587 has to stay.
  side.NewPOP3 = "127.0.1.4:2110";
  side.NewSMTP = "127.0.2.3";
  // Called through the context's registered routine, which also checks the registration made in
  // the constructor.
  context_.SetRoutine(kDetectCalypso)(context_, side, 2);
  EXPECT_EQ(side.NewPOP3, "127.0.1.4");  // the port went into the mailbox
  EXPECT_EQ(Accounts("Mail/Work.box"),
            "password=secret\n"
            "account=Work|ann@work.example||pop.work.example|smtp.work.example|25|110\n"
            "account=Side|side@x.example|reply@x.example|127.0.1.4|127.0.2.3|587|2110\n");

  // Restore puts the default ports where the record holds none.
  side.OrgPOP3Port = "";
  side.OrgSMTPPort = "";
  context_.RestoreRoutine(kDetectCalypso)(context_, side);
  // 25 and 110 have replaced 587 and 2110, and the Work line is unchanged after both calls.
  EXPECT_EQ(Accounts("Mail/Work.box"),
            "password=secret\n"
            "account=Work|ann@work.example||pop.work.example|smtp.work.example|25|110\n"
            "account=Side|side@x.example|reply@x.example|pop.x.example|smtp.x.example|25|110\n");

  // A wrong password or an account past the last writes nothing.
  const std::string before = Accounts("Mail/Work.box");
  TMailClientRecord wrong = side;
  // Persona supplies the password for opening the mailbox, so this record must not get as far as
  // writing.
  wrong.Persona = "nope";
  RestoreCalypso(context_, wrong);
  TMailClientRecord past = side;
  // The mailbox has the accounts 0 and 1, so 2 is the first index past the end.
  past.SubClient = 2;
  SetCalypso(context_, past, 3);
  EXPECT_EQ(Accounts("Mail/Work.box"), before);
}

// In each case the search meets a mailbox but lacks a usable library for it. The person must
// notice nothing: no record, no password box and no message.
TEST_F(CalypsoClientTest, WithoutAUsableLibraryTheMailboxIsSkippedSilently) {
  struct Case {
    const char* what;
    bool app_path;
    const char* library;
    const char* library_folder;  // below C:
    const char* mailbox;
  } cases[] = {
      {"no App Paths value", false, nullptr, "", "Work.box"},
      {"no library in the folder", true, nullptr, "", "Work.box"},
      {"a library without CalyXXAcctWrite", true, TM_MAILDB32_NOWRITE_PATH, "Calypso", "Work.box"},
      // Without its App Paths entry a Letterbox mailbox loads no library from the drive's root.
      {"no Letterbox program", false, TM_MAILDB32_PATH, "", "Work.e2k"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new root for each case keeps a library or mailbox of an earlier case from being found by a
    // later one.
    testing::TFixtureRoot root;
    // No routines are registered in this context, since DetectCalypso is called directly.
    TClientContext context{root.Path().string() + "/", DriveTable::Load(), root.Path().string() + "/"};
    context.SearchDrives() = {"C:\\"};
    if (c.app_path) {
      Registry hklm(RootKey::HKEY_LOCAL_MACHINE);
      ASSERT_TRUE(hklm.OpenKey(kCalypsoAppPath, true));
      hklm.WriteString("", "C:\\Calypso\\Calypso.exe");
    }
    if (c.library) {
      // An empty library_folder puts the library straight into the root of C:.
      fs::create_directories(root.Home() / c.library_folder);
      fs::copy_file(c.library, root.Home() / c.library_folder / "MailDB32.dll");
    }
    WriteBytes(root.Home() / c.mailbox, "");
    WriteBytes(root.Home() / (std::string(c.mailbox) + ".accounts"), kTwoAccounts);
    testing::FakeEngineUi ui;
    // The right password is queued although no box may open: if one did, the mailbox could be read
    // and the checks below would show it.
    ui.Type("secret");
    DetectCalypso(context, ui);
    EXPECT_TRUE(context.ClientList().empty());
    EXPECT_TRUE(ui.text_prompts.empty());
    EXPECT_TRUE(ui.messages.empty());
  }
}

}  // namespace
}  // namespace tesser

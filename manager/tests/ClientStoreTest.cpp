/*
 * Checks how mail account records travel between memory and the numbered "UNINSTALL" sections of
 * WS.INI. The tests cover one record saved and loaded, the list of active clients read into a
 * context, and a detected list that replaces the stored one. Aliases are not part of a stored
 * record: loading looks them up in INMAPSERVER by server and port, and saving consults
 * OUTMAPSERVER to recognise accounts that already point at the proxy. Each test writes the file it
 * needs, then compares records, section contents or the whole text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "manager/ClientContext.h"
#include "manager/ClientStore.h"
#include "platform/IniFile.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using Strings = std::vector<std::string>;

// Builds a detected account with the fields these tests vary. The reply address is derived from
// the software name, and everything else stays as NewClientRecord leaves it.
TMailClientRecord Account(const std::string& software, const std::string& pop3, const std::string& smtp) {
  TMailClientRecord record = NewClientRecord();
  record.DetectType = kDetectEudora;
  record.Software = software;
  record.Reply_Add = software + "@example";
  record.OrgPOP3 = pop3;
  record.OrgSMTP = smtp;
  return record;
}

// Gives each test its own folder and reads WS.INI back in three ways: as raw text, as the run of
// numbered records, and as section names.
class ClientStoreTest : public ::testing::Test {
 protected:
  std::string Folder() const { return dir_.Path().string() + "/"; }
  IniFile Ini() const { return IniFile(dir_ / "WS.INI"); }
  void Write(const std::string& text) const { std::ofstream(dir_ / "WS.INI", std::ios::binary) << text; }
  std::string Text() const {
    std::ifstream in(dir_ / "WS.INI", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The Software of every "UNINSTALL" + n up to the first without one.
  Strings StoredSoftware() const {
    Strings names;
    // The loop has no upper bound; it ends at the first number without a Software value, so a
    // record behind a gap is not listed.
    for (int n = 1;; ++n) {
      const std::string software = Ini().ReadString(ClientSectionName(n), "Software", "");
      if (software.empty()) return names;
      names.push_back(software);
    }
  }
  Strings UninstallSections() const {
    Strings names;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test,
    // and UNINSTALLED passes it too.
    for (const std::string& section : Ini().ReadSections())
      if (section.rfind("UNINSTALL", 0) == 0) names.push_back(section);
    return names;
  }

  testing::TempDir dir_;
};

TEST_F(ClientStoreTest, ARecordIsStoredInOrderAndLoadedBackWithItsAliases) {
  Write("[INMAPSERVER]\npop.example:995=127.0.1.1:110\nsmtp.example=127.0.2.1\n");
  TMailClientRecord record = Account("Eudora", "pop.example", "smtp.example");
  record.INIFile = "C:\\Eudora\\Eudora.ini";
  record.Name = "Ann";
  record.OrgPOP3Port = "995";
  record.OrgIMAP = "imap.example";
  record.OrgIMAPPort = "993";
  record.Persona = "Work";
  record.SubClient = 3;
  record.Active = true;
  // The New fields are worked out on loading. This text must appear neither in the section nor in
  // the loaded record.
  record.NewPOP3 = "never stored";
  ASSERT_TRUE(SaveClientRecord(Folder(), record, 1));

  // The comparison fixes the order of the keys as well as their values, and shows that empty
  // fields such as OrgSMTPPort are written too.
  EXPECT_EQ(Ini().ReadSectionValues("UNINSTALL1"),
            (Strings{"Software=Eudora", "INIFile=C:\\Eudora\\Eudora.ini", "Name=Ann",
                     "Reply_Add=Eudora@example", "OrgPOP3=pop.example", "OrgPOP3Port=995",
                     "OrgIMAP=imap.example", "OrgIMAPPort=993", "OrgSMTP=smtp.example", "OrgSMTPPort=",
                     "Persona=Work", "DetectType=3", "SubClient=3", "Active=1", "IsClient=1"}));

  TMailClientRecord loaded;
  ASSERT_TRUE(LoadClientRecord(Folder(), loaded, 1));
  EXPECT_EQ(loaded.Software, "Eudora");
  EXPECT_EQ(loaded.INIFile, "C:\\Eudora\\Eudora.ini");
  EXPECT_EQ(loaded.Persona, "Work");
  EXPECT_EQ(loaded.DetectType, kDetectEudora);
  EXPECT_EQ(loaded.SubClient, 3);
  EXPECT_TRUE(loaded.Active);
  EXPECT_TRUE(loaded.IsClient);
  // Found under pop.example:995, the server together with its port; the SMTP server has no port
  // and is looked up by name alone.
  EXPECT_EQ(loaded.NewPOP3, "127.0.1.1:110");
  EXPECT_EQ(loaded.NewSMTP, "127.0.2.1");
  // A server without an alias gives this text, while an account without a server gives an empty
  // field.
  EXPECT_EQ(loaded.NewIMAP, "Not Mapped");

  // The record still holds the first account here. A load that finds nothing must clear it, so no
  // old values remain.
  EXPECT_FALSE(LoadClientRecord(Folder(), loaded, 2));
  EXPECT_TRUE(loaded.Software.empty());
  EXPECT_TRUE(loaded.NewPOP3.empty());  // no server, no alias either
}

// ERROR marks a server that is missing. Saving turns the mark into an empty text, and an empty or
// missing SMTP server takes the POP3 server's name. When POP3 is missing as well, there is nothing
// to take and SMTP stays empty.
TEST_F(ClientStoreTest, MissingServersAndAnEmptySmtpServerAreStoredAsTheRulesSay) {
  const struct {
    const char* what;
    const char* pop3;
    const char* smtp;
    const char* imap;
    const char* stored_pop3;
    const char* stored_smtp;
    const char* stored_imap;
  } cases[] = {
      {"SMTP from POP3", "pop.example", "", "", "pop.example", "pop.example", ""},
      {"missing SMTP from POP3", "pop.example", "ERROR", "", "pop.example", "pop.example", ""},
      {"missing POP3 and SMTP", "ERROR", "ERROR", "imap.example", "", "", "imap.example"},
      {"missing IMAP", "pop.example", "smtp.example", "ERROR", "pop.example", "smtp.example", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the file so that no value from the previous case can satisfy the checks.
    Write("");
    TMailClientRecord record = Account("Eudora", c.pop3, c.smtp);
    record.OrgIMAP = c.imap;
    ASSERT_TRUE(SaveClientRecord(Folder(), record, 1));
    EXPECT_EQ(record.OrgSMTP, c.stored_smtp);  // the record is changed too
    // The default "-" would show up if the key had not been written at all.
    EXPECT_EQ(Ini().ReadString("UNINSTALL1", "OrgPOP3", "-"), c.stored_pop3);
    EXPECT_EQ(Ini().ReadString("UNINSTALL1", "OrgSMTP", "-"), c.stored_smtp);
    EXPECT_EQ(Ini().ReadString("UNINSTALL1", "OrgIMAP", "-"), c.stored_imap);
  }

  // A record written by another hand that still holds the mark loads without it.
  Write("[UNINSTALL1]\nSoftware=Eudora\nOrgPOP3=ERROR\nOrgSMTP=ERROR\nOrgIMAP=ERROR\n");
  TMailClientRecord loaded;
  ASSERT_TRUE(LoadClientRecord(Folder(), loaded, 1));
  EXPECT_TRUE(loaded.OrgPOP3.empty());
  EXPECT_TRUE(loaded.OrgSMTP.empty());
  EXPECT_TRUE(loaded.OrgIMAP.empty());
  EXPECT_TRUE(loaded.NewPOP3.empty());
  EXPECT_TRUE(loaded.NewSMTP.empty());
}

TEST_F(ClientStoreTest, ARecordWhoseServersAreAlreadyAliasesIsNotWritten) {
  Write("[OUTMAPSERVER]\n127.0.2.1=pop.example\n127.0.2.2=smtp.example\n127.0.1.1:143=imap.example:993\n");
  const std::string before = Text();
  const struct {
    const char* pop3;
    const char* smtp;
    const char* imap;
    const char* imap_port;
    bool written;
  } cases[] = {
      {"127.0.2.1", "127.0.2.2", "", "", false},
      {"pop.example", "127.0.2.2", "127.0.1.1", "143", false},
      {"127.0.2.1", "smtp.example", "127.0.1.1", "143", true},
      // The empty SMTP server becomes the POP3 alias only after the check.
      {"127.0.2.1", "", "", "", true},
      {"127.0.2.1", "127.0.2.9", "", "", true},
  };
  for (const auto& c : cases) {
    Write(before);
    TMailClientRecord record = Account("Eudora", c.pop3, c.smtp);
    record.OrgIMAP = c.imap;
    record.OrgIMAPPort = c.imap_port;
    EXPECT_EQ(SaveClientRecord(Folder(), record, 1), c.written) << c.pop3 << " " << c.smtp << " " << c.imap;
    // The returned flag and the file must agree: false means that not one byte changed.
    EXPECT_EQ(Text() != before, c.written);
  }
}

TEST_F(ClientStoreTest, StoredRecordsAreHostileInput) {
  // Overlong texts are cut to the field's size: 100 characters to 80 for Software, 70 to 60 for
  // Name, and 13 digits to 10 for the port. Numbers accept the 0x form, so 0x0A is type 10, and
  // text that is no number reads as 0.
  Write("[UNINSTALL1]\nSoftware=" + std::string(100, 'S') + "\nName=" + std::string(70, 'n') +
        "\nOrgPOP3Port=1234567890123\nDetectType=0x0A\nSubClient=junk\nActive=0\nIsClient=0\n"
        "[UNINSTALL2]\nSoftware=Bad\nDetectType=300\n");
  TMailClientRecord record;
  ASSERT_TRUE(LoadClientRecord(Folder(), record, 1));
  EXPECT_EQ(record.Software.str(), std::string(80, 'S'));
  EXPECT_EQ(record.Name.str(), std::string(60, 'n'));
  EXPECT_EQ(record.OrgPOP3Port, "1234567890");
  EXPECT_EQ(record.DetectType, kDetectTurnPike);
  EXPECT_EQ(record.SubClient, 0);
  EXPECT_FALSE(record.Active);
  EXPECT_FALSE(record.IsClient);
  // 300 does not fit a one-byte type, and loading throws rather than wrapping it round to 44.
  EXPECT_THROW(LoadClientRecord(Folder(), record, 2), EClientRecord);

  // A text the file cannot hold is refused before anything is written.
  const std::string before = Text();
  TMailClientRecord bad = Account("Eudora", "pop.example", "smtp.example");
  // Written as it is, the line break would end the value and the rest would read as the start of
  // another section.
  bad.Name = "Ann\r\n[OUTMAPSERVER]";
  EXPECT_THROW(SaveClientRecord(Folder(), bad, 3), EClientRecord);
  // The good record comes first in the list, so the unchanged file shows that all records are
  // checked before the first is written.
  EXPECT_THROW(SaveClientList(Folder(), {Account("Good", "pop.example", ""), bad}), EClientRecord);
  EXPECT_EQ(Text(), before);
}

TEST_F(ClientStoreTest, ActiveClientsAndReplyAddresses) {
  // The fourth section has no Software and ends the reading, so the fifth account is not reached
  // although it would count as active.
  Write(
      "[UNINSTALL1]\nSoftware=One\nReply_Add=b@example\nActive=1\n"
      "[UNINSTALL2]\nSoftware=Two\nReply_Add=off@example\nActive=0\n"
      "[UNINSTALL3]\nSoftware=Three\nReply_Add=B@EXAMPLE\n"  // no Active: active
      "[UNINSTALL4]\nReply_Add=gap@example\n"
      "[UNINSTALL5]\nSoftware=Five\nReply_Add=five@example\n");
  TClientContext context(Folder(), DriveTable({}), Folder());
  // An entry already in the list must be gone afterwards: loading replaces the list rather than
  // adding to it.
  context.ClientList().push_back(Account("Stale", "", ""));
  LoadActiveClients(context);
  Strings names;
  for (const TMailClientRecord& record : context.ClientList()) names.push_back(record.Software.str());
  EXPECT_EQ(names, (Strings{"One", "Three"}));

  context.ClientList().push_back(NewClientRecord());  // no address: nothing added
  context.ClientList().back().Reply_Add = "a@example";
  context.ClientList().push_back(NewClientRecord());
  // Addresses are compared without regard to case and the spelling met first stays. B@EXAMPLE
  // therefore adds nothing to b@example, and a@example nothing to the A@example already present.
  // The result comes out sorted.
  Strings addresses{"c@example", "A@example"};
  CollectReplyAddresses(context, addresses);
  EXPECT_EQ(addresses, (Strings{"A@example", "b@example", "c@example"}));
}

TEST_F(ClientStoreTest, SavedListsAreNumberedWithoutGapsAndEndWhereTheyEnd) {
  const std::string aliases = "[OUTMAPSERVER]\n127.0.2.1=pop.example\n127.0.2.2=smtp.example\n";
  const std::string old_records =
      "[UNINSTALL2]\nSoftware=Old two\n[UNINSTALL3]\nSoftware=Old three\n[UNINSTALL4]\nSoftware=Old four\n"
      "[uninstall12]\nSoftware=Old twelve\n[UNINSTALL04]\nSoftware=Not ours\n[UNINSTALLED]\nKey=kept\n";
  // Both servers of the middle account are aliases, so it is left out and takes no number; Second
  // follows First directly.
  const std::vector<TMailClientRecord> detected = {
      Account("First", "pop.example", "smtp.example"),
      Account("Skipped", "127.0.2.1", "127.0.2.2"),
      Account("Second", "pop2.example", ""),
  };
  const struct {
    const char* what;
    std::string stored;
    Strings software;
  } cases[] = {
      {"no server record", "[UNINSTALL1]\nSoftware=Old one\n", {"First", "Second"}},
      {"server record kept first",
       "[UNINSTALL1]\nSoftware=Server\nOrgPOP3=server.example\nDetectType=99\nIsClient=0\n",
       {"Server", "First", "Second"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(aliases + c.stored + old_records);
    SaveClientList(Folder(), detected);
    EXPECT_EQ(StoredSoftware(), c.software);
    Strings sections;
    for (std::size_t n = 1; n <= c.software.size(); ++n) sections.push_back(ClientSectionName(int(n)));
    // Only the sections spelt as we number them are ours to erase.
    sections.insert(sections.end(), {"UNINSTALL04", "UNINSTALLED"});
    // UNINSTALL3 and UNINSTALL4 from the longer old list have to go, or they would follow the new
    // records as if they belonged to them.
    EXPECT_EQ(UninstallSections(), sections);
    EXPECT_EQ(Ini().ReadString("UNINSTALLED", "Key", ""), "kept");
    for (std::size_t n = 1; n <= c.software.size(); ++n)
      EXPECT_EQ(Ini().ReadBool(ClientSectionName(int(n)), "IsClient", false), c.software[n - 1] != "Server");
  }
  TMailClientRecord server;
  ASSERT_TRUE(LoadClientRecord(Folder(), server, 1));
  EXPECT_EQ(server.DetectType, kDetectNetworkServer);
  // The stored server record named no SMTP server; it now has its POP3 server there, in line with
  // the rule for saving.
  EXPECT_EQ(server.OrgSMTP, "server.example");
}

}  // namespace
}  // namespace tesser

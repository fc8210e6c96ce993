/*
 * Tests how the mail clients that keep their settings in the registry are detected, pointed at
 * proxy addresses and restored. TMachine loads a scenario into a fixture root and ties a client
 * context to it; detectors fill the context's client list. That list must be stored before clients
 * are protected or unprotected by number, and the resulting registry is compared with golden
 * files. Other tests build small registries by hand to pin down fallbacks, missing keys, occupied
 * keys and value types.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "manager/ClientContext.h"
#include "manager/ClientProtect.h"
#include "manager/ClientStore.h"
#include "manager/RegValueSearch.h"
#include "manager/RegistryClientDetect.h"
#include "manager/RegistryClientRouting.h"
#include "platform/Registry.h"
#include "platform/testing/FixtureRoot.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const fs::path kData = fs::path(TM_TEST_DATA_DIR) / "mailclients";
const std::string kAccounts = "\\Software\\Microsoft\\Internet Account Manager\\Accounts\\";
// Unlike the account path above, this one has no leading backslash, so an expected path that needs
// one adds it itself.
const std::string kExchangeProfile =
    "Software\\Microsoft\\Windows Messaging Subsystem\\Profiles\\MS Exchange Settings\\";

// A scenario's machine with a context whose WS.INI and program folder live in it.
class TMachine {
 public:
  // An empty scenario gives a machine without test data to load. The root must be constructed
  // before the context, whose folder paths are derived from it, so the order of the two members
  // matters.
  explicit TMachine(const std::string& scenario, const std::string& program = "program")
      : root_(scenario.empty() ? fs::path() : kData / scenario),
        context_(Folder("ws"), DriveTable({}), Folder(program)) {
    fs::create_directories(root_.Path() / "ws");
    // Only the default program folder is created. Any other name stays missing on disk, which lets
    // a test run detection with a folder it cannot write to.
    if (program == "program") fs::create_directories(root_.Path() / program);
    // Done in the constructor, so that the routines are registered before a test protects, maps or
    // restores a client through this context.
    RegisterRegistryClientRoutines(context_);
  }

  testing::TFixtureRoot& Root() { return root_; }
  TClientContext& Context() { return context_; }
  std::vector<TMailClientRecord>& Found() { return context_.ClientList(); }
  std::string Dump() const { return root_.RegistryDump(); }
  ::testing::AssertionResult Matches(const std::string& golden) const {
    return root_.RegistryMatches(kData / golden);
  }
  // Stores what detection found, as a detection run does.
  void Store() { SaveClientList(context_.Folder(), context_.ClientList()); }

 private:
  std::string Folder(const std::string& name) const { return (root_.Path() / name).string() + "/"; }

  testing::TFixtureRoot root_;
  TClientContext context_;
};

// The fields detection fills, in one line.
std::string Summary(const TMailClientRecord& r) {
  // Empty fields keep their separators, so a client without IMAP shows "imap :" and a server
  // without a port ends in a bare colon. The leading number is the detection type.
  return std::to_string(r.DetectType) + "|" + r.Software.str() + "|" + r.Name.str() + "|" +
         r.Reply_Add.str() + "|pop " + r.OrgPOP3.str() + ":" + r.OrgPOP3Port.str() + "|smtp " +
         r.OrgSMTP.str() + ":" + r.OrgSMTPPort.str() + "|imap " + r.OrgIMAP.str() + ":" +
         r.OrgIMAPPort.str() + "|" + r.INIFile.str();
}

Strings Summaries(const std::vector<TMailClientRecord>& records) {
  Strings lines;
  for (const TMailClientRecord& r : records) lines.push_back(Summary(r));
  return lines;
}

void WriteKey(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values) {
  Registry registry;
  // A failed assertion leaves only this helper; the calling test goes on. With an empty value list
  // the call still creates the key itself.
  ASSERT_TRUE(registry.OpenKey(key, true));
  for (const auto& [name, value] : values) registry.WriteString(name, value);
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The bytes are taken unchanged, so CRLF can be compared exactly. A file that cannot be opened
  // gives an empty string.
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- Netscape Navigator

TEST(NavigatorClientTest, ScenarioDetectsProtectsAndRestoresTwiceAlike) {
  TMachine machine("navigator");
  DetectNetscapeNavigator(machine.Context());
  // An empty Reply_To falls back to User_Addr; host:2110 keeps its port apart.
  EXPECT_EQ(Summaries(machine.Found()),
            (Strings{"1|Netscape Navigator|Ann Lee|ann@example.com|pop pop.example.com:2110|"
                     "smtp smtp.example.com:|imap :|"}));
  // ProtectClient and UnprotectClient take a client number, counted from 1, rather than a record,
  // so the list has to be stored before they are called.
  machine.Store();

  ProtectClient(machine.Context(), 1, TProxyPorts{});
  EXPECT_TRUE(machine.Matches("navigator/protected"));
  UnprotectClient(machine.Context(), 1);
  EXPECT_TRUE(machine.Matches("navigator/unprotected"));
  // A second restore must leave the registry as the first one did, hence the same golden file.
  UnprotectClient(machine.Context(), 1);
  EXPECT_TRUE(machine.Matches("navigator/unprotected"));
}

TEST(NavigatorClientTest, ARecordNeedsAnAddressAndBothServers) {
  // The expected reply address also decides which branch is checked: an empty one means that
  // detection must add no record at all.
  struct TCase {
    std::string reply_to, user_addr, smtp, pop;
    std::string reply;  // "" for no record
  };
  // The first two rows show Reply_To winning over User_Addr and User_Addr standing in when it is
  // empty. Each of the remaining rows lacks one necessary item: both addresses, the SMTP server or
  // the POP server.
  const TCase cases[] = {
      {"reply@example.com", "user@example.com", "smtp.example.com", "pop.example.com", "reply@example.com"},
      {"", "user@example.com", "smtp.example.com", "pop.example.com", "user@example.com"},
      {"", "", "smtp.example.com", "pop.example.com", ""},
      {"reply@example.com", "", "", "pop.example.com", ""},
      {"reply@example.com", "", "smtp.example.com", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.reply_to + "/" + c.user_addr + "/" + c.smtp + "/" + c.pop);
    TMachine machine("");
    WriteKey("\\Software\\Netscape\\Netscape Navigator\\User",
             {{"Reply_To", c.reply_to}, {"User_Addr", c.user_addr}, {"User_Name", "Ann"}});
    WriteKey("\\Software\\Netscape\\Netscape Navigator\\Services",
             {{"SMTP_Server", c.smtp}, {"POP_Server", c.pop}});
    DetectNetscapeNavigator(machine.Context());
    if (c.reply.empty()) {
      EXPECT_TRUE(machine.Found().empty());
    } else {
      ASSERT_EQ(machine.Found().size(), 1u);
      EXPECT_EQ(machine.Found()[0].Reply_Add, c.reply);
      EXPECT_EQ(machine.Found()[0].OrgPOP3, "pop.example.com");
      EXPECT_TRUE(machine.Found()[0].OrgPOP3Port.empty());
    }
  }
}

TEST(NavigatorClientTest, TheViewerSuffixIsWrittenOnlyWhereViewersExist) {
  TMachine machine("navigator");
  Registry registry;
  // With the viewer key gone the suffix must not be written, but the server names still have to be
  // replaced. The writer is called directly with a record built here, so no detection or stored
  // list is involved.
  ASSERT_TRUE(registry.DeleteKey("\\Software\\Netscape\\Netscape Navigator\\Viewers"));
  TMailClientRecord record = NewClientRecord();
  record.NewSMTP = "127.0.2.1";
  record.NewPOP3 = "127.0.2.2";
  SetNetscapeNavigator(machine.Context(), record, 1);
  ASSERT_TRUE(registry.OpenKey("\\Software\\Netscape\\Netscape Navigator\\Suffixes", false));
  EXPECT_FALSE(registry.ValueExists("Application/QOR"));
  ASSERT_TRUE(registry.OpenKey("\\Software\\Netscape\\Netscape Navigator\\Services", false));
  EXPECT_EQ(registry.ReadString("POP_Server"), "127.0.2.2");
}

// ---- Exchange and Outlook Express share their candidate keys

TEST(ExchangeClientTest, ScenarioDetectsProtectsAndRestores) {
  TMachine machine("exchange");
  DetectExchange(machine.Context());
  EXPECT_EQ(Summaries(machine.Found()),
            (Strings{"2|Microsoft Exchange Client|Bob Stone|bob@example.org|pop pop.example.org:|"
                     "smtp smtp.example.org:|imap :|" +
                         kExchangeProfile + "13dbb0c8aa05101a9bb000aa002fc45a\\",
                     // Without an SMTP server the POP3 server stands in.
                     "2|Microsoft Exchange Client|Bob at home|bob.home@example.org|pop mail.example.org:|"
                     "smtp mail.example.org:|imap :|" +
                         kExchangeProfile + "9207f3e0a3b11019908b08002b2a56c2\\"}));
  machine.Store();

  ProtectClient(machine.Context(), 1, TProxyPorts{});
  EXPECT_TRUE(machine.Matches("exchange/protected"));
  UnprotectClient(machine.Context(), 1);
  EXPECT_TRUE(machine.Matches("exchange/unprotected"));

  // Carol's Outlook key is a candidate too, but only Outlook's detector reads its values.
  machine.Found().clear();
  DetectOutlookExpress(machine.Context());
  ASSERT_EQ(machine.Found().size(), 1u);
  EXPECT_EQ(machine.Found()[0].Software, "MS Outlook Express/Outlook 98 Client (Carol at work)");
}

TEST(OutlookExpressClientTest, ScenarioDetectsProtectsAndRestores) {
  TMachine machine("outlookexpress");
  DetectOutlookExpress(machine.Context());
  EXPECT_EQ(Summaries(machine.Found()),
            (Strings{// The account name stands in for an empty display name; dword ports as decimal text.
                     "8|MS Outlook Express/Outlook 98 Client (Carol at work)|Carol at work|carol@example.net|"
                     "pop pop.example.net:995|smtp smtp.example.net:587|imap :|" +
                         kAccounts + "00000001\\",
                     "8|Microsoft Outlook Client (00000002)|Dave Hill|replies@example.com|pop :|"
                     "smtp smtp.example.com:|imap imap.example.com:|" +
                         kAccounts + "00000002\\",
                     "8|MSN POP3 Outlook Client (MSN)|Erin Cole|erin@msn.com|pop pop3.email.msn.com:|"
                     "smtp mail.msn.com:|imap :|" +
                         kAccounts + "00000003\\"}));
  // The dump lists every candidate key, one per line with CRLF, not only those that became
  // records. It holds five keys for three records: account 00000004 and the Exchange profile key
  // gave none.
  EXPECT_EQ(ReadText(machine.Root().Path() / "program" / "Dump.txt"),
            kAccounts + "00000001\\\r\n" + kAccounts + "00000002\\\r\n" + kAccounts + "00000003\\\r\n" +
                kAccounts + "00000004\\\r\n\\" + kExchangeProfile + "13dbb0c8aa05101a9bb000aa002fc45a\\\r\n");
  machine.Store();

  ProtectClient(machine.Context(), 1, TProxyPorts{});
  // Dave's SMTP server gets an alias with a port although his account had none.
  ProtectClient(machine.Context(), 2, TProxyPorts{"110", "2525", "143"});
  EXPECT_TRUE(machine.Matches("outlookexpress/protected"));
  UnprotectClient(machine.Context(), 1);
  UnprotectClient(machine.Context(), 2);
  EXPECT_TRUE(machine.Matches("outlookexpress/unprotected"));

  // Bob's Exchange key is a candidate too, but only Exchange's detector reads its values.
  machine.Found().clear();
  DetectExchange(machine.Context());
  ASSERT_EQ(machine.Found().size(), 1u);
  EXPECT_EQ(machine.Found()[0].Reply_Add, "bob@example.org");
}

TEST(OutlookExpressClientTest, PortsAreReadAsTextFromDwordsAndStringsOnly) {
  TMachine machine("");
  // The helper writes strings only, which covers the SMTP port; the other two ports need other
  // value types and are written separately.
  WriteKey(kAccounts + "00000001", {{"SMTP Email Address", "ann@example.com"},
                                    {"SMTP Server", "smtp.example.com"},
                                    {"POP3 Server", "pop.example.com"},
                                    {"SMTP Port", "587"}});
  Registry registry;
  ASSERT_TRUE(registry.OpenKey(kAccounts + "00000001", false));
  // Read as a little-endian number these bytes would be 110, but the value is stored as binary, so
  // the port must stay empty.
  const std::uint8_t bytes[] = {0x6e, 0, 0, 0};
  registry.WriteBinaryData("POP3 Port", bytes);
  // The dword is turned into signed decimal text, so -1 comes out as "-1" rather than as
  // 4294967295.
  registry.WriteInteger("IMAP Port", -1);
  DetectOutlookExpress(machine.Context());
  ASSERT_EQ(machine.Found().size(), 1u);
  EXPECT_EQ(machine.Found()[0].OrgSMTPPort, "587");
  EXPECT_EQ(machine.Found()[0].OrgPOP3Port, "");
  EXPECT_EQ(machine.Found()[0].OrgIMAPPort, "-1");
}

TEST(OutlookExpressClientTest, AnUnwritableProgramFolderDoesNotStopDetection) {
  // The name differs from the default, so the folder is not created and the list of candidate keys
  // cannot be written there.
  TMachine machine("outlookexpress", "missing/folder");
  DetectOutlookExpress(machine.Context());
  EXPECT_EQ(machine.Found().size(), 3u);
  // Detection must not create the missing folder on its own either.
  EXPECT_FALSE(fs::exists(machine.Root().Path() / "missing"));
}

TEST(FindRegValuesTest, ListsKeysOrValuesHoldingTheTextOnceEach) {
  TMachine machine("outlookexpress");
  Registry registry;
  TRegPathList keys;
  // The last argument selects the result: false lists each key that holds a match, true lists each
  // matching value as its key path followed by the value's name.
  FindRegValues(registry, "Software\\Microsoft\\Internet Account Manager\\", keys, "example.com", false);
  // 00000002 holds the text twice and is listed once.
  const std::string base = kAccounts.substr(1);
  // The start key was given without a leading backslash and the results come back the same way, so
  // the expected base has its first character cut off.
  EXPECT_EQ(Strings(keys.begin(), keys.end()), (Strings{base + "00000002\\", base + "00000004\\"}));

  TRegPathList values;
  FindRegValues(registry, "Software\\Microsoft\\Internet Account Manager\\", values, "example.com", true);
  EXPECT_EQ(Strings(values.begin(), values.end()),
            (Strings{base + "00000002\\IMAP Server", base + "00000002\\SMTP Email Address",
                     base + "00000002\\SMTP Reply To Email Address", base + "00000002\\SMTP Server",
                     base + "00000004\\NNTP Server", base + "00000004\\SMTP Email Address"}));

  // Values that are not strings are skipped; a missing start key finds nothing.
  TRegPathList any;
  // An empty text is contained in every string, so this call lists all string values of the key.
  FindRegValues(registry, "\\Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001\\", any, "",
                true);
  EXPECT_EQ(any.size(), 5u);  // of its seven values, the two dword ports are left out
  TRegPathList none;
  FindRegValues(registry, "Software\\Missing\\", none, "", false);
  EXPECT_TRUE(none.empty());
}

// ---- Internet Mail

TEST(InternetMailClientTest, ScenarioMovesTheServerKeysToTheAliasesAndBack) {
  TMachine machine("internetmail");
  DetectInternetMail(machine.Context());
  EXPECT_EQ(Summaries(machine.Found()),
            (Strings{"6|MS Internet Mail|Frank Moss|frank@example.com|pop pop.example.com:|"
                     "smtp smtp.example.com:|imap :|Software\\Microsoft\\Internet Mail and News\\Mail\\"}));
  machine.Store();

  // The returned record is kept because protecting also sets SubClient, which the next check
  // reads.
  const TMailClientRecord protected_record = ProtectClient(machine.Context(), 1, TProxyPorts{});
  EXPECT_EQ(protected_record.SubClient, 1);
  EXPECT_TRUE(machine.Matches("internetmail/protected"));
  UnprotectClient(machine.Context(), 1);
  EXPECT_TRUE(machine.Matches("internetmail/unprotected"));
}

TEST(InternetMailClientTest, AMoveOntoAnExistingKeyChangesNothing) {
  TMachine machine("internetmail");
  const std::string base = "\\Software\\Microsoft\\Internet Mail and News\\Mail\\";
  // Occupies the key that the first client's POP3 settings would be moved to, with a value that
  // must survive.
  WriteKey(base + "POP3\\127.0.2.1", {{"Account", "someone else"}});
  DetectInternetMail(machine.Context());
  machine.Store();
  ProtectClient(machine.Context(), 1, TProxyPorts{});

  Registry registry;
  // The source key has to keep both its value and its subkey, since a refused move must not leave
  // half of it behind.
  ASSERT_TRUE(registry.OpenKey(base + "POP3\\pop.example.com", false));
  EXPECT_EQ(registry.ReadString("Account"), "frank");
  EXPECT_TRUE(registry.KeyExists(base + "POP3\\pop.example.com\\Folders"));
  ASSERT_TRUE(registry.OpenKey(base + "POP3\\127.0.2.1", false));
  EXPECT_EQ(registry.ReadString("Account"), "someone else");
  // Nothing from the source is merged into the occupied key, so its subkey does not appear there.
  EXPECT_FALSE(registry.KeyExists(base + "POP3\\127.0.2.1\\Folders"));
  // The password read before the move reaches the alias key all the same, byte for byte.
  EXPECT_EQ(registry.ReadBinaryData("Password"),
            (std::vector<std::uint8_t>{0x9c, 0x00, 0x41, 0xff, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60,
                                       0x70, 0x80, 0x90, 0xa0, 0xb0, 0xc0, 0xd0, 0xe0, 0xf0, 0x01}));
  // The alias key is still the open one, so the timeout is read from there, next to the other
  // account's name.
  EXPECT_EQ(registry.ReadInteger("RecvTimeOut"), 7200);
  // The SMTP key had no such neighbour and moved.
  EXPECT_TRUE(registry.KeyExists(base + "SMTP\\127.0.2.2"));
  EXPECT_FALSE(registry.KeyExists(base + "SMTP\\smtp.example.com"));
}

TEST(InternetMailClientTest, AServerNameReachingIntoAnotherKeyMovesNothing) {
  TMachine machine("internetmail");
  const std::string base = "\\Software\\Microsoft\\Internet Mail and News\\Mail\\";
  // The record is built by hand to choose names that detection would hardly give: the POP3 source
  // contains a backslash and the SMTP target climbs upwards. One bad name on either side is enough
  // to stop that move.
  TMailClientRecord record = NewClientRecord();
  record.DetectType = kDetectInternetMail;
  record.OrgPOP3 = "pop.example.com\\Folders";
  record.NewPOP3 = "127.0.2.1";
  record.OrgSMTP = "smtp.example.com";
  record.NewSMTP = "..\\..\\Taken";
  SetInternetMail(machine.Context(), record, 3);
  Registry registry;
  // Both source keys must still be in place, which shows that the source name and the target name
  // are each checked.
  EXPECT_TRUE(registry.KeyExists(base + "POP3\\pop.example.com\\Folders"));
  EXPECT_FALSE(registry.KeyExists(base + "POP3\\127.0.2.1"));
  EXPECT_TRUE(registry.KeyExists(base + "SMTP\\smtp.example.com"));
  EXPECT_FALSE(registry.KeyExists(base + "Taken"));
}

// ---- Every writer

TEST(RegistryClientRoutingTest, EveryWriterLeavesAMissingKeyMissing) {
  TMachine machine("");
  // The viewer table alone: without Services and Suffixes nothing may be written.
  WriteKey("\\Software\\Netscape\\Netscape Navigator\\Viewers", {});
  WriteKey("\\Software\\Unrelated", {{"Keep", "untouched"}});
  // The whole registry is kept as text, so comparing it later reveals a newly created empty key as
  // well as a changed value.
  const std::string before = machine.Dump();

  for (const std::uint8_t type :
       {kDetectNetscapeNavigator, kDetectExchange, kDetectInternetMail, kDetectOutlookExpress}) {
    // The type is an unsigned byte, which would otherwise be printed as a character.
    SCOPED_TRACE(static_cast<int>(type));
    TMailClientRecord record = NewClientRecord();
    record.DetectType = type;
    // Points at a key that does not exist, for the writers that find their settings through the
    // path in the record.
    record.INIFile = "\\Software\\Gone\\00000001\\";
    record.OrgPOP3 = "pop.example.com";
    record.OrgPOP3Port = "995";
    record.OrgSMTP = "smtp.example.com";
    // One address carries a port and the other does not, so both forms go through each writer.
    record.NewPOP3 = "127.0.1.1:110";
    record.NewSMTP = "127.0.2.1";
    ApplyClientMapping(machine.Context(), record, 1);
    EXPECT_EQ(machine.Dump(), before);
    // Restoring is checked separately after the mapping, because it could also create keys while
    // putting the original servers back.
    RestoreClientSettings(machine.Context(), record);
    EXPECT_EQ(machine.Dump(), before);
  }
}

}  // namespace
}  // namespace tesser

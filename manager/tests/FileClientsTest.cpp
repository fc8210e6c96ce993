#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "manager/ClientContext.h"
#include "manager/ClientProtect.h"
#include "manager/ClientStore.h"
#include "manager/CommunicatorClient.h"
#include "manager/EudoraClient.h"
#include "manager/FileClients.h"
#include "manager/PegasusClient.h"
#include "manager/TurnPikeClient.h"
#include "platform/IniFile.h"
#include "platform/SettingsFile.h"
#include "platform/testing/FixtureRoot.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

const fs::path kScenario = fs::path(TM_TEST_DATA_DIR) / "mailclients" / "files";

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fields detection fills, as one comparable row.
struct TFound {
  int type;
  std::string ini_file, software, name, reply, pop3, pop3_port, smtp, imap, persona;
  bool operator==(const TFound&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TFound& f) {
  return out << "{" << f.type << ", " << f.ini_file << ", " << f.software << ", " << f.name << ", " << f.reply
             << ", " << f.pop3 << ":" << f.pop3_port << ", " << f.smtp << ", " << f.imap << ", " << f.persona
             << "}";
}

std::vector<TFound> Rows(const std::vector<TMailClientRecord>& list) {
  std::vector<TFound> rows;
  for (const TMailClientRecord& r : list)
    rows.push_back({r.DetectType, r.INIFile.str(), r.Software.str(), r.Name.str(), r.Reply_Add.str(),
                    r.OrgPOP3.str(), r.OrgPOP3Port.str(), r.OrgSMTP.str(), r.OrgIMAP.str(), r.Persona.str()});
  return rows;
}

class FileClientsTest : public ::testing::Test {
 protected:
  FileClientsTest() {
    fs::create_directories(program_);
    context_.SearchDrives() = {"C:\\"};
    RegisterFileClientRoutines(context_);
  }

  void DetectAll() {
    DetectEudora(context_);
    DetectPegasus(context_);
    DetectTurnPike(context_);
    DetectCommunicator(context_);
  }

  testing::TFixtureRoot root_{kScenario};
  fs::path program_ = root_.Path() / "program";
  TClientContext context_{program_.string() + "/", DriveTable::Load(), program_.string() + "/"};
};

TEST_F(FileClientsTest, DetectsEveryAccountOfTheSettingsFilesFound) {
  DetectAll();
  const std::string work = "C:\\TurnPike\\";
  EXPECT_EQ(
      Rows(context_.ClientList()),
      (std::vector<TFound>{
          {3, "C:\\Eudora\\Eudora.ini", "Eudora", "Ann Eudora", "ann@eudora.example", "pop.eudora.example",
           "", "smtp.eudora.example", "", ""},
          {7, "C:\\Eudora\\Eudora.ini", "Eudora", "Ann at Work", "ann@work.example", "pop.work.example", "",
           "smtp.work.example", "", "Work"},
          {7, "C:\\Eudora\\Eudora.ini", "Eudora", "No Name", "ann@home.example", "pop.home.example", "",
           "smtp.home.example", "", "Home"},
          // The broken file gives nothing; IMAP needs no POP3 server.
          {3, "C:\\Eudora\\Imap\\Eudora.ini", "Eudora", "Carol", "carol@carol.example", "", "",
           "smtp.carol.example", "imap.carol.example", ""},
          // No return address and no POPAccount: no main record, its personality still.
          {7, "C:\\Eudora\\NoAccount\\eudora.ini", "Eudora", "Side Line", "side@side.example",
           "pop.side.example", "", "smtp.side.example", "", "Side"},
          // Everything from POPAccount.
          {3, "C:\\Eudora\\NoReturn\\EUDORA.INI", "Eudora", "No Name", "user@mail.example", "mail.example",
           "", "mail.example", "", ""},
          {4, "C:\\PMAIL\\PMail.ini", "Pegasus Mail Client (Dan Pegasus)", "Dan Pegasus", "dan@peg.example",
           "pop.peg.example", "995", "smtp.peg.example", "", ""},
          {4, "C:\\Users\\eve\\PMAIL.INI", "Pegasus Mail Client (eve)", "eve", "eve@peg.example", "ERROR", "",
           "smtp.eve.example", "", ""},
          // The registered folder, on a drive not searched; no port read there.
          {4, "D:\\Pegasus\\PMAIL.INI", "Pegasus Mail Client + (Fay)", "Fay", "fay@peg.example",
           "pop.fay.example", "", "smtp.fay.example", "", ""},
          // Not IMAP4 nor a folder without User001: only User001 and User002, User004 after the gap not.
          {10, work + "CONNECT.INI", "TurnPike Mail Client", "Gus", "gus@tp.example", "pop.tp.example", "",
           "smtp.tp.example", "", work + "User001\\Turnpike.ini"},
          {10, work + "CONNECT.INI", "TurnPike Mail Client", "Hal", "hal@tp.example", "pop.tp.example", "",
           "smtp.tp.example", "", work + "User002\\Turnpike.ini"},
          {5, "C:\\Netscape\\Users\\ann\\prefs.js", "Netscape Communicator", "Ann Example",
           "reply@ann.example", "pop.ann.example", "", "smtp.ann.example", "imap.x", ""},
          {5, "C:\\Netscape\\Users\\bob\\PREFS.JS", "Netscape Communicator", "Bob", "bob@bob.example",
           "pop.bob.example", "", "smtp.bob.example", "", ""},
          {5, "C:\\Netscape\\Users\\empty\\prefs.js", "Netscape Communicator", "", "", "", "", "", "", ""},
      }));
}

// Every settings file of the machine after protecting and after unprotecting every account; "" where
// the file is still the scenario's own. What the goldens hold: Eudora's "annhome" account re-routed to
// "@" + alias, Carol's IMAP account keeping its POPAccount, NetworkTimeout 7200 then 60, [Spare] and the
// [Settings] beside a personality untouched; Pegasus' POP3 on 995 split into host and port, eve's missing
// POP3 host still missing; the prefs.js templates, the 300-character line whole, "imap.xy" not taken for
// "imap.x", bob's CR LF and last line without one, the empty file empty.
struct TGolden {
  const char* file;
  const char* protect;
  const char* restore;
};

const TGolden kGoldens[] = {
    {"C/Eudora/Eudora.ini", "Eudora.ini", "Eudora.ini"},
    {"C/Eudora/NoReturn/EUDORA.INI", "NoReturn.ini", "NoReturn.ini"},
    {"C/Eudora/NoAccount/eudora.ini", "NoAccount.ini", "NoAccount.ini"},
    {"C/Eudora/Imap/Eudora.ini", "Imap.ini", "Imap.ini"},
    {"C/Eudora/Broken/Eudora.ini", "", ""},
    {"C/PMAIL/PMail.ini", "PMail.ini", "PMail.ini"},
    {"C/Users/eve/PMAIL.INI", "eve.ini", "eve.ini"},
    {"D/Pegasus/PMAIL.INI", "Pegasus.ini", "Pegasus.ini"},
    {"C/TurnPike/CONNECT.INI", "CONNECT.INI", ""},
    {"C/TurnPike/user001/TurnPike.INI", "", ""},
    {"C/TpImap/Connect.ini", "", ""},
    {"C/TpNoUser/Connect.ini", "", ""},
    {"C/Netscape/Users/ann/prefs.js", "ann.js", "ann.js"},
    {"C/Netscape/Users/bob/PREFS.JS", "bob.js", ""},
    {"C/Netscape/Users/empty/prefs.js", "", ""},
};

void ExpectGoldens(const testing::TFixtureRoot& root, const char* TGolden::*stage, const fs::path& folder) {
  for (const TGolden& golden : kGoldens) {
    const std::string name = golden.*stage;
    const fs::path expected = name.empty() ? kScenario / "drives" / golden.file : kScenario / folder / name;
    EXPECT_TRUE(root.FileMatches("drives/" + std::string(golden.file), expected)) << golden.file;
  }
}

TEST_F(FileClientsTest, ProtectingAndUnprotectingEveryAccountGivesTheGoldenFiles) {
  DetectAll();
  const std::size_t count = context_.ClientList().size();
  ASSERT_EQ(count, 14u);
  SaveClientList(context_.Folder(), context_.ClientList());
  for (int n = 1; n <= static_cast<int>(count); ++n) ProtectClient(context_, n, TProxyPorts{});
  ExpectGoldens(root_, &TGolden::protect, "protected");
  for (int n = 1; n <= static_cast<int>(count); ++n) UnprotectClient(context_, n);
  ExpectGoldens(root_, &TGolden::restore, "unprotected");
}

TEST(PrefsLineValueTest, TakesTheQuotedTextAfterTheFirstComma) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(user_pref("network.hosts.pop_server", "pop.example");)", "pop.example"},
      {R"(user_pref("mail.identity.username", "Ann, \"Jr\"");)", "Ann, \\"},  // the first quote after it ends
      {R"(user_pref("network.hosts.smtp_server",   "smtp.example")",
       "smtp.example"},                                                   // no closing: to the end
      {R"(user_pref("network.hosts.smtp_server" "smtp.example");)", ""},  // no comma
      {R"(user_pref("mail.leave_on_server", true);)", ""},                // no quote after it
  };
  for (const auto& [line, value] : cases) EXPECT_EQ(PrefsLineValue(line), value) << line;
}

TEST_F(FileClientsTest, FilesThatCannotBeReadOrParsedAreNeverReplaced) {
  // Over the settings cap: still a record, but never rewritten.
  const fs::path big = root_.Drive('C') / "Netscape" / "Users" / "big" / "prefs.js";
  fs::create_directories(big.parent_path());
  std::ofstream(big, std::ios::binary) << R"(user_pref("network.hosts.pop_server", "pop.big.example");)"
                                       << "\n"
                                       << std::string(kSettingsFileCap, '#');
  const std::string big_text = ReadBytes(big);
  DetectCommunicator(context_);
  ASSERT_EQ(context_.ClientList().size(), 4u);
  TMailClientRecord& prefs = context_.ClientList()[1];
  EXPECT_EQ(prefs.INIFile, "C:\\Netscape\\Users\\big\\prefs.js");
  EXPECT_TRUE(prefs.OrgPOP3.empty());
  prefs.NewPOP3 = "127.0.2.1";
  EXPECT_THROW(SetCommunicator(context_, prefs, 1), ESettingsFileError);
  EXPECT_EQ(ReadBytes(big), big_text);

  // A file broken after detection: the write refuses and the file stays byte for byte.
  DetectPegasus(context_);
  TMailClientRecord pegasus = context_.ClientList()[4];
  ASSERT_EQ(pegasus.INIFile, "C:\\PMAIL\\PMail.ini");
  const fs::path pmail = root_.Drive('C') / "PMAIL" / "PMail.ini";
  std::ofstream(pmail, std::ios::binary | std::ios::app) << "[Half a section\n";
  const std::string pmail_text = ReadBytes(pmail);
  pegasus.NewPOP3 = "127.0.2.1";
  pegasus.NewSMTP = "127.0.2.2";
  EXPECT_THROW(SetPegasus(context_, pegasus, 1), EIniFileException);
  EXPECT_THROW(RestorePegasus(context_, pegasus), EIniFileException);
  EXPECT_EQ(ReadBytes(pmail), pmail_text);
}

TEST_F(FileClientsTest, MissingFilesAndSectionsAreLeftAlone) {
  DetectEudora(context_);
  TMailClientRecord persona = context_.ClientList()[1];
  ASSERT_EQ(persona.Persona, "Work");
  persona.NewPOP3 = "127.0.2.1";
  persona.NewSMTP = "127.0.2.2";
  const fs::path eudora = root_.Drive('C') / "Eudora" / "Eudora.ini";
  const std::string before = ReadBytes(eudora);
  persona.Persona = "Gone";  // a personality removed since detection
  SetEudoraPersonality(context_, persona, 1);
  EXPECT_EQ(ReadBytes(eudora), before);

  // A settings file removed since detection is not made again, whatever the program.
  const TSetClientRoutine* routines[] = {
      &context_.SetRoutine(kDetectEudora), &context_.SetRoutine(kDetectPegasus),
      &context_.SetRoutine(kDetectTurnPike), &context_.SetRoutine(kDetectCommunicator)};
  for (const TSetClientRoutine* set : routines) {
    TMailClientRecord record = persona;
    record.INIFile = "C:\\Gone\\settings.ini";
    (*set)(context_, record, 1);
  }
  EXPECT_FALSE(fs::exists(root_.Drive('C') / "Gone"));
}

}  // namespace
}  // namespace tesser

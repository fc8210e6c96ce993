/*
 * Checks the map in WS.INI between mail servers and the loopback aliases that stand for them: how
 * an alias is allotted, when it is refused and how it is found again. An allocation writes a pair,
 * alias to server in OUTMAPSERVER and server to alias in INMAPSERVER. The first section shows
 * which numbers are taken, the second answers LookupInMap. Aliases have two forms, 127.0.2.N
 * without a port and 127.0.1.N with the proxy port, each numbered on its own. The tests seed the
 * file as text, call the functions with its folder and read the file again.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "manager/LoopbackMap.h"
#include "manager/MailClientRecord.h"
#include "platform/IniFile.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using Strings = std::vector<std::string>;

class LoopbackMapTest : public ::testing::Test {
 protected:
  std::string Folder() const { return dir_.Path().string() + "/"; }
  // Opened anew at each call, so a check sees what is on disk at that moment.
  IniFile Ini() const { return IniFile(dir_ / "WS.INI"); }
  void Write(const std::string& text) const { std::ofstream(dir_ / "WS.INI", std::ios::binary) << text; }
  // Raw bytes let a test prove that a call wrote nothing at all, which comparing single values
  // would not show.
  std::string Text() const {
    std::ifstream in(dir_ / "WS.INI", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  Strings Section(const char* name) const { return Ini().ReadSectionValues(name); }

  testing::TempDir dir_;
};

TEST_F(LoopbackMapTest, AllocationPicksTheFormByPortAndRecordsBothSides) {
  const struct {
    const char* what;
    const char* default_port;
    const char* proxy_port;
    const char* remote_port;
    const char* alias;
    const char* remote_key;
  } cases[] = {
      {"same port", "25", "25", "25", "127.0.2.1", "mail.example"},
      {"no remote port", "25", "25", "", "127.0.2.1", "mail.example"},
      {"no proxy port", "25", "", "25", "127.0.2.1", "mail.example"},
      {"other remote port", "110", "110", "995", "127.0.1.1:110", "mail.example:995"},
      {"other proxy port", "110", "1110", "", "127.0.1.1:1110", "mail.example:110"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each row, so that numbering starts at 1 again and no earlier row's alias is
    // reused.
    Write("");
    EXPECT_EQ(AllocateLoopbackAlias(Folder(), "mail.example", c.default_port, c.proxy_port, c.remote_port),
              c.alias);
    EXPECT_EQ(Section("OUTMAPSERVER"), Strings{std::string(c.alias) + "=" + c.remote_key});
    EXPECT_EQ(Section("INMAPSERVER"), Strings{std::string(c.remote_key) + "=" + c.alias});
  }
}

TEST_F(LoopbackMapTest, NumbersCountPerFormAndProxyPortAndAServerKeepsItsAlias) {
  // Without a port the numbers 1, 2 and 4 are taken, so g.example fills the gap at 3 and h.example
  // gets 5. With port 110 the numbers 1 to 3 are taken, so i.example gets 4.
  Write(
      "[OUTMAPSERVER]\n127.0.2.1=a.example\n127.0.2.2=b.example\n127.0.1.1:110=c.example:995\n"
      "127.0.1.2:110=d.example:995\n127.0.1.3:110=e.example:995\n127.0.2.4=f.example\n"
      "[INMAPSERVER]\na.example=127.0.2.1\n");
  // 127.0.1.N entries do not take numbers of the other form; the first free number is taken.
  EXPECT_EQ(AllocateLoopbackAlias(Folder(), "g.example", "25", "25", ""), "127.0.2.3");
  EXPECT_EQ(AllocateLoopbackAlias(Folder(), "h.example", "25", "25", "25"), "127.0.2.5");
  EXPECT_EQ(AllocateLoopbackAlias(Folder(), "i.example", "110", "110", "995"), "127.0.1.4:110");
  // Another proxy port counts from 1 again.
  EXPECT_EQ(AllocateLoopbackAlias(Folder(), "j.example", "110", "1110", "995"), "127.0.1.1:1110");
  // A remote server already recorded keeps its alias, whichever account asks; nothing is written.
  const std::string before = Text();
  EXPECT_EQ(AllocateLoopbackAlias(Folder(), "g.example", "25", "25", "25"), "127.0.2.3");
  EXPECT_EQ(AllocateLoopbackAlias(Folder(), "a.example", "110", "110", ""), "127.0.2.1");
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(Ini().ReadString("OUTMAPSERVER", "127.0.2.3", ""), "g.example");
  EXPECT_EQ(Ini().ReadString("INMAPSERVER", "i.example:995", ""), "127.0.1.4:110");
}

TEST_F(LoopbackMapTest, AnAliasPastTheLastNumberOrAServerNameTheFileCannotHoldIsRefusedUnwritten) {
  std::string full = "[OUTMAPSERVER]\n";
  // Takes every number up to the last, leaving no gap that an allocation could fill.
  for (int n = 1; n <= kMaxAliasNumber; ++n)
    full += "127.0.2." + std::to_string(n) + "=s" + std::to_string(n) + "\n";
  Write(full);
  EXPECT_THROW(AllocateLoopbackAlias(Folder(), "late.example", "25", "25", ""), ELoopbackAlias);
  EXPECT_EQ(Text(), full);
  // The other form still has room.
  EXPECT_EQ(AllocateLoopbackAlias(Folder(), "late.example", "25", "25", "587"), "127.0.1.1:25");

  Write("[WORKSTATION]\nSMTP=25\n");
  const std::string before = Text();
  // Several of these would damage the file's structure: "=" ends a key, a leading "[" opens a
  // section, a leading ";" starts a comment and a line break splits the entry. Ports are checked
  // too, as they become part of the alias or of the server key. An empty host and the word ERROR
  // are refused as well.
  const struct {
    const char* host;
    const char* proxy_port;
    const char* remote_port;
  } refused[] = {
      {"a=b", "25", ""}, {"[a", "25", ""},    {";a", "25", ""},   {"a\nb", "25", ""},
      {"", "25", ""},    {"ERROR", "25", ""}, {"a", "25", "2=5"}, {"a", "2\r5", "25"},
  };
  for (const auto& c : refused) {
    EXPECT_THROW(AllocateLoopbackAlias(Folder(), c.host, "25", c.proxy_port, c.remote_port), ELoopbackAlias)
        << c.host;
    // An allocation writes to two sections, so the whole text is compared to make sure that a
    // refusal leaves no half entry.
    EXPECT_EQ(Text(), before);
  }
  EXPECT_TRUE(IsStorableServerKey("mail.example:995"));
  // The length is passed because a plain C string would end at the zero byte and test only "a".
  EXPECT_FALSE(IsStorableServerKey(std::string("a\0b", 3)));
}

TEST_F(LoopbackMapTest, MappedOutAndLookUps) {
  Write(
      "[WORKSTATION]\nPOP3=110\nSMTP=25\nIMAP=1143\n"
      "[OUTMAPSERVER]\n127.0.2.1=pop.example\n127.0.1.1:110=pop.example:995\n127.0.2.2=NOT\n"
      "[INMAPSERVER]\npop.example=127.0.2.1\npop.example:995=127.0.1.1:110\nimap.example:143=127.0.1.1:1143\n"
      "imap.example=127.0.2.9\n");
  const struct {
    const char* host;
    const char* port;
    bool mapped;
  } mapped[] = {
      {"127.0.2.1", "", true},    {"127.0.2.1", "110", true},  // falls back to the host
      {"127.0.1.1", "110", true}, {"127.0.1.1", "", false},
      {"127.0.1.1", "25", false}, {"127.0.2.2", "", false},  // "NOT" is no entry
      {"pop.example", "", false}, {"", "", false},
  };
  for (const auto& c : mapped)
    EXPECT_EQ(IsMappedOut(Folder(), c.host, c.port), c.mapped) << c.host << ":" << c.port;

  const struct {
    const char* host;
    const char* port;
    TMailProtocol protocol;
    const char* alias;
  } lookups[] = {
      {"pop.example", "", TMailProtocol::POP3, "127.0.2.1"},
      {"pop.example", "110", TMailProtocol::POP3, "127.0.2.1"},
      {"pop.example", "995", TMailProtocol::POP3, "127.0.1.1:110"},
      // The same-port alias would send this account to port 110 of its server: not its alias.
      {"pop.example", "2110", TMailProtocol::POP3, "Not Mapped"},
      // SMTP listens on 25: the bare-host alias of pop.example is no SMTP alias for port 587.
      {"pop.example", "587", TMailProtocol::SMTP, "Not Mapped"},
      {"pop.example", "", TMailProtocol::SMTP, "127.0.2.1"},
      // IMAP listens on 1143: an empty port is 143, recorded with its port; the bare host is not tried.
      {"imap.example", "", TMailProtocol::IMAP, "127.0.1.1:1143"},
      {"imap.example", "993", TMailProtocol::IMAP, "Not Mapped"},
      {"imap.example", "1143", TMailProtocol::IMAP, "127.0.2.9"},
      {"other.example", "", TMailProtocol::POP3, "Not Mapped"},
      {"", "110", TMailProtocol::POP3, "Not Mapped"},
  };
  for (const auto& c : lookups)
    EXPECT_EQ(LookupInMap(Folder(), c.host, c.port, c.protocol), c.alias) << c.host << ":" << c.port;
}

TEST_F(LoopbackMapTest, ProxyPortsComeFromTheWorkstationSectionOfTheFolderFileInItsOwnSpelling) {
  // On a case-sensitive file system ws.ini and WS.INI are two files. The allocation below must
  // write to the one that exists; creating the other would split the map in two.
  std::ofstream(dir_ / "ws.ini") << "[workstation]\npop3=1110\nSMTP=\n";
  EXPECT_EQ(ProxyListeningPort(Folder(), TMailProtocol::POP3), "1110");
  // SMTP has an empty value and IMAP no entry at all; both fall back to the standard port.
  EXPECT_EQ(ProxyListeningPort(Folder(), TMailProtocol::SMTP), "25");
  EXPECT_EQ(ProxyListeningPort(Folder(), TMailProtocol::IMAP), "143");
  EXPECT_EQ(AllocateLoopbackAlias(Folder(), "pop.example", "110", "1110", ""), "127.0.1.1:1110");
  EXPECT_FALSE(std::ifstream(dir_ / "WS.INI").is_open());
  EXPECT_EQ(IniFile(dir_ / "ws.ini").ReadString("OUTMAPSERVER", "127.0.1.1:1110", ""), "pop.example:110");
}

}  // namespace
}  // namespace tesser

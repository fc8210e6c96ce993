/*
 * Drives ProtectClient and UnprotectClient against a real WS.INI in a temporary folder, with
 * recording routines in place of those that would change a mail program. A test writes the file,
 * makes the call, then compares three things: the returned record, the recorded calls and the
 * file's content. Protecting finds or allocates loopback aliases, runs the set routine and saves
 * the record as active; unprotecting runs the restore routine and saves it as inactive. The
 * failure tests show that an error comes before any routine call or write.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "manager/ClientContext.h"
#include "manager/ClientProtect.h"
#include "manager/ClientStore.h"
#include "manager/LoopbackMap.h"
#include "platform/IniFile.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using Strings = std::vector<std::string>;

// What a re-routing or restore routine was handed.
struct TCall {
  std::string routine;
  int detect_type;
  // The account's number, the n of its "UNINSTALL" section.
  int n;                         // 0 for restore
  std::string pop3, smtp, imap;  // the New fields
  bool active;
};

// Shares one temporary folder between the settings and the program folder, and collects in calls_
// whatever the routines receive.
class ClientProtectTest : public ::testing::Test {
 protected:
  ClientProtectTest() : context_(dir_.Path().string() + "/", DriveTable({}), dir_.Path().string() + "/") {
    // Types 1 to 10 are the ones that can have routines. Each recorder notes the record as it
    // stood on entry, so a test sees which fields were filled before the call.
    for (std::uint8_t type = 1; type <= 10; ++type) {
      context_.SetRoutines(
          type,
          [this](TClientContext&, TMailClientRecord& r, int n) {
            calls_.push_back(
                {"set", r.DetectType, n, r.NewPOP3.str(), r.NewSMTP.str(), r.NewIMAP.str(), r.Active});
            r.SubClient = n;  // as a routine that keeps the account's number does
          },
          [this](TClientContext&, TMailClientRecord& r) {
            calls_.push_back(
                {"restore", r.DetectType, 0, r.NewPOP3.str(), r.NewSMTP.str(), r.NewIMAP.str(), r.Active});
          });
    }
  }

  IniFile Ini() const { return IniFile(dir_ / "WS.INI"); }
  // Opening the stream truncates the file, so each Write replaces everything. Binary mode keeps
  // the bytes as given, which the comparisons with Text() need.
  void Write(const std::string& text) const { std::ofstream(dir_ / "WS.INI", std::ios::binary) << text; }
  std::string Text() const {
    std::ifstream in(dir_ / "WS.INI", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Must stay declared before context_, whose initializer already uses the folder's path.
  testing::TempDir dir_;
  TClientContext context_;
  std::vector<TCall> calls_;
};

TEST_F(ClientProtectTest, ProtectingGivesAliasesReRoutesAndSavesActive) {
  Write(
      "[UNINSTALL1]\nSoftware=Other\n"
      "[UNINSTALL2]\nSoftware=Eudora\nDetectType=3\nOrgPOP3=pop.example\nOrgPOP3Port=995\n"
      "OrgSMTP=smtp.example\nOrgIMAP=ERROR\nActive=0\n");
  const TMailClientRecord record = ProtectClient(context_, 2, TProxyPorts{});
  // The server is on port 995 and the proxy on 110, so the alias carries the proxy's port;
  // OUTMAPSERVER keeps the 995 on the other side. The SMTP server names no port and gets a bare
  // address from 127.0.2.x.
  EXPECT_EQ(record.NewPOP3, "127.0.1.1:110");
  EXPECT_EQ(record.NewSMTP, "127.0.2.1");
  EXPECT_TRUE(record.NewIMAP.empty());  // a missing server gets no alias
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].routine, "set");
  EXPECT_EQ(calls_[0].detect_type, 3);
  EXPECT_EQ(calls_[0].n, 2);
  EXPECT_EQ(calls_[0].pop3, "127.0.1.1:110");
  EXPECT_EQ(calls_[0].smtp, "127.0.2.1");
  EXPECT_EQ(calls_[0].imap, "");
  EXPECT_TRUE(calls_[0].active);

  EXPECT_EQ(Ini().ReadSectionValues("OUTMAPSERVER"),
            (Strings{"127.0.1.1:110=pop.example:995", "127.0.2.1=smtp.example"}));
  EXPECT_TRUE(Ini().ReadBool("UNINSTALL2", "Active", false));
  EXPECT_EQ(Ini().ReadInteger("UNINSTALL2", "SubClient", 0), 2);  // what the routine set is saved
  // The default "-" tells an empty stored value from a missing key: ERROR was replaced by an empty
  // text.
  EXPECT_EQ(Ini().ReadString("UNINSTALL2", "OrgIMAP", "-"), "");

  // Protecting again finds the aliases and allocates nothing new.
  ProtectClient(context_, 2, TProxyPorts{});
  EXPECT_EQ(Ini().ReadSectionValues("OUTMAPSERVER").size(), 2u);
  EXPECT_EQ(calls_.back().pop3, "127.0.1.1:110");
}

TEST_F(ClientProtectTest, UnprotectingRestoresAndSavesInactive) {
  Write(
      "[UNINSTALL1]\nSoftware=Outlook\nDetectType=8\nOrgPOP3=pop.example\nOrgSMTP=smtp.example\n"
      "[OUTMAPSERVER]\n127.0.2.1=pop.example\n[INMAPSERVER]\npop.example=127.0.2.1\n");
  const TMailClientRecord record = UnprotectClient(context_, 1);
  EXPECT_FALSE(record.Active);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].routine, "restore");
  EXPECT_EQ(calls_[0].detect_type, 8);
  EXPECT_EQ(calls_[0].pop3, "127.0.2.1");
  // Unprotecting only looks aliases up and allocates none, so a server without an INMAPSERVER
  // entry reaches the routine with this text.
  EXPECT_EQ(calls_[0].smtp, "Not Mapped");
  // The default is the opposite of the expected value, so a missing key would fail the test.
  EXPECT_FALSE(Ini().ReadBool("UNINSTALL1", "Active", true));
  // Aliases stay: the proxy keeps listening on them and a later protection reuses them.
  EXPECT_EQ(Ini().ReadString("OUTMAPSERVER", "127.0.2.1", ""), "pop.example");
}

TEST_F(ClientProtectTest, TypesWithoutRoutinesAreSavedButCallNothing) {
  // 0 and 11 sit just outside the range 1 to 10; 99 is the network server's type.
  for (const char* type : {"99", "0", "11", "200"}) {
    SCOPED_TRACE(type);
    Write(std::string("[UNINSTALL1]\nSoftware=Server\nDetectType=") + type +
          "\nIsClient=0\nOrgSMTP=relay.example\n");
    ProtectClient(context_, 1, TProxyPorts{});
    EXPECT_TRUE(Ini().ReadBool("UNINSTALL1", "Active", false));
    UnprotectClient(context_, 1);
    EXPECT_FALSE(Ini().ReadBool("UNINSTALL1", "Active", true));
    EXPECT_FALSE(Ini().ReadBool("UNINSTALL1", "IsClient", true));
    // The list is not cleared between passes, so a call made for an earlier type would still show
    // here.
    EXPECT_TRUE(calls_.empty());
  }
  // Registration throws for a type outside the range, whereas looking one up merely finds nothing.
  EXPECT_THROW(context_.SetRoutines(kDetectNetworkServer, {}, {}), std::out_of_range);
  EXPECT_THROW(context_.SetRoutines(0, {}, {}), std::out_of_range);
}

TEST_F(ClientProtectTest, AnAccountOnAnotherPortBesideASamePortAliasGetsItsOwnAlias) {
  Write(
      "[WORKSTATION]\nPOP3=110\n[OUTMAPSERVER]\n127.0.2.1=pop.example\n[INMAPSERVER]\npop.example=127.0.2.1\n"
      "[UNINSTALL1]\nSoftware=Eudora\nDetectType=3\nOrgPOP3=pop.example\nOrgPOP3Port=995\n");
  TMailClientRecord loaded;
  ASSERT_TRUE(LoadClientRecord(context_.Folder(), loaded, 1));
  // The existing alias belongs to pop.example without a port. This account needs pop.example:995,
  // so the alias does not count for it.
  EXPECT_EQ(loaded.NewPOP3, "Not Mapped");
  const TMailClientRecord record = ProtectClient(context_, 1, TProxyPorts{});
  EXPECT_EQ(record.NewPOP3, "127.0.1.1:110");
  EXPECT_EQ(Ini().ReadString("OUTMAPSERVER", "127.0.1.1:110", ""), "pop.example:995");
  // The proxy's port for a protocol is the caller's: an SMTP proxy on 2525 takes the ported form.
  Write("[UNINSTALL1]\nSoftware=Eudora\nDetectType=3\nOrgSMTP=smtp.example\n");
  TProxyPorts ports;
  ports.SMTP = "2525";
  EXPECT_EQ(ProtectClient(context_, 1, ports).NewSMTP, "127.0.1.1:2525");
  EXPECT_EQ(Ini().ReadString("INMAPSERVER", "smtp.example:25", ""), "127.0.1.1:2525");
}

TEST_F(ClientProtectTest, ABadServerOrAMissingRecordChangesNothing) {
  // A server is a key in INMAPSERVER, where "=" would split it and a leading "[" would read as a
  // section. The first two files also hold a good POP3 server, so an unchanged file proves that no
  // alias was written for it before the bad one was met.
  const struct {
    const char* what;
    std::string file;
    bool missing;
  } cases[] = {
      {"server holding =", "[UNINSTALL1]\nSoftware=Eudora\nDetectType=3\nOrgPOP3=pop.example\nOrgSMTP=a=b\n",
       false},
      {"server starting [", "[UNINSTALL1]\nSoftware=Eudora\nDetectType=3\nOrgPOP3=pop.example\nOrgIMAP=[x\n",
       false},
      {"port holding =", "[UNINSTALL1]\nSoftware=Eudora\nDetectType=3\nOrgSMTP=s\nOrgSMTPPort=2=5\n", false},
      {"no record", "[UNINSTALL2]\nSoftware=After a gap\nDetectType=3\nOrgPOP3=pop.example\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.file);
    if (c.missing) {
      // The record in UNINSTALL2 is not taken in place of the missing first one.
      EXPECT_THROW(ProtectClient(context_, 1, TProxyPorts{}), EClientRecord);
      EXPECT_THROW(UnprotectClient(context_, 1), EClientRecord);
    } else {
      EXPECT_THROW(ProtectClient(context_, 1, TProxyPorts{}), ELoopbackAlias);
    }
    EXPECT_EQ(Text(), c.file);
    EXPECT_TRUE(calls_.empty());
  }
}

TEST_F(ClientProtectTest, NoAliasLeftLeavesTheMailProgramAlone) {
  std::string file =
      "[UNINSTALL1]\nSoftware=Eudora\nDetectType=3\nOrgSMTP=late.example\nActive=0\n[OUTMAPSERVER]\n";
  // Gives every number of the 127.0.2.x range to some other server, so late.example, which names
  // no port, finds none free.
  for (int n = 1; n <= kMaxAliasNumber; ++n)
    file += "127.0.2." + std::to_string(n) + "=s" + std::to_string(n) + "\n";
  Write(file);
  EXPECT_THROW(ProtectClient(context_, 1, TProxyPorts{}), ELoopbackAlias);
  // Active=0 is still in the file, so the account is not shown as protected after the failure.
  EXPECT_EQ(Text(), file);
  EXPECT_TRUE(calls_.empty());
}

}  // namespace
}  // namespace tesser

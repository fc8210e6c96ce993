/*
 * Runs the whole client detection against a throwaway copy of a machine and checks what it leaves
 * behind. Each test builds a Machine, calls Detect, and then reads the stored records back from
 * WS.INI rather than from memory. The second test also protects accounts between runs and compares
 * two machines file by file, so the records, the drives and the registry all have to agree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tests/FakeEngineUi.h"
#include "manager/ClientProtect.h"
#include "manager/ClientStore.h"
#include "manager/DetectAllClients.h"
#include "platform/IniFile.h"
#include "platform/testing/FixtureRoot.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

// One account of every kind of mail program; the Calypso mailbox's password is "secret".
const fs::path kScenario = fs::path(TM_TEST_DATA_DIR) / "mailclients" / "all";

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every file of the drives and both hives, to compare whole machines.
std::map<std::string, std::string> Snapshot(const testing::TFixtureRoot& root) {
  // Keys are paths relative to the root, so machines under different roots compare equal. File
  // keys start with "drives", which keeps them apart from the "registry" entry.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root.Path() / "drives"))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), root.Path()).string()] = ReadBytes(entry.path());
  files["registry"] = root.RegistryDump();
  return files;
}

class Machine {
 public:
  Machine() {
    fs::create_directories(program_);
    // copy_file makes no folders, so the scenario must already hold Calypso on C:.
    fs::copy_file(TM_MAILDB32_PATH, root_.Drive('C') / "Calypso" / "MailDB32.dll");
    context_.SearchDrives() = {"C:\\"};
  }

  // The password is typed before the run starts, and captions_ is emptied so that it holds the
  // latest run only.
  std::vector<std::string> Detect() {
    ui_.Type("secret");
    captions_.clear();
    std::vector<std::string> replies;
    DetectAllClients(
        context_, ui_, [this](std::string_view caption) { captions_.emplace_back(caption); }, replies);
    return replies;
  }

  // The stored records, in their order.
  std::vector<TMailClientRecord> Stored() const {
    std::vector<TMailClientRecord> records;
    for (int n = 1;; ++n) {
      TMailClientRecord record;
      // Numbering starts at 1 and the first record that fails to load ends the list, so records
      // after a gap are not seen.
      if (!LoadClientRecord(context_.Folder(), record, n)) return records;
      records.push_back(record);
    }
  }

  // Members are built in the order declared: program_ needs root_, and context_ needs program_.
  // Keep this order.
  testing::TFixtureRoot root_{kScenario};
  fs::path program_ = root_.Path() / "program";
  TClientContext context_{program_.string() + "/", DriveTable::Load(), program_.string() + "/"};
  testing::FakeEngineUi ui_;
  std::vector<std::string> captions_;
};

TEST(DetectAllClientsTest, OneRunFindsEveryKindInOrderAndStoresThem) {
  Machine machine;
  const std::vector<std::string> replies = machine.Detect();
  EXPECT_EQ(machine.captions_,
            (std::vector<std::string>{"Netscape Navigator", "MS Exchange", "Eudora Pro and Light",
                                      "Pegasus Mail", "MS Internet Mail", "TurnPike", "Netscape Communicator",
                                      "MS Outlook", "Calypso and Letterbox", "Finished"}));
  // After a run the records are in the store only, hence Stored() below.
  EXPECT_TRUE(machine.context_.ClientList().empty());

  std::vector<int> types;
  for (const TMailClientRecord& record : machine.Stored()) types.push_back(record.DetectType);
  // Nine programs give ten records, because Eudora yields two: 3 for its main account and 7 for a
  // personality.
  EXPECT_EQ(types, (std::vector<int>{1, 2, 3, 7, 4, 6, 10, 5, 8, 9}));
  EXPECT_TRUE(machine.root_.FileMatches("program/WS.INI", kScenario / "detected" / "WS.INI"));
  // Sorted ignoring case, each once (the Calypso and Eudora work accounts share nothing, Navigator and
  // Communicator neither).
  EXPECT_EQ(replies, (std::vector<std::string>{"ann@ann.example", "ann@example.com", "ann@work.example",
                                               "bob@example.org", "carol@example.net", "dan@peg.example",
                                               "dora@eudora.example", "dora@work.example",
                                               "frank@example.com", "gus@tp.example"}));
}

TEST(DetectAllClientsTest, ASecondRunFirstRestoresEveryProtectedAccount) {
  Machine again;
  again.Detect();
  const std::vector<TMailClientRecord> first = again.Stored();
  ASSERT_EQ(first.size(), 10u);
  for (int n = 1; n <= static_cast<int>(first.size()); ++n)
    ProtectClient(again.context_, n, {"2110", "2525", "2143"});
  again.Detect();

  // The same machine, every account protected and then unprotected one by one.
  Machine undone;
  undone.Detect();
  for (int n = 1; n <= 10; ++n) ProtectClient(undone.context_, n, {"2110", "2525", "2143"});
  for (int n = 1; n <= 10; ++n) UnprotectClient(undone.context_, n);
  // Snapshot covers the drives and registry but not the program folder, so the stored records are
  // compared separately below.
  EXPECT_EQ(Snapshot(again.root_), Snapshot(undone.root_));

  const std::vector<TMailClientRecord> second = again.Stored();
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(first[i].Software.str());
    // Had the second run read settings that were still protected, the proxy's values would appear
    // here as the originals.
    EXPECT_EQ(second[i].OrgPOP3, first[i].OrgPOP3);
    EXPECT_EQ(second[i].OrgPOP3Port, first[i].OrgPOP3Port);
    EXPECT_EQ(second[i].OrgSMTP, first[i].OrgSMTP);
    EXPECT_EQ(second[i].OrgSMTPPort, first[i].OrgSMTPPort);
    EXPECT_EQ(second[i].OrgIMAP, first[i].OrgIMAP);
    EXPECT_FALSE(second[i].Active);
  }
}

TEST(DetectAllClientsTest, OlderRecordsBeyondTheNewOnesAreErased) {
  Machine machine;
  std::string old;
  for (int n = 1; n <= 14; ++n)
    old += "[UNINSTALL" + std::to_string(n) + "]\nSoftware=Old " + std::to_string(n) +
           "\nDetectType=3\nActive=0\n";
  // The temporary stream closes at the end of this statement, so the text is on disk before Detect
  // reads it.
  std::ofstream(machine.program_ / "WS.INI", std::ios::binary) << old;
  machine.Detect();
  EXPECT_EQ(machine.Stored().size(), 10u);
  const IniFile ini((machine.program_ / "WS.INI").string());
  EXPECT_TRUE(ini.SectionExists("UNINSTALL10"));
  // Stored() would also return 10 if only section 11 were gone and 12 to 14 remained, so each
  // section is checked by name.
  for (int n = 11; n <= 14; ++n) EXPECT_FALSE(ini.SectionExists("UNINSTALL" + std::to_string(n))) << n;
}

}  // namespace
}  // namespace tesser

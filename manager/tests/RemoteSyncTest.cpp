/*
 * Runs TRemoteSync against key databases on disk: which local and remote file a choice stands for,
 * which inputs are refused, and what a sync leaves behind. The fixture logs a user on, seeds the
 * manager and puts one key in the recipients file, so a sync has a record to carry over.
 * Remembered remote paths are checked in the WORKSTATION settings as well as through the class.
 */
#include <gtest/gtest.h>

#include "engine/tests/MgrTestBed.h"
#include "manager/RemoteSync.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser {
namespace {

class RemoteSyncTest : public testing::MgrTestBed {
 protected:
  void SetUp() override {
    MgrTestBed::SetUp();
    mgr = LogOn("Alice", 255);
    mgr->SetSeed(std::vector<std::uint8_t>(32, 3));
    // Choice 2 alone has a path before the tests start, so a remembered file can be told from an
    // unset one, which reads as empty.
    Settings().WriteString("WORKSTATION", "REMFILE2", "/remote/SHRRecip.DAT");
    PlaceKey(mgr->RecipientsFile, NewRecord("K1", "QOR", "Ann", "ann@x.example", 0), mgr->DatabaseSecret(),
             testing::AsBytes("material"));
  }
  std::unique_ptr<TTesserMGR> mgr;
};

TEST_F(RemoteSyncTest, ChoicesNameTheUsersFilesAndTheRememberedOnes) {
  TRemoteSync sync(*mgr);
  EXPECT_EQ(sync.LocalFile(0), mgr->RecipientsFile);
  EXPECT_EQ(sync.LocalFile(1), mgr->MyKeysFile);
  EXPECT_EQ(sync.LocalFile(2), mgr->SharedRecipientsFile);
  EXPECT_EQ(sync.LocalFile(3), mgr->SharedKeysFile);
  EXPECT_EQ(sync.LocalFile(4), "");
  EXPECT_EQ(sync.RemoteFile(2), "/remote/SHRRecip.DAT");
  EXPECT_EQ(sync.RemoteFile(0), "");

  const std::string remote = folder / "Recips.DAT";
  const struct {
    int choice;
    std::string remote;
    std::string password;
  } missing[] = {{-1, remote, "pw"}, {0, "", "pw"}, {0, remote, ""}};
  // Each row lacks one thing: a valid choice, the remote path or the password. The refusal has to
  // come before the remote file is created and before REMFILE0 is stored.
  for (const auto& m : missing)
    EXPECT_EQ(sync.Synchronize(m.choice, m.remote, m.password), kSyncInputMissing);
  EXPECT_FALSE(std::filesystem::exists(remote));
  EXPECT_EQ(Settings().ReadString("WORKSTATION", "REMFILE0", "none"), "none");
}

TEST_F(RemoteSyncTest, ASyncFillsTheRemoteFileAndRemembersIt) {
  TRemoteSync sync(*mgr);
  const std::string remote = (folder.Path() / "remote" / "Recips.DAT").string();
  std::filesystem::create_directories(folder / "remote");
  EXPECT_EQ(sync.Synchronize(0, remote, "remote-pw"), "");
  EXPECT_EQ(Settings().ReadString("WORKSTATION", "REMFILE0", ""), remote);
  EXPECT_EQ(sync.RemoteFile(0), remote);
  // The block was placed locally under DatabaseSecret() but opens here with the hash of the remote
  // password, so the sync seals it anew for the remote file.
  EXPECT_EQ(StoredBlock1(remote, "K1", SHA1Hex("remote-pw")), "material");

  // A wrong password is told by the engine; both files stay as they were.
  const std::string local_before = testing::FileText(mgr->RecipientsFile);
  const std::string remote_before = testing::FileText(remote);
  // The result is empty just as after a good sync, so a caller can't tell a wrong password from
  // the return value; it shows in the messages.
  EXPECT_EQ(sync.Synchronize(0, remote, "wrong"), "");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].Text, "The Password is not valid for this Remote Database");
  EXPECT_EQ(testing::FileText(mgr->RecipientsFile), local_before);
  EXPECT_EQ(testing::FileText(remote), remote_before);
}

}  // namespace
}  // namespace tesser

/*
 * Synchronises a local recipients table with a remote one in a subfolder and checks both sides by
 * opening the stored blocks. SetUp places one local key and leaves the remote file absent. The
 * tests add a remote key where they need one, call SyncRemoteDatabase, and read block 1 under the
 * secret of the side it lies on. The remote secret is the SHA1Hex of the remote password, or the
 * one in Bob's verifier when the remote folder has a users.ini.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/tests/MgrTestBed.h"

namespace tesser {
namespace {

using testing::AsBytes;

// Reads in binary so that line ends are compared as stored. A file that cannot be opened gives an
// empty string, so two missing files would compare as equal.
std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class MgrSync : public testing::MgrTestBed {
 protected:
  void SetUp() override {
    MgrTestBed::SetUp();
    mgr = LogOn("Bob", 0xFF);
    remote_folder = folder.Path() / "remote";
    std::filesystem::create_directories(remote_folder);
    remote = (remote_folder / "RECIPS.DAT").string();
    local = mgr->RecipientsFile;
    PlaceKey(local, NewRecord("LOCAL001", "QOR", "Ann", "ann@x.example", 0), mgr->DatabaseSecret(),
             AsBytes("local key"));
  }

  std::unique_ptr<TTesserMGR> mgr;
  std::filesystem::path remote_folder;
  std::string remote;
  std::string local;
};

TEST_F(MgrSync, ANewRemoteFileGetsTheKeysUnderItsOwnPassword) {
  ASSERT_TRUE(mgr->SyncRemoteDatabase(local, remote, "remote pw")) << mgr->LastError;
  const std::string pass = SHA1Hex("remote pw");
  EXPECT_EQ(StoredBlock1(remote, "LOCAL001", pass), "local key");
  const IniFile sync((remote_folder / "SYNCRECIPS.DAT").string());
  // The sync file keeps the hashed password sealed under itself, so opening it with the right hash
  // yields that same hash.
  EXPECT_EQ(DecryptString(sync.ReadString("SYNC", "CONFIG", ""), pass, false), pass);

  // A key added remotely comes back, sealed under the local secret.
  PlaceKey(remote, NewRecord("REMOTE01", "QOR", "Cy", "cy@x.example", 0), pass, AsBytes("remote key"));
  ASSERT_TRUE(mgr->SyncRemoteDatabase(local, remote, "remote pw")) << mgr->LastError;
  EXPECT_EQ(StoredBlock1(local, "REMOTE01", testing::kTestSecret), "remote key");
  EXPECT_EQ(StoredBlock1(local, "LOCAL001", testing::kTestSecret), "local key");
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MgrSync, AnotherPasswordChangesNothing) {
  ASSERT_TRUE(mgr->SyncRemoteDatabase(local, remote, "remote pw"));
  const std::string local_before = FileBytes(local);
  const std::string remote_before = FileBytes(remote);  // before the remote key
  const std::string sync_before = FileBytes(remote_folder / "SYNCRECIPS.DAT");
  // Gives the refused call something it could copy, so an unchanged local file means that nothing
  // came across.
  PlaceKey(remote, NewRecord("REMOTE01", "QOR", "Cy", "cy@x.example", 0), SHA1Hex("remote pw"),
           AsBytes("remote key"));
  const std::string remote_with_key = FileBytes(remote);

  EXPECT_FALSE(mgr->SyncRemoteDatabase(local, remote, "wrong pw"));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].Text, "The Password is not valid for this Remote Database");
  EXPECT_EQ(FileBytes(local), local_before);
  // Makes sure that the added key did alter the bytes; otherwise the comparison below would prove
  // little.
  EXPECT_NE(remote_with_key, remote_before);
  EXPECT_EQ(FileBytes(remote), remote_with_key);
  EXPECT_EQ(FileBytes(remote_folder / "SYNCRECIPS.DAT"), sync_before);
}

TEST_F(MgrSync, TheRemoteUsersFileOpensAnotherInstallationsDatabase) {
  // The remote installation seals its keys under its own secret, which Bob's verifier there carries.
  const std::string other_secret = "FEDCBA9876543210FEDCBA9876543210FEDCBA98";
  IniFile((remote_folder / "users.ini").string())
      .WriteString("USERS", "Bob", testing::MakeVerifier("remote pw", other_secret));
  PlaceKey(remote, NewRecord("REMOTE01", "QOR", "Cy", "cy@x.example", 0), other_secret,
           AsBytes("remote key"));

  ASSERT_TRUE(mgr->SyncRemoteDatabase(local, remote, "remote pw")) << mgr->LastError;
  EXPECT_EQ(StoredBlock1(local, "REMOTE01", testing::kTestSecret), "remote key");
  // Keys are sealed anew for their destination, so the local key opens under the remote secret
  // here.
  EXPECT_EQ(StoredBlock1(remote, "LOCAL001", other_secret), "local key");
  EXPECT_TRUE(ui.messages.empty());

  EXPECT_FALSE(mgr->SyncRemoteDatabase(local, remote, "wrong pw"));
  EXPECT_EQ(ui.messages.size(), 1u);
}

}  // namespace
}  // namespace tesser

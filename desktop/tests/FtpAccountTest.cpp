/*
 * Checks how an FTP account is packed into a fixed block of 317 bytes and kept as a key record in
 * the recipients table. The block tests convert in both directions without a database. The others
 * add, read, list, change and remove accounts through the fixture's shared account object. Adding
 * an account draws its key ID, so the tests take the ID from that step and pass it to the later
 * ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "desktop/FtpAccount.h"
#include "desktop/FtpAccounts.h"
#include "desktop/tests/FtpBed.h"
#include "engine/KeyDB.h"
#include "platform/DateTime.h"

namespace tesser {
namespace {

using testing::FtpBed;

// Gives the text fields different values, so that two swapped offsets would show. EndMark keeps
// its default, which the block is expected to hold as 1.
TFTPAccount FullAccount() {
  TFTPAccount account;
  account.Name = "Site";
  account.Server = "ftp.example.test";
  account.RootFolder = "/srv/pub";
  account.Login = "tester";
  account.Password = "s3cret";
  account.DefaultKeyId = "K1234567";
  account.ViaProxy = true;
  account.Proxy = "10.0.0.1";
  account.ProxyPort = "2121";
  return account;
}

// Reads a length byte and then that many characters: for "Site" at offset 0 the byte is 4 and the
// text fills bytes 1 to 4. The length is not checked against the field, so this suits only blocks
// that were written properly.
std::string Field(const TFTPAccountBlock& block, std::size_t offset) {
  return std::string(block.begin() + offset + 1, block.begin() + offset + 1 + block[offset]);
}

TEST(FtpAccountBlockTest, HoldsEachFieldAtItsOffsetAndReadsBack) {
  const TFTPAccountBlock block = FTPAccountToBlock(FullAccount());
  ASSERT_EQ(block.size(), 317u);
  // A text field takes its width plus one length byte. Name, server and root folder take 65 each
  // and end at 195; login and password take 33 each from 200 to 266; the key ID takes 11 up to the
  // flag at 277; proxy takes 33 and port 5, which leaves 316 for the end mark. Stored accounts
  // depend on these offsets.
  EXPECT_EQ(Field(block, 0), "Site");
  EXPECT_EQ(Field(block, 65), "ftp.example.test");
  EXPECT_EQ(Field(block, 130), "/srv/pub");
  EXPECT_EQ(Field(block, 200), "tester");
  EXPECT_EQ(Field(block, 233), "s3cret");
  EXPECT_EQ(Field(block, 266), "K1234567");
  EXPECT_EQ(block[277], 1);
  EXPECT_EQ(Field(block, 278), "10.0.0.1");
  EXPECT_EQ(Field(block, 311), "2121");
  EXPECT_EQ(block[316], 1);
  // The five bytes between the root folder and the login belong to no field and must be zero.
  EXPECT_TRUE(std::all_of(block.begin() + 195, block.begin() + 200, [](std::uint8_t b) { return b == 0; }));

  const TFTPAccount back = FTPAccountFromBlock(block);
  const TFTPAccount want = FullAccount();
  EXPECT_EQ(std::tie(back.Name, back.Server, back.RootFolder, back.Login, back.Password, back.DefaultKeyId,
                     back.Proxy, back.ProxyPort),
            std::tie(want.Name, want.Server, want.RootFolder, want.Login, want.Password, want.DefaultKeyId,
                     want.Proxy, want.ProxyPort));
  EXPECT_TRUE(back.ViaProxy);
  EXPECT_EQ(back.EndMark, 1);

  TFTPAccount dial_up = FullAccount();
  dial_up.ViaProxy = false;
  EXPECT_EQ(FTPAccountToBlock(dial_up)[277], 0);
  EXPECT_FALSE(FTPAccountFromBlock(FTPAccountToBlock(dial_up)).ViaProxy);
}

TEST(FtpAccountBlockTest, WritingRefusesTextsLongerThanTheirFieldsAndReadingClampsLengths) {
  struct Case {
    // A pointer to member lets one loop try every text field against its own width.
    std::string TFTPAccount::*field;
    std::size_t width;
  };
  for (const Case& c :
       {Case{&TFTPAccount::Name, 64}, Case{&TFTPAccount::Server, 64}, Case{&TFTPAccount::RootFolder, 64},
        Case{&TFTPAccount::Login, 32}, Case{&TFTPAccount::Password, 32}, Case{&TFTPAccount::DefaultKeyId, 10},
        Case{&TFTPAccount::Proxy, 32}, Case{&TFTPAccount::ProxyPort, 4}}) {
    TFTPAccount account = FullAccount();
    account.*c.field = std::string(c.width, 'x');
    // A text that fills its field exactly must come back whole; one character more is an error,
    // not a silent cut.
    EXPECT_EQ(FTPAccountFromBlock(FTPAccountToBlock(account)).*c.field, account.*c.field) << c.width;
    account.*c.field += "x";
    EXPECT_THROW(FTPAccountToBlock(account), EFTPAccount) << c.width;
  }

  // A length byte past its field reads the field only: the name never runs into the server.
  TFTPAccountBlock block = FTPAccountToBlock(FullAccount());
  // Fills the whole name field, so a read held to 64 characters differs from both the old
  // four-letter name and one that runs on into the server. The length 255 must then give 64, and
  // the port's 200 must give 4.
  std::memset(block.data() + 1, 'n', 64);
  block[0] = 255;
  block[311] = 200;
  const TFTPAccount read = FTPAccountFromBlock(block);
  EXPECT_EQ(read.Name, std::string(64, 'n'));
  EXPECT_EQ(read.Server, "ftp.example.test");
  EXPECT_EQ(read.ProxyPort.size(), 4u);
  // One byte short of a full block is refused.
  EXPECT_THROW(FTPAccountFromBlock(std::span(block).first(316)), EFTPAccount);
}

class FtpAccountsTest : public FtpBed {};

TEST_F(FtpAccountsTest, AddedAccountIsAPersonalRecordWithTheSettingsFields) {
  TFTPAccount account = Account("Site", "ftp.example.test", "tester", "s3cret");
  account.Proxy = "10.0.0.1";  // chosen without a port
  const std::string key_id = Add(account);
  ASSERT_EQ(key_id.size(), 8u);
  EXPECT_EQ(key_id.substr(0, 3), "FTP");
  EXPECT_TRUE(std::all_of(key_id.begin() + 3, key_id.end(), [](char c) { return c >= '0' && c <= '9'; }));
  EXPECT_TRUE(files->KeyExists(key_id));

  TKeyRecord stored;
  InitKeyRecord(stored);
  // Reads the table directly, not through the account object, to see what was really stored.
  ASSERT_TRUE(ReadKeyRecord(engine->RecipientsFile, key_id, stored)) << "personal table";
  EXPECT_EQ(stored.OwnerName, "Site");
  EXPECT_EQ(stored.GroupName, "Secure FTP");
  EXPECT_EQ(stored.KeyType, "FTP");
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", stored.Expires), "01/01/2099");
  EXPECT_EQ(stored.Version, "Secure FTP site 3.0");
  EXPECT_EQ(stored.Policy, "default");
  EXPECT_EQ(stored.RequestAddress, "");
  EXPECT_EQ(GetKeyURLs(engine->RecipientsFile, key_id), "");
  EXPECT_EQ(stored.Block2Len, 0);
  // The first block holds the 317 account bytes and 20 more; the second stays empty.
  EXPECT_EQ(stored.Block1Len, 317 + 20);

  TKeyRecord record;
  TFTPAccount read;
  // The full display line is accepted here, where other tests pass the bare key ID.
  ASSERT_TRUE(accounts->ReadFTPAccount(MakeDisplayName("Site", key_id, "Secure FTP"), record, read));
  EXPECT_EQ(read.Password, "s3cret");
  // The account was added without a port, and 21 is what comes back.
  EXPECT_EQ(read.ProxyPort, "21");
  std::vector<std::string> lines;
  EXPECT_TRUE(accounts->ListFTPAccounts(lines));
  EXPECT_EQ(lines, std::vector<std::string>{MakeDisplayName("Site", key_id, "Secure FTP")});
  EXPECT_EQ(accounts->FindFTPAccountByName("Site"), lines[0]);
  // Names are compared with case, and a miss gives an empty line.
  EXPECT_EQ(accounts->FindFTPAccountByName("site"), "");

  // Made without storing it, to see fields that a record read back from the table would not show.
  const TKeyRecord fresh = MakeFTPAccountRecord(accounts->Settings(), "Site", key_id);
  EXPECT_EQ(fresh.KeyClass, 4) << "the entity index, which the tables do not keep";
  EXPECT_EQ(fresh.DisplayName, "");
  EXPECT_EQ(fresh.Addresses, "");
  EXPECT_EQ(fresh.Source, 0);
  EXPECT_EQ(MakeFTPSettings(std::string(40, '9'), "/w/").Version.size(), 40u);
  EXPECT_EQ(MakeFTPSettings("3.0", "/w/").ListingFile, "/w/FTPDir");
}

TEST_F(FtpAccountsTest, KeyIdDrawnAgainWhileItIsTaken) {
  // Bytes of 250 and more are passed over; the first draw repeats a stored ID.
  std::deque<std::vector<std::uint8_t>> draws = {{1, 2, 3, 4, 5}, {250, 1, 2, 3, 4, 5}, {9, 8, 7, 6, 255, 5}};
  accounts->RandomBytes = [&](std::span<std::uint8_t> out) {
    // Whatever a scripted draw leaves unfilled becomes 255, which is passed over and never turns
    // into a digit. The buffer must hold at least six bytes, the longest draw here.
    std::fill(out.begin(), out.end(), 255);
    if (draws.empty()) return;
    std::copy(draws.front().begin(), draws.front().end(), out.begin());
    draws.pop_front();
  };
  EXPECT_EQ(Add(Account("One", "h", "u", "p")), "FTP12345");
  // Takes two draws: the first skips 250 and gives 12345 again, which is taken, and the next skips
  // 255 and gives 98765.
  EXPECT_EQ(Add(Account("Two", "h", "u", "p")), "FTP98765");
  EXPECT_TRUE(draws.empty());

  // Every draw now gives the same ID. The first account gets it, and the second must end with an
  // error instead of drawing forever.
  accounts->RandomBytes = [](std::span<std::uint8_t> out) { std::fill(out.begin(), out.end(), 1); };
  EXPECT_EQ(Add(Account("Three", "h", "u", "p")), "FTP11111");
  EXPECT_FALSE(accounts->AddFTPAccount(Account("Four", "h", "u", "p"))) << "every draw is taken";
  EXPECT_EQ(accounts->LastError(), "No free key ID for the FTP account");
}

TEST_F(FtpAccountsTest, RemoveDeletesOnlyAccountsAndAnOverlongFieldStoresNothing) {
  const std::string key_id = Add(Account("Site", "h", "u", "p"));
  EXPECT_TRUE(accounts->RemoveFTPAccount(key_id));
  EXPECT_FALSE(files->KeyExists(key_id));
  // A second removal finds nothing and says so.
  EXPECT_FALSE(accounts->RemoveFTPAccount(key_id));

  // A key that is not an account stays.
  AddRecipient(*engine, testing::StrongPair(0), "bob@x.test");
  EXPECT_FALSE(accounts->RemoveFTPAccount(testing::StrongPair(0).KeyId));
  EXPECT_TRUE(files->KeyExists(testing::StrongPair(0).KeyId));

  // An account whose block is damaged cannot be read, but can be removed.
  PlaceKey(engine->RecipientsFile, NewRecord("FTP00001", "FTP", "Broken", "", 0), engine->DatabaseSecret(),
           testing::PatternBytes(10, 1));
  // Removal must not depend on reading the block, or a damaged account could never be deleted.
  TKeyRecord record;
  TFTPAccount account;
  EXPECT_FALSE(accounts->ReadFTPAccount("FTP00001", record, account));
  EXPECT_TRUE(accounts->RemoveFTPAccount("FTP00001")) << accounts->LastError();
  EXPECT_FALSE(files->KeyExists("FTP00001"));

  // The login has 33 characters for a field of 32. The empty list below shows that no half-made
  // record stays behind, and that the recipient's key is not listed as an account.
  EXPECT_FALSE(accounts->AddFTPAccount(Account("Site", "h", std::string(33, 'u'), "p")));
  std::vector<std::string> lines;
  accounts->ListFTPAccounts(lines);
  EXPECT_TRUE(lines.empty());
}

TEST_F(FtpAccountsTest, NewDefaultKeyKeepsTheRestOfTheAccount) {
  TFTPAccount account = Account("Site", "h", "u", "p", "pub");
  account.DefaultKeyId = "OLD";
  const std::string key_id = Add(account);
  // The account keeps its key ID, so it can be read back under the same one. The new default key
  // was never added in this test, and the call still succeeds.
  ASSERT_TRUE(accounts->SetFTPDefaultKey(key_id, "K7654321")) << accounts->LastError();
  TKeyRecord record;
  TFTPAccount read;
  ASSERT_TRUE(accounts->ReadFTPAccount(key_id, record, read));
  EXPECT_EQ(read.DefaultKeyId, "K7654321");
  EXPECT_EQ(std::tie(read.Name, read.RootFolder, read.Password),
            std::tie(account.Name, account.RootFolder, account.Password));
  EXPECT_FALSE(accounts->SetFTPDefaultKey("FTP00000", "K"));
}

}  // namespace
}  // namespace tesser

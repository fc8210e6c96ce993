/*
 * Runs a manager logged on as "Bob" against key tables that each test fills through PlaceKey, then
 * reads the keys back through the manager's own calls. The fixture's ui and timer record what the
 * manager does, so tests can check messages, work boxes and the pulse timer without a screen. Keys
 * are looked up per side: a flag picks the personal or the shared table, and a key placed in one
 * must not appear in the other.
 */
#include <gtest/gtest.h>

#include "engine/TextForms.h"
#include "engine/tests/MgrTestBed.h"

namespace tesser {
namespace {

using testing::AsBytes;
using testing::StrongKey;

class MgrKeys : public testing::MgrTestBed {
 protected:
  // The base is set up first; LogOn then makes the manager the tests share, with all eight low
  // level bits set.
  void SetUp() override {
    MgrTestBed::SetUp();
    mgr = LogOn("Bob", 0xFF);
  }
  void TearDown() override {
    // Drops a clock that a test has fixed, so that its time does not carry over into the next
    // test.
    SetClock({});
    MgrTestBed::TearDown();
  }

  std::unique_ptr<TTesserMGR> mgr;
};

TEST_F(MgrKeys, CreationSeedsTheEngineFromTheGatherer) {
  auto fresh = MakeMgr();
  EXPECT_TRUE(fresh->SeedGiven());
  EXPECT_FALSE(fresh->SeedPending());
  EXPECT_NO_THROW(fresh->RandomBytes());
  EXPECT_TRUE(timer.running);
  EXPECT_EQ(timer.interval, TGatherEntropy::PulseInterval);
  EXPECT_EQ(fresh->Gatherer().Outputsize(),
            TGatherEntropy::FirstWritePosition);  // its first output was taken
  // The timer belongs to the fixture, so it can still be read after the manager is destroyed,
  // which must have stopped it.
  fresh.reset();
  EXPECT_FALSE(timer.running);
}

TEST_F(MgrKeys, TheWorkBoxHidesWhenItsGuardGoes) {
  {
    // The guard needs a name: a temporary would be destroyed at the end of this statement, and the
    // box would be hidden before the checks.
    const TWorkBoxGuard box = mgr->ShowWorkBox("Please Wait..", "Working");
    ASSERT_EQ(ui.work_boxes.size(), 1u);
    EXPECT_EQ(ui.work_boxes[0].Caption, "Please Wait..");
    EXPECT_EQ(ui.work_boxes[0].Text, "Working");
    EXPECT_EQ(ui.OpenWorkBoxes(), 1);
  }
  EXPECT_EQ(ui.OpenWorkBoxes(), 0);
}

TEST_F(MgrKeys, RecipientKeysComeFromTheChosenTableOnly) {
  const auto& pair = StrongKey();
  PlaceKey(mgr->RecipientsFile, NewRecord(pair.id, "QOR", "Ann", "ann@x.example", 0), mgr->DatabaseSecret(),
           pair.public_stream);
  PlaceKey(mgr->SharedRecipientsFile, NewRecord("SHARED01", "DSA", "Cy", "cy@x.example", 1),
           mgr->DatabaseSecret(), AsBytes("DSA public key text"));

  TKeyRecord record;
  ASSERT_TRUE(mgr->GetRecipientKey(pair.id, false, record));
  EXPECT_EQ(record.OwnerName, "Ann");
  EXPECT_EQ(record.Source, 0);
  EXPECT_EQ(record.Expires, EncodeDate(2031, 5, 17));
  EXPECT_FALSE(mgr->GetRecipientKey(pair.id, true, record));
  ASSERT_TRUE(mgr->GetRecipientKey("SHARED01", true, record));
  EXPECT_EQ(record.Source, 1);
  EXPECT_EQ(record.Expires, EncodeDate(2031, 5, 17));  // DSA key text is not loaded as a QOR key
  EXPECT_FALSE(mgr->GetRecipientKey("SHARED01", false, record));
  EXPECT_TRUE(ui.messages.empty());

  // The reference is the part between the slash and the colon of a listed key.
  EXPECT_EQ(TTesserMGR::KeyReferenceOf("Ann/" + pair.id + ":Personal"), pair.id);
  EXPECT_FALSE(mgr->DeleteRecipientKey("Nobody/NOSUCH01:Personal"));
  // No side is passed, yet the shared record goes, and its address no longer finds a key; Ann's
  // personal entry stays.
  ASSERT_TRUE(mgr->DeleteRecipientKey("Cy/SHARED01:Personal"));
  EXPECT_FALSE(mgr->GetRecipientKey("SHARED01", true, record));
  EXPECT_EQ(FindKeyIdByURL(mgr->SharedRecipientsFile, "cy@x.example", "DSA"), "");
  EXPECT_EQ(FindKeyIdByURL(mgr->RecipientsFile, "ann@x.example", "QOR"), pair.id);
}

TEST_F(MgrKeys, ARecipientKeyThatDoesNotLoadExpiresNow) {
  const TDateTime now = EncodeDate(2030, 2, 3) + EncodeTime(4, 5, 6, 0);
  // With the clock fixed, "expires now" can be compared with a known time; the tolerance of 1e-6
  // days is about 0.09 seconds.
  SetClock([now] { return DateTimeToTimePoint(now); });
  const auto& pair = StrongKey();
  std::vector<std::uint8_t> damaged = pair.public_stream;
  // XOR with a nonzero value is certain to change the byte.
  damaged[0] ^= 0x5A;
  damaged[damaged.size() / 2] ^= 0xA5;
  PlaceKey(mgr->RecipientsFile, NewRecord("DAMAGED1", "QOR", "Ann", "ann@x.example", 0),
           mgr->DatabaseSecret(), damaged);
  // A key without a first block cannot load either.
  PlaceKey(mgr->RecipientsFile, NewRecord("NOBLOCK1", "QOR", "Ann", "ann2@x.example", 0),
           mgr->DatabaseSecret(), {});

  for (const char* key_id : {"DAMAGED1", "NOBLOCK1"}) {
    SCOPED_TRACE(key_id);
    ui.messages.clear();
    TKeyRecord record;
    // The call still succeeds for an unloadable key: the caller gets the record with its expiry
    // set to now, and the user gets one message.
    ASSERT_TRUE(mgr->GetRecipientKey(key_id, false, record));
    EXPECT_NEAR(record.Expires, now, 1e-6);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].Text, "The Public Key Data for Key reference " + std::string(key_id) +
                                       " is not valid or has expired.\r\n"
                                       "Message sent to this email address can not be encrypted.");
  }
}

TEST_F(MgrKeys, OwnKeysAndTheirText) {
  const auto& pair = StrongKey();
  PlaceKey(mgr->SharedKeysFile, NewRecord(pair.id, "QOR", "Office", "office@x.example", 1),
           mgr->DatabaseSecret(), pair.public_stream, pair.private_stream);
  PlaceKey(mgr->MyKeysFile, NewRecord("OWNDSA01", "DSA", "Bob", "", 0), mgr->DatabaseSecret(),
           AsBytes("DSA public key text"), AsBytes("DSA private key text"));

  TKeyRecord qor, dsa;
  EXPECT_FALSE(mgr->GetOwnKey(pair.id, false, qor));
  ASSERT_TRUE(mgr->GetOwnKey(pair.id, true, qor));
  EXPECT_EQ(qor.Source, 1);
  EXPECT_FALSE(mgr->GetOwnKey("OWNDSA01", true, dsa));
  ASSERT_TRUE(mgr->GetOwnKey("OWNDSA01", false, dsa));

  std::string low, high;
  // A QOR key's text is its public stream as letter pairs, split over low and high. The DSA key
  // below comes back verbatim in low, and high must be emptied, since the same strings are reused.
  ASSERT_TRUE(mgr->GetOwnKeyText(qor, low, high));
  std::string expected_low, expected_high;
  BytesToLetterPairs(pair.public_stream, expected_low, expected_high);
  EXPECT_EQ(low, expected_low);
  EXPECT_EQ(high, expected_high);

  ASSERT_TRUE(mgr->GetOwnKeyText(dsa, low, high));
  EXPECT_EQ(low, "DSA public key text");
  EXPECT_EQ(high, "");

  // A first block of length zero counts as no key text.
  dsa.Block1Len = 0;
  EXPECT_FALSE(mgr->GetOwnKeyText(dsa, low, high));
}

}  // namespace
}  // namespace tesser

/*
 * Exercises the creation of a user's own keys through a manager engine whose dialogs are answered
 * by a fake UI. SetUp logs Bob on and places one personal and one shared key; the tests with a UI
 * queue dialog answers in ui, call CreateNewPrivateKey, and look at the prompts, the work box and
 * the stored record. Answers, prompts and messages gather in that shared ui object, so the counts
 * depend on the calls made before them. The refusing tests compare the stored key list before and
 * after.
 */
#include <gtest/gtest.h>

#include "engine/tests/MgrTestBed.h"

namespace tesser {
namespace {

using testing::AsBytes;
using List = TTesserMGR::TStringList;

class MgrNewKey : public testing::MgrTestBed {
 protected:
  void SetUp() override {
    MgrTestBed::SetUp();
    Users().WriteString("Policies", "Strict", "Strict*PolicyData");
    Users().WriteString("Policies", "Default", "Default*PolicyData");
    mgr = LogOn("Bob", 0x47);
    const std::string& secret = mgr->DatabaseSecret();
    PlaceKey(mgr->MyKeysFile, NewRecord("OWN00001", "QOR", "Bob", "bob@home.example", 0), secret,
             AsBytes("k"));
    PlaceKey(mgr->SharedKeysFile, NewRecord("SHR00001", "QOR", "Office", "office@work.example", 1), secret,
             AsBytes("k"));
  }

  static TNewKeyAnswer Answer(int entity_index, int key_type_index) {
    TNewKeyAnswer answer;
    answer.Owner = "Robert";
    answer.EntityIndex = entity_index;
    answer.Policy = "Strict";
    answer.Expires = EncodeDate(2031, 7, 9) + 0.75;  // the time of day plays no part
    answer.KeyTypeIndex = key_type_index;
    // The empty and the blank alias are to be dropped, so the stored addresses come out as the two
    // real ones joined by a comma.
    answer.Aliases = {"rob@home.example", "", "  ", "robert@work.example"};
    return answer;
  }

  List StoredOwnKeys() {
    List keys;
    ListKeysByType(31, mgr->MyKeysFile, keys);
    ListKeysByType(31, mgr->SharedKeysFile, keys);
    return keys;
  }

  std::unique_ptr<TTesserMGR> mgr;
};

TEST_F(MgrNewKey, TheAnswersBecomeTheNewKey) {
  // The entity index plus one is the key class, which also ends the version: index 1 gives class 2
  // and "DSA Signing Key 3.1-2".
  const struct {
    bool shared;
    int entity_index;
    int kind;
    const char* key_type;
    const char* version;
    const char* group;
    List addresses;
    List owners;
  } cases[] = {
      {false, 0, 0, "QOR", "QOR Strong 3.1-1", "Personal", {"bob@home.example"}, {"Bob", "Office"}},
      // The first new key's owner and addresses are known now; the shared side offers only its own.
      {true,
       1,
       2,
       "DSA",
       "DSA Signing Key 3.1-2",
       "Group",
       {"office@work.example"},
       {"Bob", "Office", "Robert"}},
  };
  // The order matters: the first pass stores Robert's key, and the second pass expects Robert
  // among the known owners.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    ui.new_key_prompts.clear();
    ui.work_boxes.clear();
    ui.new_key_answers.push_back(Answer(c.entity_index, c.kind));

    ASSERT_TRUE(mgr->CreateNewPrivateKey(c.shared)) << mgr->LastError;

    ASSERT_EQ(ui.new_key_prompts.size(), 1u);
    EXPECT_EQ(ui.new_key_prompts[0].Addresses, c.addresses);
    EXPECT_EQ(ui.new_key_prompts[0].Owners, c.owners);
    EXPECT_EQ(ui.new_key_prompts[0].Policies, (List{"Default", "Strict"}));
    ASSERT_EQ(ui.work_boxes.size(), 1u);
    EXPECT_EQ(ui.work_boxes[0].Caption, "Please Wait..");
    EXPECT_EQ(ui.work_boxes[0].Text, "Creating New Private Key");
    EXPECT_TRUE(ui.work_boxes[0].Hidden);

    EXPECT_EQ(mgr->OwnKey.KeyClass, c.entity_index + 1);
    TKeyRecord key;
    ASSERT_TRUE(mgr->GetOwnKey(mgr->OwnKey.KeyId, c.shared, key));
    EXPECT_EQ(key.OwnerName, "Robert");
    EXPECT_EQ(key.KeyType, c.key_type);
    EXPECT_EQ(key.Version, c.version);
    EXPECT_EQ(key.GroupName, c.group);
    EXPECT_EQ(key.Expires, EncodeDate(2031, 7, 9));
    EXPECT_EQ(key.Policy, "Strict");
    EXPECT_EQ(key.Addresses, "rob@home.example,robert@work.example");
    EXPECT_GT(key.Block1Len, 0);
    EXPECT_GT(key.Block2Len, 0);
  }
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MgrNewKey, CancelAnUnsupportedKindOrNoRightMakeNoKey) {
  const List before = StoredOwnKeys();

  EXPECT_FALSE(mgr->CreateNewPrivateKey(false));  // the dialog is cancelled
  EXPECT_EQ(ui.new_key_prompts.size(), 1u);
  EXPECT_TRUE(ui.work_boxes.empty());

  // These answers pass the dialog but name no kind that can be made, so three more prompts join
  // the cancelled one.
  for (int kind : {3, 4, -1}) {
    ui.new_key_answers.push_back(Answer(0, kind));
    EXPECT_FALSE(mgr->CreateNewPrivateKey(false)) << kind;
    EXPECT_EQ(ui.OpenWorkBoxes(), 0);
  }

  // 0xFB lacks bit 0x04, which the 0x47 given in SetUp has. The answer queued next is a usable
  // one, so the refusal comes from the level.
  mgr->UserLevel = 0xFB;
  ui.new_key_answers.push_back(Answer(0, 0));
  EXPECT_FALSE(mgr->CreateNewPrivateKey(true));
  EXPECT_EQ(ui.new_key_prompts.size(), 4u);  // never asked
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].Text, "The user Bob is not allowed to perform task Create New Private key");
  EXPECT_EQ(ui.messages[0].Title, "Restricted Security Access");

  EXPECT_EQ(StoredOwnKeys(), before);
}

TEST_F(MgrNewKey, WithoutAPersonNoKeyIsMade) {
  const List before = StoredOwnKeys();
  TTesserMGR headless(timer, cursor);
  std::string typed = "pw-Bob";
  ASSERT_TRUE(headless.CheckPassword("Bob", typed));
  headless.LoadUserSettings();
  // With the level this high, the absent UI is what remains as the reason for the refusal.
  headless.UserLevel = 0xFF;
  EXPECT_FALSE(headless.CreateNewPrivateKey(false));
  EXPECT_EQ(StoredOwnKeys(), before);
}

}  // namespace
}  // namespace tesser

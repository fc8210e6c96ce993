/*
 * Checks the lists a manager builds of users, policies, keys, addresses, owners and trust entries:
 * what they hold, how they are sorted and which level bits they need. Tests set UserLevel directly
 * on a logged-on manager and call again, since the level is looked at on each call. Several
 * listings hand out a reference to a list the manager keeps and refills, so an earlier result
 * changes with a later call. Sorting ignores case, which is why the test data mixes "Bob" with
 * "bob" and "Cy" with "cy".
 */
#include <gtest/gtest.h>

#include "engine/tests/MgrTestBed.h"

namespace tesser {
namespace {

using List = TTesserMGR::TStringList;

// Fills all four key tables with one QOR and one DSA key each, so that a listing that mixes up
// sides or kinds shows a wrong entry.
class MgrLists : public testing::MgrTestBed {
 protected:
  // Own and recipient keys of both kinds on both sides, for a user "Bob".
  void PlaceKeys(TTesserMGR& mgr) {
    const std::string& secret = mgr.DatabaseSecret();
    // These bytes are no real key; the listings are expected to work with them and raise no
    // message.
    const auto block = testing::AsBytes("key");
    // Two addresses in one record, parted by a comma, must become two entries in GetOwnAddresses.
    PlaceKey(mgr.MyKeysFile, NewRecord("OWNQ0001", "QOR", "bob", "bob@home.example,b@home.example", 0),
             secret, block);
    PlaceKey(mgr.MyKeysFile, NewRecord("OWND0001", "DSA", "Bob", "", 0), secret, block);
    PlaceKey(mgr.SharedKeysFile, NewRecord("SHRQ0001", "QOR", "Office", "office@work.example", 1), secret,
             block);
    PlaceKey(mgr.SharedKeysFile, NewRecord("SHRD0001", "DSA", "Office", "", 1), secret, block);
    PlaceKey(mgr.RecipientsFile, NewRecord("RCPQ0001", "QOR", "ann", "ann@x.example", 0), secret, block);
    PlaceKey(mgr.RecipientsFile, NewRecord("RCPD0001", "DSA", "Ann", "", 0), secret, block);
    PlaceKey(mgr.SharedRecipientsFile, NewRecord("SRCQ0001", "QOR", "Cy", "cy@x.example", 1), secret, block);
    PlaceKey(mgr.SharedRecipientsFile, NewRecord("SRCD0001", "DSA", "cy", "", 1), secret, block);
  }
};

TEST_F(MgrLists, UsersAndPoliciesFollowTheLevel) {
  // Written out of order and in mixed case: a plain byte order would put "Strict" before "default"
  // and "Bob" before "alice"-style names in small letters.
  Users().WriteString("USERS", "carol", "x");
  Users().WriteString("USERS", "Alice", "x");
  Users().WriteString("Policies", "Strict", "Strict*PolicyData");
  Users().WriteString("Policies", "default", "Default*PolicyData");
  auto mgr = LogOn("Bob", 0);

  const struct {
    std::int32_t level;
    List users;
    List policies;
  } cases[] = {
      {0x30, {" Default", "Alice", "Bob", "carol"}, {}},
      {0x20, {" Default", "Alice", "Bob", "carol"}, {}},
      {0x10, {"Bob"}, {}},
      {0x01, {}, {}},
      {0x40, {}, {"default", "Strict"}},
      {0xFF, {" Default", "Alice", "Bob", "carol"}, {"default", "Strict"}},
  };
  for (const auto& c : cases) {
    // Bit 0x20 opens the whole user list, 0x10 alone just the user's own name, and 0x40 the
    // policies. A level without these bits gives empty lists and, unlike the guarded key listings,
    // no message.
    mgr->UserLevel = c.level;
    EXPECT_EQ(mgr->GetUsers(), c.users) << c.level;
    EXPECT_EQ(mgr->GetPolicies(), c.policies) << c.level;
  }
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MgrLists, GuardedKeyListingsRefuseALevelWithoutTheirBits) {
  auto mgr = LogOn("Bob", 0);
  PlaceKeys(*mgr);
  using Call = std::function<const List*(TTesserMGR&)>;
  const struct {
    const char* task;
    // The level bits that open the listing: 1 for personal keys, 2 for shared ones, 3 when either
    // will do.
    std::int32_t mask;
    Call call;
    // GetSharedPublicKeys returns a pointer and answers a refusal with null; the others return a
    // reference, so they can refuse just by an empty list.
    bool null_when_refused;
    List allowed;
  } listings[] = {
      {"Get Shared Public Keys",
       2,
       [](TTesserMGR& m) { return m.GetSharedPublicKeys(); },
       true,
       {"cy/SRCD0001:Personal", "Cy/SRCQ0001:Personal"}},
      {"Get My Private Keys",
       1,
       [](TTesserMGR& m) { return &m.GetMyPrivateKeys(); },
       false,
       {"Bob/OWND0001:Personal", "bob/OWNQ0001:Personal"}},
      {"Get Shared Private Keys",
       2,
       [](TTesserMGR& m) { return &m.GetSharedPrivateKeys(); },
       false,
       {"Office/SHRD0001:Personal", "Office/SHRQ0001:Personal"}},
      // The DSA keys of all four tables.
      {"Get All Prvate Keys",
       3,
       [](TTesserMGR& m) { return &m.GetSigningKeys(); },
       false,
       {"Ann/RCPD0001:Personal", "Bob/OWND0001:Personal", "cy/SRCD0001:Personal",
        "Office/SHRD0001:Personal"}},
      {"Get All Prvate Keys",
       3,
       [](TTesserMGR& m) { return &m.GetAllOwnKeys(); },
       false,
       {"Bob/OWND0001:Personal", "bob/OWNQ0001:Personal", "Office/SHRD0001:Personal",
        "Office/SHRQ0001:Personal"}},
  };
  for (const auto& listing : listings) {
    SCOPED_TRACE(listing.task);
    // Sets every low bit except those of the mask: for mask 3 the level is 0xFC. This shows that
    // no other bit opens the listing.
    mgr->UserLevel = 0xFF & ~listing.mask;
    mgr->GetRecipientKeys();  // fills the key list, so a refusal must empty it
    ui.messages.clear();
    const List* refused = listing.call(*mgr);
    if (listing.null_when_refused) {
      EXPECT_EQ(refused, nullptr);
    } else {
      ASSERT_NE(refused, nullptr);
      EXPECT_TRUE(refused->empty());
    }
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].Text,
              "The user Bob is not allowed to perform task " + std::string(listing.task));
    EXPECT_EQ(ui.messages[0].Title, "Restricted Security Access");

    // Either bit of the mask is enough.
    for (std::int32_t bit = 1; bit <= listing.mask; bit <<= 1) {
      // For mask 2 this skips bit 1, which gives no right there. For mask 3 both bits are tried,
      // and each alone must give the full list, shared and personal keys together.
      if ((listing.mask & bit) == 0) continue;
      mgr->UserLevel = bit;
      const List* allowed = listing.call(*mgr);
      ASSERT_NE(allowed, nullptr);
      EXPECT_EQ(*allowed, listing.allowed);
    }
    // Still the one message from the refusal: allowed calls add none.
    EXPECT_EQ(ui.messages.size(), 1u);
  }
}

TEST_F(MgrLists, RecipientKeysRefillTheSameListAndTheDesktopAddsSharedOnes) {
  auto mgr = LogOn("Bob", 0);
  // Bound as a reference on purpose: the next call refills this same list, so first then shows the
  // new keys.
  const List& first = mgr->GetRecipientKeys();
  EXPECT_TRUE(first.empty());
  PlaceKeys(*mgr);
  const List& second = mgr->GetRecipientKeys();
  EXPECT_EQ(&second, &first);
  EXPECT_EQ(first, (List{"Ann/RCPD0001:Personal", "ann/RCPQ0001:Personal"}));
  EXPECT_TRUE(ui.messages.empty());  // no right needed

  auto desktop = MakeMgr(TMgrFlavour::Desktop);
  // CheckPassword is given a variable here, and it comes before LoadUserSettings, as the settings
  // loaded are those of the user who logged on.
  std::string typed = "pw-Bob";
  ASSERT_TRUE(desktop->CheckPassword("Bob", typed));
  desktop->LoadUserSettings();
  EXPECT_EQ(desktop->GetRecipientKeys(), (List{"Ann/RCPD0001:Personal", "ann/RCPQ0001:Personal",
                                               "cy/SRCD0001:Personal", "Cy/SRCQ0001:Personal"}));
}

TEST_F(MgrLists, OwnAddressesAndOwners) {
  auto mgr = LogOn("Bob", 3);
  PlaceKeys(*mgr);
  EXPECT_EQ(mgr->GetOwnAddresses(false), (List{"b@home.example", "bob@home.example"}));
  // The flag adds the addresses of shared own keys; recipients' addresses stay out in both cases.
  EXPECT_EQ(mgr->GetOwnAddresses(true), (List{"b@home.example", "bob@home.example", "office@work.example"}));

  // "Bob" and "bob" own keys of their own; the level bits choose the sides, without a message.
  const struct {
    std::int32_t level;
    List owners;
  } cases[] = {{3, {"Bob", "bob", "Office"}}, {1, {"Bob", "bob"}}, {2, {"Office"}}, {0xFC, {}}};
  // Bit 1 gives the personal side and bit 2 the shared one, so here 3 is the sum of both, not a
  // choice. "Office" owns two keys but is listed once, while "Bob" and "bob" count as two owners.
  for (const auto& c : cases) {
    mgr->UserLevel = c.level;
    EXPECT_EQ(mgr->GetOwnKeyOwners(), c.owners) << c.level;
  }
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MgrLists, TrustSectionsAndEntries) {
  auto mgr = LogOn("Bob", 0xFF);
  EXPECT_TRUE(mgr->GetTrustSections().empty());  // no trust file yet
  IniFile personal(mgr->TrustFile), shared(mgr->SharedTrustFile);
  personal.WriteString("zed@x.example", "B0000001", "v");
  personal.WriteString("ann@x.example", "A0000002", "v");
  personal.WriteString("ann@x.example", "a0000001", "v");
  shared.WriteString("Office", "C0000001", "v");

  const List& sections = mgr->GetTrustSections();
  EXPECT_EQ(sections, (List{"ann@x.example", "zed@x.example"}));
  // Both calls fill one list, so sections holds the shared names from here on; the personal ones
  // had to be checked before.
  EXPECT_EQ(&mgr->GetSharedTrustSections(), &sections);
  EXPECT_EQ(sections, (List{"Office"}));
  // Side 0 is the personal file and 1 the shared one. The section is found whatever its case, and
  // "a0000001" comes before "A0000002", which byte order would reverse.
  EXPECT_EQ(mgr->GetTrustEntries(0, "ANN@x.example"), (List{"a0000001", "A0000002"}));
  EXPECT_EQ(mgr->GetTrustEntries(1, "office"), (List{"C0000001"}));
  // An unknown side gives an empty list, not an error.
  EXPECT_TRUE(mgr->GetTrustEntries(2, "office").empty());
}

}  // namespace
}  // namespace tesser

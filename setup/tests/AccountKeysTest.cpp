// The accounts of the network installation's grid become key pairs.
#include <gtest/gtest.h>

#include "engine/tests/MgrTestBed.h"
#include "setup/AccountFile.h"
#include "setup/AccountKeys.h"

namespace tesser {
namespace {

class AccountKeys : public testing::MgrTestBed {};

// The file's three lines give three rows, the middle one an address without a name. That row is
// skipped silently: it is not among the failures, the names shown or the keys.
TEST_F(AccountKeys, TwoNamedRowsOfAFileGiveTwoKeyPairsAndTheNamelessRowNone) {
  auto mgr = LogOn("admin", 255);
  // A fixed seed, so that the run does not depend on outside randomness.
  mgr->SetSeed(std::vector<std::uint8_t>(32, 9));
  const auto rows =
      AccountRows("Ann Lee\tann@example.com,al@example.com\nnobody@example.com\nBob\tbob@example.com\n");
  ASSERT_EQ(rows.size(), 3u);
  std::vector<std::string> shown;
  const auto failed = CreateAccountKeys(*mgr, rows, true, EncodeDate(2026, 12, 14),
                                        [&](const std::string& name) { shown.push_back(name); });
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(shown, (std::vector<std::string>{"Ann Lee", "Bob"}));
  const std::vector<std::string> keys = mgr->GetMyPrivateKeys();
  ASSERT_EQ(keys.size(), 2u);
  // Collected as pairs and sorted before comparing, so the order in which the keys are listed does
  // not matter.
  std::vector<std::pair<std::string, std::string>> made;
  for (const std::string& display : keys) {
    TKeyRecord key;
    ASSERT_TRUE(mgr->GetOwnKey(KeyIdOfDisplayName(display), false, key));
    made.emplace_back(key.OwnerName, key.Addresses);
    // The date handed in was 14 December 2026, so each key lasts one year.
    EXPECT_EQ(key.Expires, EncodeDate(2027, 12, 14));
  }
  // The key keeps its addresses sorted.
  std::sort(made.begin(), made.end());
  // Ann Lee's row had "ann" before "al"; the key gives them back the other way round.
  EXPECT_EQ(made, (std::vector<std::pair<std::string, std::string>>{
                      {"Ann Lee", "al@example.com,ann@example.com"}, {"Bob", "bob@example.com"}}));
}

}  // namespace
}  // namespace tesser

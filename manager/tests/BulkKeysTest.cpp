/*
 * Follows bulk key creation from typed lines to stored keys: parsing the rows, the expiry text,
 * and the keys read back from the engine.
 */
#include <gtest/gtest.h>

#include "engine/tests/MgrTestBed.h"
#include "manager/BulkKeys.h"

namespace tesser {
namespace {

TEST(BulkKeysTest, RowsSplitAtTheFirstTabOrElseTheFirstComma) {
  // A tab wins over an earlier comma, so "Cy, Jr" stays whole, and Bob's comma stays between his
  // addresses. A line with neither becomes addresses without a name, and an empty line still
  // yields a row.
  const std::vector<TBulkKeyRow> rows =
      ParseBulkKeyLines({"Ann,ann@x.example", "Bob\tbob@x.example,robert@x.example", "Cy, Jr\tcy@x.example",
                         "lonely@x.example", ""});
  ASSERT_EQ(rows.size(), 5u);
  const std::pair<const char*, const char*> expected[] = {{"Ann", "ann@x.example"},
                                                          {"Bob", "bob@x.example,robert@x.example"},
                                                          {"Cy, Jr", "cy@x.example"},
                                                          {"", "lonely@x.example"},
                                                          {"", ""}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].Name, expected[i].first);
    EXPECT_EQ(rows[i].Addresses, expected[i].second);
    EXPECT_EQ(rows[i].KeyType, "Person");
  }
  // The 0.75 is a time of day, 18:00, and must not reach the text; the date moves on by one year.
  EXPECT_EQ(BulkKeyExpiry(EncodeDate(2026, 12, 13) + 0.75), "13/12/2027");
}

class BulkKeyCreation : public testing::MgrTestBed {};

TEST_F(BulkKeyCreation, EachRowWithANameAndAddressesBecomesAPersonalKey) {
  auto mgr = LogOn("Alice", 255);
  mgr->SetSeed(std::vector<std::uint8_t>(32, 5));
  const TDateTime today = EncodeDate(2026, 12, 13);
  // The last line has no tab or comma, so its name is empty. It gets no key, yet is not reported
  // as failed either.
  const std::vector<TBulkKeyRow> rows =
      ParseBulkKeyLines({"Ann,ann@x.example", "Bob\tbob@x.example,robert@x.example", "no name here"});
  // A strength that names no key kind fails for every row; every row is still tried.
  EXPECT_EQ(CreateUserKeys(*mgr, rows, 7, today), (std::vector<std::string>{"Ann", "Bob"}));
  // The failed run must leave no key behind, or the count of two further down would be wrong.
  EXPECT_TRUE(mgr->GetMyPrivateKeys().empty());
  EXPECT_EQ(BulkKeysFailedText({"Ann", "Bob"}), "No key was created for:\r\nAnn\r\nBob");

  EXPECT_TRUE(CreateUserKeys(*mgr, rows, 0, today).empty());
  const std::vector<std::string> keys = mgr->GetMyPrivateKeys();
  ASSERT_EQ(keys.size(), 2u);
  const std::pair<const char*, const char*> expected[] = {{"Ann", "ann@x.example"},
                                                          {"Bob", "bob@x.example,robert@x.example"}};
  // The keys are expected in the order of the rows.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys[i]);
    TKeyRecord key;
    ASSERT_TRUE(mgr->GetOwnKey(KeyIdOfDisplayName(keys[i]), false, key));
    EXPECT_EQ(key.OwnerName, expected[i].first);
    EXPECT_EQ(key.Addresses, expected[i].second);
    EXPECT_EQ(key.Policy, "Default");
    EXPECT_EQ(key.GroupName, "Personal");
    EXPECT_EQ(key.KeyType, "QOR");
    // One calendar year after the day passed in.
    EXPECT_EQ(key.Expires, EncodeDate(2027, 12, 13));
  }
}

}  // namespace
}  // namespace tesser

/*
 * Checks how an engine finds keys for mail addresses. The tests store records made from fixed test
 * pairs in the engine's own and recipient tables, then look them up by address and by domain. A
 * successful recipient look-up leaves its record in the engine's RecipientKey, so the tests read
 * the result there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/tests/MailEngineBed.h"

namespace tesser {
namespace {

using testing::StrongPair;

class KeyLookup : public testing::MailEngineBed {
 protected:
  void SetUp() override {
    MailEngineBed::SetUp();
    engine = Engine();
  }
  std::unique_ptr<TTesserCrypto> engine;
};

// The DSA record is a normal pair with its KeyType overwritten, so the type alone makes the
// look-up miss it.
TEST_F(KeyLookup, RecipientKeysByAddressThenDomainAndOnlyQORKeys) {
  ASSERT_TRUE(engine->StoreRecipientKey(KeyRecord(*engine, StrongPair(1), "bob@example.com")));
  ASSERT_TRUE(engine->StoreRecipientKey(KeyRecord(*engine, StrongPair(2), "*@example.net", Now() + 365, 1)));
  TKeyRecord dsa = KeyRecord(*engine, StrongPair(3), "dsa@example.com");
  dsa.KeyType = "DSA";
  ASSERT_TRUE(engine->StoreRecipientKey(dsa));

  ASSERT_TRUE(engine->FindRecipientKey("BOB@example.com"));
  EXPECT_EQ(engine->RecipientKey.KeyId, StrongPair(1).KeyId);
  ASSERT_TRUE(engine->FindRecipientKey("carol@example.net"));  // the shared table's domain key
  EXPECT_EQ(engine->RecipientKey.KeyId, StrongPair(2).KeyId);
  EXPECT_EQ(engine->RecipientKey.Source, 1);

  for (const char* missing : {"dsa@example.com", "nobody@example.org"}) {
    EXPECT_FALSE(engine->FindRecipientKey(missing)) << missing;
    EXPECT_EQ(engine->RecipientKey.KeyId, StrongPair(2).KeyId) << missing;  // untouched
  }
}

// Alice is matched through the domain entry *@example.com. Bob has a key too, but in a recipient
// table, so the answer for him is an empty ID.
TEST_F(KeyLookup, OwnKeyIdsComeFromTheOwnTablesOnly) {
  ASSERT_TRUE(engine->StoreOwnKey(KeyRecord(*engine, StrongPair(0), "*@example.com")));
  ASSERT_TRUE(engine->StoreRecipientKey(KeyRecord(*engine, StrongPair(1), "bob@example.org")));
  EXPECT_EQ(engine->OwnKeyIdForAddress("alice@example.com"), StrongPair(0).KeyId);
  EXPECT_EQ(engine->OwnKeyIdForAddress("bob@example.org"), "");
}

TEST_F(KeyLookup, SplitRecipientsByKeySendsOnlyEncryptingKeysToTheKeyList) {
  ASSERT_TRUE(engine->StoreRecipientKey(KeyRecord(*engine, StrongPair(1), "bob@example.com")));
  TKeyRecord signing_only = KeyRecord(*engine, StrongPair(2), "carol@example.com");
  signing_only.Encrypt = false;
  ASSERT_TRUE(engine->StoreRecipientKey(signing_only));
  ASSERT_TRUE(engine->StoreRecipientKey(KeyRecord(*engine, StrongPair(3), "*@keys.example.org")));

  // Both lists start with an old entry to show that the call replaces their contents instead of
  // appending.
  std::vector<std::string> with_key{"stale"};
  std::vector<std::string> without_key{"stale"};
  // Each list keeps the input order and spelling. Carol has a key, but with Encrypt off she counts
  // as having none, as does the address of 312 characters.
  engine->SplitRecipientsByKey({"carol@example.com", "ann@keys.example.org", "nobody@example.net",
                                "BOB@example.com", std::string(300, 'x') + "@example.com"},
                               with_key, without_key);
  EXPECT_EQ(with_key, (std::vector<std::string>{"ann@keys.example.org", "BOB@example.com"}));
  EXPECT_EQ(without_key, (std::vector<std::string>{"carol@example.com", "nobody@example.net",
                                                   std::string(300, 'x') + "@example.com"}));

  engine->SplitRecipientsByKey({}, with_key, without_key);
  EXPECT_TRUE(with_key.empty());
  EXPECT_TRUE(without_key.empty());
}

TEST_F(KeyLookup, OptimizeDatabasesMakesMissingKeyFiles) {
  const std::string* files[] = {&engine->MyKeysFile, &engine->SharedKeysFile, &engine->RecipientsFile,
                                &engine->SharedRecipientsFile};
  // Logging on must not have made the files already, or the checks after the call would prove
  // nothing.
  for (const std::string* file : files) ASSERT_FALSE(std::filesystem::exists(*file)) << *file;
  engine->OptimizeDatabases();
  for (const std::string* file : files) {
    EXPECT_TRUE(std::filesystem::exists(*file)) << *file;
    EXPECT_TRUE(std::filesystem::exists(AliasTablePath(*file))) << *file;
  }
}

}  // namespace
}  // namespace tesser

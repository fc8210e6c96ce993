/*
 * Checks how sealed codes are read back from the trust INI files. The engine cases write entries
 * straight into the files that an engine logged on as Alice names, then call ReadTrustEntry and
 * look at both the result and the buffer. Result 0 means a value was delivered, possibly an empty
 * one; 1 means there was none and the buffer is untouched.
 */
#include <gtest/gtest.h>

#include "engine/EncryptedIniValue.h"
#include "engine/StringCipher.h"
#include "engine/tests/KeyEngineBed.h"

namespace tesser {
namespace {

const std::vector<std::uint8_t> kR(20, 0x3C);

class TrustEntries : public testing::KeyEngineBed {
 protected:
  void SetUp() override {
    KeyEngineBed::SetUp();
    engine = LogOn("Alice");
  }
  void Write(const std::string& file, const std::string& key, const std::string& value) {
    IniFile(file).WriteString("send1234", key, value);
  }
  std::unique_ptr<TTesserCrypto> engine;
};

TEST_F(TrustEntries, SealedValuesOpenWithTheDatabaseSecret) {
  const std::string file = engine->TrustFile;
  Write(file, "mine", EncryptString("0123456789ABCD", testing::kTestSecret, false, kR));
  Write(file, "theirs", EncryptString("0123456789ABCD", testing::kOtherSecret, false, kR));
  // 26 characters, more than a read delivers: the table expects the first 20.
  Write(file, "long", EncryptString("0123456789ABCDEFGHIJKLMNOP", testing::kTestSecret, false, kR));
  Write(file, "off", "NONE");
  Write(file, "error", "ERROR");
  Write(file, "empty", "");
  // 38 letters are 19 bytes, too few for even an empty sealed text, so the entry reads as empty,
  // not as missing.
  Write(file, "short", std::string(38, 'A'));

  const struct {
    const char* key;
    int result;
    std::string value;  // "-" when the buffer stays as it was
  } cases[] = {
      {"mine", 0, "0123456789ABCD"},
      {"MINE", 0, "0123456789ABCD"},
      {"long", 0, "0123456789ABCDEFGHIJ"},
      {"missing", 1, "-"},
      {"off", 1, "-"},
      {"error", 0, ""},
      {"empty", 0, ""},
      {"short", 0, ""},
  };
  for (const auto& c : cases) {
    // A marker that no case delivers, so an untouched buffer can be told from an emptied one.
    std::string value = "-";
    // The section was written in lower case: section names, like the key MINE, match whatever
    // their case.
    EXPECT_EQ(engine->ReadTrustEntry(false, value, "SEND1234", c.key), c.result) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
  }
  std::string value;
  EXPECT_EQ(engine->ReadTrustEntry(false, value, "send1234", "theirs"), 0);
  EXPECT_NE(value, "0123456789ABCD");  // another installation's secret opens to other text
  EXPECT_LE(value.size(), EncryptedIniValueLength);
}

TEST_F(TrustEntries, SharedReadsTheSharedTrustFile) {
  ASSERT_EQ(engine->SharedTrustFile.substr(engine->SharedTrustFile.size() - 12), "SHRTRUST.INI");
  // The shared name ends in TRUST.INI too, so this check alone would not tell the files apart; the
  // two different codes below do.
  ASSERT_EQ(engine->TrustFile.substr(engine->TrustFile.size() - 9), "TRUST.INI");
  Write(engine->SharedTrustFile, "rcpt5678", EncryptString("shared code", testing::kTestSecret, false, kR));
  Write(engine->TrustFile, "rcpt5678", EncryptString("personal code", testing::kTestSecret, false, kR));
  std::string value;
  EXPECT_EQ(engine->ReadTrustEntry(true, value, "send1234", "rcpt5678"), 0);
  EXPECT_EQ(value, "shared code");
  EXPECT_EQ(engine->ReadTrustEntry(false, value, "send1234", "rcpt5678"), 0);
  EXPECT_EQ(value, "personal code");
}

TEST(EncryptedIniValue, AMissingFileHasNoEntries) {
  testing::TempDir dir;
  std::string value = "kept";
  EXPECT_EQ(ReadEncryptedIniValue(dir / "TRUST.INI", "pass", value, "a", "b"), 1);
  EXPECT_EQ(value, "kept");
  // Reading must not create the file as a side effect.
  EXPECT_FALSE(std::filesystem::exists(dir / "TRUST.INI"));
}

}  // namespace
}  // namespace tesser

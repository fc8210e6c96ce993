/*
 * Lets four processes work on one key file at the same moment and checks that no write is lost or
 * refused. Each process reports through its exit code, and the parent then counts the rows and
 * looks up the aliases.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/KeyTables.h"
#include "engine/tests/RunTogether.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

constexpr int kProcesses = 4;
constexpr int kKeysEach = 20;

TKeyRecord Key(int process, int n) {
  TKeyRecord r;
  InitKeyRecord(r);
  r.KeyId = "p" + std::to_string(process) + "k" + std::to_string(n);
  r.KeyType = "QOR";
  r.OwnerName = "Owner";
  r.Addresses = r.KeyId + "@example.com,all" + std::to_string(n) + "@example.com";
  r.Block1Len = 300;
  return r;
}

TEST(KeyTablesSharing, ProcessesWritingDistinctKeysAtOnceAllSucceed) {
  testing::TempDir dir;
  const std::string keys = dir / "MYKEYS.DAT";
  CreateKeyTables(keys);
  const std::vector<int> codes = testing::RunTogether(kProcesses, [&](int process) {
    for (int n = 0; n < kKeysEach; ++n) {
      // Code 1 stands for a failed write and 2 for a key that cannot be read back right after it.
      if (!WriteKeyRecord(keys, Key(process, n), true)) return 1;
      TKeyRecord back;
      if (!ReadKeyRecord(keys, Key(process, n).KeyId, back)) return 2;
    }
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(kProcesses, 0));
  std::vector<std::string> listed;
  ListKeysByType(31, keys, listed);
  EXPECT_EQ(listed.size(), static_cast<std::size_t>(kProcesses * kKeysEach));
  for (int p = 0; p < kProcesses; ++p)
    for (int n = 0; n < kKeysEach; ++n) {
      const std::string id = Key(p, n).KeyId;
      // Only the key's own address is checked, since an "all" address belongs to whichever process
      // wrote it last.
      EXPECT_EQ(FindKeyIdByURL(keys, id + "@example.com", "QOR"), id);
    }
}

TEST(KeyTablesSharing, ProcessesCreatingTheSameNewKeyFileAtOnceAllSucceed) {
  testing::TempDir dir;
  const std::string keys = dir / "NEW.DAT";
  const std::vector<int> codes = testing::RunTogether(kProcesses, [&](int process) {
    // An exception is turned into code 1, so a failed creation can be told from a failed write,
    // which gives 2.
    try {
      CreateKeyTables(keys);
    } catch (const std::exception&) {
      return 1;
    }
    return WriteKeyRecord(keys, Key(process, 0), true) ? 0 : 2;
  });
  EXPECT_EQ(codes, std::vector<int>(kProcesses, 0));
  std::vector<std::string> listed;
  ListKeysByType(31, keys, listed);
  EXPECT_EQ(listed.size(), static_cast<std::size_t>(kProcesses));
}

}  // namespace
}  // namespace tesser

/*
 * Tests moving a registry key with everything below it, and the text dump used to compare whole
 * registries. Each test works in a TFixtureRoot, fills it through Registry and judges the outcome
 * by reading values back or by comparing RegistryDump strings. Those comparisons are only
 * meaningful if equal content gives equal text, which the last test establishes by writing the
 * same keys and values in two opposite orders.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/RegistryHive.h"
#include "platform/testing/FixtureRoot.h"

namespace tesser {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The key must start with a backslash: the second OpenKey runs while the first key is open, so a
// relative path would be looked up below it. A failed ASSERT here leaves this helper only, and the
// calling test carries on.
void WriteSample(Registry& reg, const std::string& key) {
  ASSERT_TRUE(reg.OpenKey(key, true));
  reg.WriteString("", "default");
  reg.WriteString("Name", "Ann");
  reg.WriteInteger("Port", 110);
  const Bytes bytes = {0x00, 0xff, 0x10};
  reg.WriteBinaryData("Seed", bytes);
  ASSERT_TRUE(reg.OpenKey(key + "\\Sub\\Deeper", true));
  reg.WriteString("Inner", "value");
  reg.CloseKey();
}

TEST(RegistryMoveKeyTest, EveryValueTypeAndSubkeyMovesAndTheSourceGoes) {
  testing::TFixtureRoot root;
  Registry reg;
  WriteSample(reg, "\\Software\\Old");
  ASSERT_TRUE(reg.OpenKey("\\Software", false));
  ASSERT_TRUE(reg.MoveKey("Old", "New\\Place"));  // relative to the open key, parents made
  reg.CloseKey();

  EXPECT_FALSE(reg.KeyExists("\\Software\\Old"));
  ASSERT_TRUE(reg.OpenKey("\\Software\\New\\Place", false));
  EXPECT_EQ(reg.ReadString(""), "default");
  EXPECT_EQ(reg.ReadString("Name"), "Ann");
  EXPECT_EQ(reg.ReadInteger("Port"), 110);
  EXPECT_EQ(reg.ReadBinaryData("Seed"), (Bytes{0x00, 0xff, 0x10}));
  // The subkeys were created as Sub\Deeper, so this also shows that moved keys are still found
  // without regard to case.
  ASSERT_TRUE(reg.OpenKey("\\Software\\New\\Place\\sub\\DEEPER", false));
  EXPECT_EQ(reg.ReadString("Inner"), "value");
  reg.CloseKey();

  // The same as writing the moved keys there in the first place.
  const std::string moved = root.RegistryDump();
  // The same sample is written straight to the destination in an empty registry. Equal dumps mean
  // the move added, lost and left behind nothing that the dump shows.
  testing::TFixtureRoot fresh;
  Registry direct;
  WriteSample(direct, "\\Software\\New\\Place");
  EXPECT_EQ(fresh.RegistryDump(), moved);
}

TEST(RegistryMoveKeyTest, RefusedMovesChangeNothing) {
  testing::TFixtureRoot root;
  Registry reg;
  WriteSample(reg, "\\Software\\Old");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Taken", true));
  reg.WriteString("Keep", "me");
  reg.CloseKey();
  const std::string before = root.RegistryDump();

  // The finished path has kMaxKeyDepth names. Cutting the last two characters below removes one
  // "\k", so the target itself is within the bound, but the sample's Sub would land exactly on it
  // and Deeper one level past it.
  std::string deep = "\\Deep";
  for (std::size_t i = 1; i < kMaxKeyDepth; ++i) deep += "\\k";  // kMaxKeyDepth names: the bound
  const std::string too_long(kMaxKeyNameLength + 1, 'n');
  const struct {
    std::string source, target;
  } refused[] = {
      {"\\Software\\Old", "\\Software\\Taken"},             // the target exists
      {"\\Software\\Old", "\\software\\OLD"},               // itself
      {"\\Software\\Missing", "\\Software\\Other"},         // no source
      {"\\Software\\Old", "\\Software\\Old\\Sub\\Inside"},  // below itself
      {"\\Software\\Old", "\\" + too_long},
      {"\\Software\\Old", deep.substr(0, deep.size() - 2)},  // its subkeys would pass the depth bound
      {"\\", "\\Elsewhere"},
  };
  // The dump is compared after every attempt, so a move that fails halfway is pinned to its own
  // source and target.
  for (const auto& r : refused) {
    EXPECT_FALSE(reg.MoveKey(r.source, r.target)) << r.source << " -> " << r.target.substr(0, 40);
    EXPECT_EQ(root.RegistryDump(), before) << r.source << " -> " << r.target.substr(0, 40);
  }
}

TEST(RegistryCanonicalTextTest, TwoHivesWrittenInDifferentOrdersDumpAlike) {
  std::string dumps[2];
  for (int order = 0; order < 2; ++order) {
    testing::TFixtureRoot root;
    Registry reg;
    const char* keys[] = {"\\Software\\b", "\\Software\\A\\z", "\\Software\\A\\Y", "\\Software\\C"};
    for (int i = 0; i < 4; ++i) {
      // The second pass walks the keys from last to first, and the branches below reverse the
      // order of the values too.
      const char* key = keys[order == 0 ? i : 3 - i];
      ASSERT_TRUE(reg.OpenKey(key, true));
      if (order == 0) {
        reg.WriteString("beta", key);
        reg.WriteInteger("Alpha", 1);
        reg.WriteString("", "d");
      } else {
        reg.WriteString("", "d");
        reg.WriteInteger("Alpha", 1);
        reg.WriteString("beta", key);
      }
    }
    dumps[order] = root.RegistryDump();
  }
  EXPECT_EQ(dumps[0], dumps[1]);
  // Keys and values are sorted without regard to case: b comes before C, although 'C' has the
  // lower byte value. The default value, written as @, comes first in its key. Parents without
  // values, such as \Software\A, get no section, and the dump ends with a second header that has
  // no keys under it.
  EXPECT_EQ(dumps[0],
            "REGEDIT4\n"
            "\n[HKEY_CURRENT_USER\\Software\\A\\Y]\n@=\"d\"\n\"Alpha\"=dword:00000001\n"
            "\"beta\"=\"\\\\Software\\\\A\\\\Y\"\n"
            "\n[HKEY_CURRENT_USER\\Software\\A\\z]\n@=\"d\"\n\"Alpha\"=dword:00000001\n"
            "\"beta\"=\"\\\\Software\\\\A\\\\z\"\n"
            "\n[HKEY_CURRENT_USER\\Software\\b]\n@=\"d\"\n\"Alpha\"=dword:00000001\n"
            "\"beta\"=\"\\\\Software\\\\b\"\n"
            "\n[HKEY_CURRENT_USER\\Software\\C]\n@=\"d\"\n\"Alpha\"=dword:00000001\n"
            "\"beta\"=\"\\\\Software\\\\C\"\n"
            "REGEDIT4\n");
}

}  // namespace
}  // namespace tesser

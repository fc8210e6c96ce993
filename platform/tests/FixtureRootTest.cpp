/*
 * Checks that a fixture root makes a scenario folder stand for the machine while it is in scope,
 * with its own registry, home folder and drives, and that leaving the scope restores the
 * environment.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/Registry.h"
#include "platform/WinPath.h"
#include "platform/testing/FixtureRoot.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(TM_TEST_DATA_DIR) / "fixture";

TEST(FixtureRootTest, AScenarioBecomesTheMachineForItsScope) {
  // Kept as strings, since pointers from getenv may not survive a change to the variables.
  const std::string home_before = ::getenv("HOME");
  const std::string registry_before = ::getenv("TESSERMAIL_REGISTRY");
  {
    testing::TFixtureRoot root(kData / "scenario");
    EXPECT_EQ(Registry::Folder(), root.RegistryFolder().string());
    EXPECT_EQ(std::string(::getenv("HOME")), root.Home().string());
    // The file is found although the case of its name differs.
    EXPECT_EQ(WinPath().ToHost("C:\\mail\\in.MBX"), (root.Drive('c') / "Mail" / "In.mbx").string());
    // No match yet, so the match further down is the work of MoveKey.
    EXPECT_FALSE(root.RegistryMatches(kData / "golden"));

    Registry reg;
    ASSERT_TRUE(reg.MoveKey("\\Software\\Old Mail", "\\Software\\New Mail"));
    // The golden hive lists keys and values in another order: compared in canonical form.
    EXPECT_TRUE(root.RegistryMatches(kData / "golden"));
    EXPECT_TRUE(root.FileMatches("drives/C/Mail/In.mbx", kData / "golden" / "In.mbx"));
    EXPECT_FALSE(root.FileMatches("registry/drives.ini", kData / "golden" / "In.mbx"));
    EXPECT_FALSE(root.FileMatches("missing", kData / "golden" / "In.mbx"));
  }
  EXPECT_EQ(std::string(::getenv("HOME")), home_before);
  EXPECT_EQ(std::string(::getenv("TESSERMAIL_REGISTRY")), registry_before);
}

}  // namespace
}  // namespace tesser

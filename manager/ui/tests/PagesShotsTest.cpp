/*
 * Renders the settings pages and the access dialog into a temporary folder and checks the
 * pictures' names and order.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/ui/testing/QtTestApplication.h"
#include "engine/ui/testing/ShotsCheck.h"
#include "manager/ui/PagesShots.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

TEST(PagesShotsTest, TheSettingsPagesAreRenderedWholeOnAnInstallationOfTheirOwn) {
  testing::TempDir folder;
  const std::string registry_before = std::getenv("TESSERMAIL_REGISTRY");
  const std::vector<TShot> shots = RenderPagesShots(folder / "shots");
  EXPECT_EQ(testing::ExpectWholeShots(shots), (std::vector<std::string>{"manager_policy_page", "manager_trust_page",
                                             "manager_communication_page", "manager_software_page",
                                             "manager_tools_page", "access_control"}));
  // The rendering uses an installation of its own, so the caller's registry setting must be
  // unchanged, or later tests would work on the wrong one.
  EXPECT_EQ(std::getenv("TESSERMAIL_REGISTRY"), registry_before);
}

}  // namespace
}  // namespace tesser

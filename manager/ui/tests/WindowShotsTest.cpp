/*
 * Renders the manager window and its dialogs to a temporary folder and checks the list of pictures
 * and that the registry setting is put back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/ui/testing/QtTestApplication.h"
#include "engine/ui/testing/ShotsCheck.h"
#include "manager/ui/WindowShots.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

TEST(WindowShotsTest, TheWindowAndItsDialogsAreRenderedWholeOnAnInstallationOfTheirOwn) {
  testing::TempDir folder;
  // Copied to a string, because the pointer from getenv may not survive a change of the
  // environment. The variable must be set.
  const std::string registry_before = std::getenv("TESSERMAIL_REGISTRY");
  const std::vector<TShot> shots = RenderWindowShots(folder / "shots");
  EXPECT_EQ(testing::ExpectWholeShots(shots),
            (std::vector<std::string>{"manager_full_view", "manager_standard_view", "manager_users_page",
                                      "security_level", "new_password", "change_password"}));
  // The private installation went with the rendering.
  EXPECT_EQ(std::getenv("TESSERMAIL_REGISTRY"), registry_before);
}

}  // namespace
}  // namespace tesser

/*
 * Renders the key pages and their dialogs into a temporary folder and checks the names and order
 * of the pictures.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/ui/testing/QtTestApplication.h"
#include "engine/ui/testing/ShotsCheck.h"
#include "manager/ui/KeyShots.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

TEST(KeyShotsTest, TheKeyPagesAndTheirDialogsAreRenderedWholeOnAnInstallationOfTheirOwn) {
  testing::TempDir folder;
  const std::string registry_before = std::getenv("TESSERMAIL_REGISTRY");
  const std::vector<TShot> shots = RenderKeyShots(folder / "shots");
  EXPECT_EQ(testing::ExpectWholeShots(shots), (std::vector<std::string>{"manager_keys_page", "manager_recipients_page",
                                             "manager_routing_control", "manager_sync_page", "alias_editor",
                                             "cert_request", "create_keys"}));
  // Rendering works on its own installation, so the registry variable must read the same
  // afterwards; it has to be set beforehand, because a std::string cannot be built from null.
  EXPECT_EQ(std::getenv("TESSERMAIL_REGISTRY"), registry_before);
}

}  // namespace
}  // namespace tesser

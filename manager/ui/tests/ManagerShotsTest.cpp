/*
 * Renders the manager's other windows into a temporary folder and checks that both pictures are
 * whole and come in the expected order.
 */
#include <gtest/gtest.h>


#include "engine/ui/testing/QtTestApplication.h"
#include "engine/ui/testing/ShotsCheck.h"
#include "manager/ui/ManagerShots.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

TEST(ManagerShotsTest, EveryWindowIsRenderedWhole) {
  testing::TempDir folder;
  const std::vector<TShot> shots = RenderManagerShots(folder / "shots");
  EXPECT_EQ(testing::ExpectWholeShots(shots), (std::vector<std::string>{"drive_choice", "test_install"}));
}

}  // namespace
}  // namespace tesser

/*
 * Runs the desktop renderer into a temp folder, checks the returned shots for wholeness, and then
 * compares their names and sizes as one map, so a missing or an extra picture fails as well.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "desktop/ui/DesktopShots.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "engine/ui/testing/ShotsCheck.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

TEST(DesktopShotsTest, TheWindowAndTheSmallDialogsAreRenderedWholeAtTheirSizes) {
  testing::TempDir folder;
  // Copied into a string because the renderer may change the environment. The variable must be set
  // beforehand, as a string cannot be built from null.
  const std::string registry_before = std::getenv("TESSERMAIL_REGISTRY");
  const std::vector<TShot> shots = RenderDesktopShots(folder / "shots");
  testing::ExpectWholeShots(shots);
  std::map<std::string, QSize> sizes;
  for (const TShot& shot : shots) sizes[shot.name] = shot.size;
  // The two message sizes are compared with themselves, which leaves their heights free; their
  // widths are checked below.
  EXPECT_EQ(sizes, (std::map<std::string, QSize>{{"desktop_collapsed", {370, 80}},
                                                 {"desktop_expanded", {370, 390}},
                                                 {"message_error", sizes["message_error"]},
                                                 {"message_question", sizes["message_question"]},
                                                 {"password", {360, 170}},
                                                 {"progress", {360, 130}},
                                                 {"about", {360, 250}}}));
  EXPECT_EQ(sizes["message_error"].width(), 380);
  EXPECT_EQ(sizes["message_question"].width(), 380);
  EXPECT_EQ(std::getenv("TESSERMAIL_REGISTRY"), registry_before);
}

}  // namespace
}  // namespace tesser

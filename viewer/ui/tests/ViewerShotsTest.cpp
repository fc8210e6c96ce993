#include <gtest/gtest.h>

#include <map>

#include "engine/ui/testing/QtTestApplication.h"
#include "engine/ui/testing/ShotsCheck.h"
#include "platform/testing/TempDir.h"
#include "viewer/ui/ViewerShots.h"

namespace tesser {
namespace {

TEST(ViewerShotsTest, TheReportWindowsAndTheStatusFormAreRenderedWhole) {
  testing::TempDir folder;
  const std::vector<TShot> shots = RenderViewerUiShots(folder / "shots");
  EXPECT_EQ(testing::ExpectWholeShots(shots),
            (std::vector<std::string>{"postglass_auth_successful", "postglass_auth_failed", "postglass_printing"}));
  for (const TShot& shot : shots) {
    if (shot.name != "postglass_printing") {
      EXPECT_EQ(shot.size, QSize(356, 138)) << shot.name;
    }
  }
}

}  // namespace
}  // namespace tesser

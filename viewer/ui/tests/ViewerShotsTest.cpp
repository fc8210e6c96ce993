/*
 * Renders the viewer's UI shots into a temporary folder, then checks the list of names and the
 * pixel size of the authentication windows.
 */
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
  // Vector equality makes order and count matter, so a shot added, dropped or moved needs the same
  // edit here.
  EXPECT_EQ(testing::ExpectWholeShots(shots),
            (std::vector<std::string>{"postglass_auth_successful", "postglass_auth_failed", "postglass_printing",
                                      "postglass_display", "postglass_compose_reply", "postglass_addresses", "postglass_mapi_logon",
                                      "postglass_mapi_resolve", "postglass_mapi_send", "postglass_mapi_address"}));
  for (const TShot& shot : shots) {
    // Searching from position 0 makes this a prefix test; of the names above, only the first two
    // match.
    if (shot.name.rfind("postglass_auth", 0) == 0) {
      EXPECT_EQ(shot.size, QSize(356, 138)) << shot.name;
    }
  }
}

}  // namespace
}  // namespace tesser

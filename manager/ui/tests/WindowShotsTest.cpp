#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "engine/ui/testing/QtTestApplication.h"
#include "manager/ui/WindowShots.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

TEST(WindowShotsTest, TheWindowAndItsDialogsAreRenderedWholeOnAnInstallationOfTheirOwn) {
  testing::TempDir folder;
  const std::string registry_before = std::getenv("TESSERMAIL_REGISTRY");
  const std::vector<TShot> shots = RenderWindowShots(folder / "shots");
  std::vector<std::string> names;
  for (const TShot& shot : shots) {
    SCOPED_TRACE(shot.name);
    names.push_back(shot.name);
    EXPECT_TRUE(shot.cut.empty());
    const QImage image(QString::fromStdString(shot.file));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), shot.size);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"manager_full_view", "manager_standard_view", "manager_users_page",
                                      "security_level", "new_password", "change_password"}));
  // The private installation went with the rendering.
  EXPECT_EQ(std::getenv("TESSERMAIL_REGISTRY"), registry_before);
}

}  // namespace
}  // namespace tesser

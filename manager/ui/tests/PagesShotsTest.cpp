#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "engine/ui/testing/QtTestApplication.h"
#include "manager/ui/PagesShots.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

TEST(PagesShotsTest, TheSettingsPagesAreRenderedWholeOnAnInstallationOfTheirOwn) {
  testing::TempDir folder;
  const std::string registry_before = std::getenv("TESSERMAIL_REGISTRY");
  const std::vector<TShot> shots = RenderPagesShots(folder / "shots");
  std::vector<std::string> names;
  for (const TShot& shot : shots) {
    SCOPED_TRACE(shot.name);
    names.push_back(shot.name);
    EXPECT_TRUE(shot.cut.empty());
    const QImage image(QString::fromStdString(shot.file));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), shot.size);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"manager_policy_page", "manager_trust_page",
                                             "manager_communication_page", "manager_software_page",
                                             "manager_tools_page", "access_control"}));
  EXPECT_EQ(std::getenv("TESSERMAIL_REGISTRY"), registry_before);
}

}  // namespace
}  // namespace tesser

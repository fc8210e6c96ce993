#include <gtest/gtest.h>

#include <QImage>

#include "engine/ui/testing/QtTestApplication.h"
#include "manager/ui/ManagerShots.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

TEST(ManagerShotsTest, TheDriveChoiceIsRenderedWhole) {
  testing::TempDir folder;
  const std::vector<TShot> shots = RenderManagerShots(folder / "shots");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].name, "drive_choice");
  EXPECT_TRUE(shots[0].cut.empty());
  const QImage image(QString::fromStdString(shots[0].file));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), shots[0].size);
}

}  // namespace
}  // namespace tesser

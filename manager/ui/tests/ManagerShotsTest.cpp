#include <gtest/gtest.h>

#include <QImage>

#include "engine/ui/testing/QtTestApplication.h"
#include "manager/ui/ManagerShots.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

TEST(ManagerShotsTest, EveryWindowIsRenderedWhole) {
  testing::TempDir folder;
  const std::vector<TShot> shots = RenderManagerShots(folder / "shots");
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].name, "drive_choice");
  EXPECT_EQ(shots[1].name, "test_install");
  for (const TShot& shot : shots) {
    SCOPED_TRACE(shot.name);
    EXPECT_TRUE(shot.cut.empty());
    const QImage image(QString::fromStdString(shot.file));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), shot.size);
  }
}

}  // namespace
}  // namespace tesser

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <set>

#include "engine/ui/Shots.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

TEST(Shots, EveryDialogIsRenderedAtItsSize) {
  testing::TempDir folder;
  const std::string target = folder / "shots";
  const std::vector<TShot> shots = RenderShots(target);
  std::set<std::string> names;
  for (const TShot& shot : shots) {
    names.insert(shot.name);
    EXPECT_EQ(std::filesystem::path(shot.file).parent_path(), target);
    const QImage image(QString::fromStdString(shot.file));
    ASSERT_FALSE(image.isNull()) << shot.name;
    EXPECT_EQ(image.size(), shot.size) << shot.name;
    EXPECT_GT(shot.size.width(), 100) << shot.name;
    EXPECT_GT(shot.size.height(), 50) << shot.name;
    // Something is drawn: not one colour all over.
    bool varied = false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height() && !varied; y += 3)
      for (int x = 0; x < image.width() && !varied; x += 3) varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied) << shot.name;
  }
  EXPECT_EQ(names, (std::set<std::string>{"logon", "old_logon", "new_key", "folder_browse", "mouse_capture",
                                          "work_box"}));
  for (const TShot& shot : shots) {
    if (shot.name == "mouse_capture") {
      EXPECT_EQ(shot.size, QSize(435, 300));
    }
  }
}

}  // namespace
}  // namespace tesser

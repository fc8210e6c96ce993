/*
 * Tests the pictures taken of the dialogs and the search for captions that do not fit their
 * control. The first test renders the dialogs into a temporary folder and reads the files back;
 * the second builds a small window with known widths.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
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
  // The test only names the folder, so RenderShots has to create it.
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
    // Every third pixel is enough, and the loops stop at the first one that differs from the
    // corner.
    for (int y = 0; y < image.height() && !varied; y += 3)
      for (int x = 0; x < image.width() && !varied; x += 3) varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied) << shot.name;
  }
  // Comparing whole sets makes a missing dialog fail as well as an unexpected one.
  EXPECT_EQ(names, (std::set<std::string>{"logon", "old_logon", "new_key", "folder_browse", "mouse_capture",
                                          "work_box"}));
  for (const TShot& shot : shots) {
    if (shot.name == "mouse_capture") {
      EXPECT_EQ(shot.size, QSize(435, 300));
    }
  }
}

TEST(Shots, CaptionsTooWideForTheirControlAreFound) {
  QWidget window;
  window.resize(400, 200);
  auto* fits = new QLabel(QStringLiteral("Short"), &window);
  fits->setObjectName(QStringLiteral("fits"));
  fits->setGeometry(0, 0, 200, 20);
  auto* squeezed = new QLabel(QStringLiteral("A caption far too long for forty pixels"), &window);
  squeezed->setObjectName(QStringLiteral("squeezed"));
  squeezed->setGeometry(0, 30, 40, 20);
  // The window itself is never shown, so what keeps this label out of the list is the explicit
  // hide(), not its visibility.
  auto* hidden = new QLabel(QStringLiteral("A caption far too long, but never shown"), &window);
  hidden->setGeometry(0, 60, 40, 20);
  hidden->hide();
  auto* button = new QCheckBox(QStringLiteral("&Check this long option"), &window);
  button->setObjectName(QStringLiteral("check"));
  button->setGeometry(0, 90, 30, 20);
  EXPECT_EQ(CutCaptions(window),
            (std::vector<std::string>{"squeezed: A caption far too long for forty pixels",
                                      "check: &Check this long option"}));
  // With both captions widened the list is empty, although the hidden label is still too narrow.
  button->setGeometry(0, 90, 390, 30);
  squeezed->setGeometry(0, 30, 390, 20);
  EXPECT_TRUE(CutCaptions(window).empty());
}

}  // namespace
}  // namespace tesser

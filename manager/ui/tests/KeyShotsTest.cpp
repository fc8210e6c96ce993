#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "engine/ui/testing/QtTestApplication.h"
#include "manager/ui/KeyShots.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

TEST(KeyShotsTest, TheKeyPagesAndTheirDialogsAreRenderedWholeOnAnInstallationOfTheirOwn) {
  testing::TempDir folder;
  const std::string registry_before = std::getenv("TESSERMAIL_REGISTRY");
  const std::vector<TShot> shots = RenderKeyShots(folder / "shots");
  std::vector<std::string> names;
  for (const TShot& shot : shots) {
    SCOPED_TRACE(shot.name);
    names.push_back(shot.name);
    std::string cut;
    for (const std::string& caption : shot.cut) cut += caption + "\n";
    EXPECT_EQ(cut, "");
    const QImage image(QString::fromStdString(shot.file));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), shot.size);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"manager_keys_page", "manager_recipients_page",
                                             "manager_routing_control", "manager_sync_page", "alias_editor",
                                             "cert_request", "create_keys"}));
  EXPECT_EQ(std::getenv("TESSERMAIL_REGISTRY"), registry_before);
}

}  // namespace
}  // namespace tesser

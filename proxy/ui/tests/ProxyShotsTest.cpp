// The proxy's windows as ./tm shots renders them: every picture written at its window's size, and no
// caption cut short.
#include <gtest/gtest.h>

#include <QImage>
#include <set>

#include "engine/ui/testing/QtTestApplication.h"
#include "platform/testing/TempDir.h"
#include "proxy/ui/ProxyShots.h"

namespace tesser::testing {
namespace {

TEST(ProxyShots, EveryWindowIsRenderedWithItsCaptionsWhole) {
  TempDir folder;
  const std::vector<TShot> shots = RenderProxyShots(folder / "shots");
  std::set<std::string> names;
  for (const TShot& shot : shots) {
    names.insert(shot.name);
    const QImage image(QString::fromStdString(shot.file));
    ASSERT_FALSE(image.isNull()) << shot.name;
    EXPECT_EQ(image.size(), shot.size) << shot.name;
    EXPECT_TRUE(shot.cut.empty()) << shot.name << ": " << shot.cut.front();
  }
  EXPECT_EQ(names, (std::set<std::string>{"tray_menu", "user_settings", "crypto_form", "coms_form"}));
  for (const TShot& shot : shots) {
    if (shot.name == "crypto_form") {
      EXPECT_EQ(shot.size, QSize(280, 80));
    } else if (shot.name == "coms_form") {
      EXPECT_EQ(shot.size, QSize(280, 58));
    }
  }
}

}  // namespace
}  // namespace tesser::testing

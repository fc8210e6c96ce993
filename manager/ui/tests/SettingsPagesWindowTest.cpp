/*
 * Opens the whole manager window as users of different levels and follows its toolbar buttons and
 * menu items to the settings pages. The level is written to the user's record before the window
 * logs on, and the tests then compare the object name of the current page. A refused page leaves
 * LoadPage in front. A window has to be released before the next one is opened in the same test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

#include "engine/tests/MgrTestBed.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "manager/ui/KeyManager.h"
#include "manager/ui/PolicyPage.h"
#include "manager/ui/ToolsPage.h"
#include "manager/ui/TrustPage.h"

namespace tesser {
namespace {

using C = TMgrCommand;

// The settings pages in the manager window, for a user at a level in the full view.
class SettingsPagesWindowTest : public testing::MgrTestBed {
 protected:
  void SetUp() override {
    MgrTestBed::SetUp();
    Settings().WriteString("WORKSTATION", "MSGFOLDER", Folder() + "msgs/");
    AddUser("Administrator", "secret");
    auto mgr = MakeMgr();
    // The level is raised on this manager alone, to store the policy that the policy page should
    // list later.
    mgr->UserLevel = 0xFF;
    mgr->SavePolicy(TPolicy{}, "Sales");
  }

  // Makes a user named after the level in decimal, U63 for 0x3F, and logs on as that user. The
  // window is returned even when the logon has ended it, so callers must check Ended before using
  // its pages.
  std::unique_ptr<TKeyManager> OpenAs(std::int32_t level) {
    const std::string name = "U" + std::to_string(level);
    AddUserWithKeyFolders(name, "pw-" + name, folder.Path() / name);
    auto mgr = MakeMgr();
    TUserRec user = mgr->ReadUser(name);
    user.Level = level;
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_TRUE(mgr->WriteUser(user));
    // The logon answer has to be ready first, as the window logs on while it is being constructed.
    ui.Answer(name, "pw-" + name);
    TEngineServices services;
    services.Ui = &ui;
    auto window = std::make_unique<TKeyManager>(QStringList{}, std::move(services));
    if (!window->Ended()) window->ApplyView(false);
    return window;
  }

  static QString Current(const TKeyManager& window) { return window.Pages->currentWidget()->objectName(); }
};

TEST_F(SettingsPagesWindowTest, ThePolicyPageOpensOnlyWithBit40) {
  // 0x3F has all bits up to 0x20, so the button works but the page stays closed. 0x60 below is
  // 0x40 plus 0x20 and satisfies both.
  auto window = OpenAs(0x3F);  // "Policies" acts by bit 0x20, the page needs 0x40
  ASSERT_FALSE(window->Ended());
  QToolButton* policies = window->Button(C::ViewPoliciesButton);
  ASSERT_TRUE(policies->isEnabled());
  policies->click();
  EXPECT_EQ(Current(*window), "LoadPage");
  // The box is empty although the policy "Sales" exists, so the refusal also keeps the names from
  // being loaded.
  EXPECT_EQ(window->PolicyPage->PolicyBox->count(), 0);

  window.reset();  // one logged-on window at a time
  window = OpenAs(0x60);
  ASSERT_FALSE(window->Ended());
  window->Button(C::ViewPoliciesButton)->click();
  EXPECT_EQ(Current(*window), "PolicyPage");
  ASSERT_EQ(window->PolicyPage->PolicyBox->count(), 1);
  EXPECT_EQ(window->PolicyPage->PolicyBox->item(0)->text(), "Sales");
}

TEST_F(SettingsPagesWindowTest, TheTrustButtonShowsThePrivateFileOnlyWithBit04) {
  // Both levels contain 0x20. This one adds 0x08 and the later 0x24 adds 0x04, so the result turns
  // on bit 0x04.
  auto window = OpenAs(0x28);
  ASSERT_FALSE(window->Ended());
  window->Button(C::TrustButton)->click();
  EXPECT_EQ(Current(*window), "LoadPage");
  window.reset();
  window = OpenAs(0x24);
  ASSERT_FALSE(window->Ended());
  window->Button(C::TrustButton)->click();
  EXPECT_EQ(Current(*window), "TrustPage");
  EXPECT_EQ(window->TrustPage->Shown(), TTrustPage::kPrivateTrust);
}

TEST_F(SettingsPagesWindowTest, TheToolsMenuItemsShowTheToolsPage) {
  auto window = OpenAs(0x40);
  ASSERT_FALSE(window->Ended());
  for (QAction* item : window->Menu(C::ToolsMenu)->actions()) {
    if (item->text() != "&Communication Logs" && item->text() != "&Optimisation") continue;
    // Going back to LoadPage first means the second item cannot pass merely because the first one
    // already opened the page.
    window->Pages->setCurrentWidget(window->PageByName.at("LoadPage"));
    item->trigger();
    EXPECT_EQ(Current(*window), "ToolsPage") << item->text().toStdString();
  }
  window->Button(C::ProxyButton)->click();
  EXPECT_EQ(Current(*window), "LocalPage");
  window->Button(C::EmailsoftButton)->click();
  EXPECT_EQ(Current(*window), "EmailSoftware");
}

TEST_F(SettingsPagesWindowTest, EverySettingsPageFitsTheDefaultWindowWithoutASidewaysScroll) {
  auto window = OpenAs(0xFF);
  ASSERT_FALSE(window->Ended());
  // Without this the scroll bar would count as not visible whatever its range, and the test would
  // prove nothing.
  window->show();
  // A larger window could hide a page that is too wide, so the size is settled before any page is
  // measured.
  ASSERT_EQ(window->size(), QSize(640, 480));
  const std::pair<TMgrCommand, const char*> pages[] = {
      {C::ViewPoliciesButton, "PolicyPage"}, {C::TrustButton, "TrustPage"}, {C::ProxyButton, "LocalPage"},
      {C::EmailsoftButton, "EmailSoftware"}, {C::ToolsButton, "ToolsPage"}, {C::SystFilesButton, "SystPage"}};
  for (const auto& [button, name] : pages) {
    SCOPED_TRACE(name);
    window->Button(button)->click();
    ASSERT_EQ(Current(*window), name);
    auto* scroll = window->Pages->currentWidget()->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Pending layout events are handled first, since the scroll bar appears only once the page has
    // its final width.
    QApplication::processEvents();
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible())
        << "the page needs " << scroll->widget()->minimumSizeHint().width() << " of "
        << scroll->viewport()->width() << " pixels";
  }
}

}  // namespace
}  // namespace tesser

/*
 * Drives the whole manager window through its own buttons, menus and actions, to check that they
 * reach the key pages. A user and a message folder are set up first, then Open() builds the
 * window, and keys are stored straight into its engine. The test then walks from personal keys to
 * shared keys, recipients and synchronisation. It ends by logging off, after which the lists must
 * be empty.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "engine/tests/MgrTestBed.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "manager/tests/KeyStoreBed.h"
#include "manager/ui/KeyManager.h"
#include "manager/ui/KeyPages.h"
#include "manager/ui/KeysPage.h"
#include "manager/ui/RecipPage.h"
#include "manager/ui/RemoteFileSync.h"

namespace tesser {
namespace {

using C = TMgrCommand;
using testing::StrongKey;

class KeyPagesWindowTest : public testing::MgrTestBed {
 protected:
  void SetUp() override {
    MgrTestBed::SetUp();
    Settings().WriteString("WORKSTATION", "MSGFOLDER", Folder() + "msgs/");
    AddUserWithKeyFolders("Administrator", "", folder.Path() / "Administrator");
  }

  std::unique_ptr<TKeyManager> Open() {
    TEngineServices services;
    services.Ui = &ui;
    return std::make_unique<TKeyManager>(QStringList{}, std::move(services));
  }

  // Looks one level deep, in the items of the menu bar's own menus. The caption must match with
  // its ampersand, as in "Show &Shared keys", and an unknown caption gives nullptr.
  static QAction* MenuItem(TKeyManager& window, const QString& caption) {
    for (QAction* menu : window.menuBar()->actions())
      if (menu->menu())
        for (QAction* item : menu->menu()->actions())
          if (item->text() == caption) return item;
    return nullptr;
  }
};

TEST_F(KeyPagesWindowTest, TheWindowsButtonsAndMenusShowTheKeyPagesAndLoggingOffEmptiesThem) {
  auto window = Open();
  ASSERT_FALSE(window->Ended());
  ASSERT_NE(window->KeyPages, nullptr);
  TTesserMGR& engine = *window->Engine();
  const TKeyRecord record = NewRecord(StrongKey().id, "QOR", "Admin", "admin@example.test", 0);
  testing::StoreSealedKey(engine, true, record, StrongKey().private_stream, StrongKey().public_stream);
  // The same pair goes into both tables, since the first flag picks the own table and the second
  // the recipients' table.
  testing::StoreSealedKey(engine, false, record, StrongKey().private_stream, StrongKey().public_stream);
  TKeyPages& pages = *window->KeyPages;
  window->show();

  window->Button(C::UserKeysButton)->click();
  EXPECT_EQ(window->Pages->currentWidget(), window->PageByName.at("KeysPage"));
  EXPECT_EQ(pages.Keys->PrivateKeysBanner->text(), "Personal Private Keys");
  // One key makes three nodes: its group, its owner and the key itself.
  EXPECT_EQ(pages.Keys->Tree().Texts().size(), 3u);
  MenuItem(*window, "Show &Shared keys")->trigger();
  EXPECT_EQ(pages.Keys->PrivateKeysBanner->text(), "Shared Private Keys");
  // The stored own key is personal, so the shared list is empty.
  EXPECT_TRUE(pages.Keys->Tree().Texts().empty());

  window->Button(C::PeopleButton)->click();
  EXPECT_EQ(window->Pages->currentWidget(), window->PageByName.at("RecipPage"));
  EXPECT_EQ(pages.Recipients->ListBanner->text(), "Personal Recipients");
  EXPECT_TRUE(window->Action(C::AddRoutingControlItem)->isEnabled());
  window->Action(C::AddRoutingControlItem)->trigger();
  EXPECT_EQ(pages.Recipients->Inner->currentWidget(), pages.Recipients->CTLKey);

  window->Action(C::SynchronizeItem)->trigger();
  EXPECT_EQ(window->Pages->currentWidget(), window->PageByName.at("RemoteFileSync"));

  window->Logoff1Click();
  EXPECT_TRUE(pages.Keys->Tree().Texts().empty());
  EXPECT_EQ(pages.Keys->EntityList->topLevelItemCount(), 0);
  EXPECT_TRUE(pages.Recipients->Tree().Texts().empty());
  // Logging off also takes the recipients page back from the routing control panel opened above to
  // its blank panel.
  EXPECT_EQ(pages.Recipients->Inner->currentWidget(), pages.Recipients->KeyBlank);
}

}  // namespace
}  // namespace tesser

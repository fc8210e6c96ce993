/*
 * Checks the dialog that asks which drives to search, and the search list that results from it.
 * The fixture describes four drives in a drives.ini; a modal driver then works the dialog from
 * inside the blocking ChooseSearchDrives call, and SearchDrives() tells the outcome afterwards.
 * The driver's handler therefore has to be set before that call.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "engine/ui/testing/QtTestApplication.h"
#include "manager/DriveList.h"
#include "manager/ui/CheckLB.h"
#include "manager/ui/DrvForm.h"
#include "platform/testing/FixtureRoot.h"

namespace tesser {
namespace {

using Strings = std::vector<std::string>;

class DrvFormTest : public ::testing::Test {
 protected:
  // C and D have no type, E is a CD-ROM and F a network drive. The dialog is expected to list C, D
  // and F, leaving out E.
  void SetUp() override {
    for (const char letter : {'C', 'D', 'F'}) std::filesystem::create_directories(root_.Drive(letter));
    std::ofstream(root_.RegistryFolder() / "drives.ini")
        << "[C]\nPath=../drives/C\nLabel=System\n[D]\nPath=../drives/D\nLabel=Data\n"
           "[E]\nType=cdrom\n[F]\nPath=../drives/F\nType=remote\nRemote=\\\\server\\mail\n";
  }

  testing::TFixtureRoot root_;
};

TEST_F(DrvFormTest, TheTickedDrivesBecomeTheSearchList) {
  testing::TModalDriver driver;
  QString caption;
  QStringList texts;
  std::vector<bool> ticks;
  // The form is read here, while it is open, and copied into locals for the checks after the call.
  driver.OnDialog = [&](QWidget& dialog) {
    auto& form = dynamic_cast<TDrvForm&>(dialog);
    caption = form.windowTitle();
    for (int i = 0; i < form.DrvList->count(); ++i) {
      texts << form.DrvList->item(i)->text();
      ticks.push_back(form.DrvList->Checked(i));
    }
    // Rows are C, D, F. Unticking row 0 and ticking row 2 turns the initial C and D into D and F.
    form.DrvList->SetChecked(0, false);
    form.DrvList->SetChecked(2, true);
    EXPECT_EQ(form.OKBtn->text(), "OK");
    form.OKBtn->click();
  };
  EXPECT_TRUE(ChooseSearchDrives(DriveTable::Load()));
  EXPECT_EQ(caption, "Select Drives to Search");
  EXPECT_EQ(texts, (QStringList{"C:\\ - [SYSTEM]", "D:\\ - [DATA]", "F:\\ ~ \\\\SERVER\\MAIL"}));
  // The network drive is offered but starts unticked.
  EXPECT_EQ(ticks, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(SearchDrives(), (Strings{"D:\\", "F:\\"}));
}

TEST_F(DrvFormTest, ClosingOtherThanWithOkCancels) {
  testing::TModalDriver driver;
  driver.OnDialog = [](QWidget& dialog) { dynamic_cast<TDrvForm&>(dialog).reject(); };
  EXPECT_FALSE(ChooseSearchDrives(DriveTable::Load()));
  // After a cancel the list holds each drive the dialog offered, F included, although its box was
  // not ticked.
  EXPECT_EQ(SearchDrives(), (Strings{"C:\\", "D:\\", "F:\\"}));  // as listed
}

TEST(DrvFormOneDriveTest, OneDriveShowsNoDialog) {
  testing::TFixtureRoot root;  // C: is the home folder
  testing::TModalDriver driver;
  EXPECT_TRUE(ChooseSearchDrives(DriveTable::Load()));
  EXPECT_EQ(driver.Dialogs(), 0);
  EXPECT_EQ(SearchDrives(), (Strings{"C:\\"}));
}

}  // namespace
}  // namespace tesser

/*
 * Drives the tools page on a WS.INI in a temporary folder and reads the file back after the
 * clicks. ToolsButtonClick() loads the controls from the file, and each later click on a box
 * writes its key without a save step. The log viewer and the connection test open modal dialogs,
 * which a driver callback answers while the click is still in progress; the viewer's command goes
 * to a recording runner, so no program is started.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <fstream>

#include "engine/tests/FakeEngineUi.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "manager/ui/TestCons.h"
#include "manager/ui/ToolsPage.h"
#include "platform/IniFile.h"
#include "platform/testing/RecordingCommandRunner.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using Strings = std::vector<std::string>;

class ToolsPageTest : public ::testing::Test {
 protected:
  // A new IniFile for each call, so every check reads what the file holds at that moment.
  IniFile Ini() const { return IniFile(dir_ / "WS.INI"); }

  // The order matters: page_ is built from dir_ and ui_, so it comes last and is destroyed first.
  testing::TempDir dir_;
  testing::FakeEngineUi ui_;
  TToolsPage page_{dir_ / "WS.INI", ui_};
};

TEST_F(ToolsPageTest, TheBoxesShowTheKeysAndMapiProtocolFollowsUseMapi) {
  // The stream is a temporary, closed at the end of this statement, so the file is complete when
  // the page loads it.
  std::ofstream(dir_ / "WS.INI")
      << "[WORKSTATION]\nCOMMTYPE=2\nDEBUG=1\n[POSTGLASSER]\nUseMAPI=0\nEncryptMAPI=1\n"
         "[TWGR]\nStandardView=0\n";
  page_.ToolsButtonClick();
  EXPECT_EQ(page_.CommsType->checkedId(), 2);
  EXPECT_EQ(page_.CommsType->button(1)->text(), "Dial Up Proxy Server (e.g. Wingate)");
  EXPECT_TRUE(page_.DebugComms->isChecked());
  EXPECT_FALSE(page_.UseMapi->isChecked());
  // UseMAPI=0 with EncryptMAPI=1 gives a box that is checked yet disabled: the stored key is still
  // shown while it cannot be changed.
  EXPECT_TRUE(page_.MAPIProtocol->isChecked());
  EXPECT_FALSE(page_.MAPIProtocol->isEnabled());
  EXPECT_FALSE(page_.StandardView->isChecked());

  page_.UseMapi->click();
  EXPECT_TRUE(page_.MAPIProtocol->isEnabled());
  EXPECT_EQ(Ini().ReadString("POSTGLASSER", "UseMAPI", ""), "1");
  page_.UseMapi->click();
  EXPECT_FALSE(page_.MAPIProtocol->isEnabled());
  EXPECT_EQ(Ini().ReadString("POSTGLASSER", "UseMAPI", ""), "0");
}

TEST_F(ToolsPageTest, EachBoxWritesItsKeyAtOnce) {
  page_.ToolsButtonClick();  // a missing file: this page's defaults
  EXPECT_EQ(page_.CommsType->checkedId(), 0);
  EXPECT_TRUE(page_.StandardView->isChecked());

  page_.CommsType->button(4)->click();
  EXPECT_EQ(Ini().ReadString("WORKSTATION", "COMMTYPE", ""), "4");
  page_.DebugComms->click();
  EXPECT_EQ(Ini().ReadString("WORKSTATION", "DEBUG", ""), "1");
  // The box starts checked when the file is missing, so one click clears it and writes 0, where
  // the same click on DebugComms writes 1.
  page_.StandardView->click();
  EXPECT_EQ(Ini().ReadString("TWGR", "StandardView", ""), "0");
  // UseMapi goes on first, because MAPIProtocol is disabled without it and Qt ignores click() on a
  // disabled button.
  page_.UseMapi->click();
  page_.MAPIProtocol->click();
  EXPECT_EQ(Ini().ReadString("POSTGLASSER", "EncryptMAPI", ""), "1");
  page_.MAPIProtocol->click();
  EXPECT_EQ(Ini().ReadString("POSTGLASSER", "EncryptMAPI", ""), "0");
}

TEST_F(ToolsPageTest, ViewLogsOpensTheChosenLogInTheSettingsFolder) {
  const std::string log = dir_ / "L20261213.txt";
  std::ofstream(log) << "log";
  testing::RecordingCommandRunner runner;
  // The default runner is a plain pointer to a local object, so it is set back to nullptr right
  // after the click, before a failing ASSERT could leave the test.
  SetDefaultCommandRunner(&runner);
  testing::TModalDriver driver;
  QStringList filters;
  QString folder;
  driver.OnDialog = [&](QWidget& dialog) {
    // A cast to a reference throws when another kind of dialog opens, so a wrong dialog cannot
    // pass unnoticed.
    auto& open = dynamic_cast<QFileDialog&>(dialog);
    filters = open.nameFilters();
    folder = open.directory().absolutePath();
    open.selectFile(QString::fromStdString(log));
    static_cast<QDialog&>(open).accept();  // QFileDialog keeps its own accept protected
  };
  page_.Viewlogs->click();
  SetDefaultCommandRunner(nullptr);
  EXPECT_EQ(filters, QStringList{"Log Files (*.log L*.txt)"});
  EXPECT_EQ(folder.toStdString(), dir_.Path().string());
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0], (Strings{"xdg-open", log}));

  // Cancelled: nothing opens.
  SetDefaultCommandRunner(&runner);
  driver.OnDialog = [](QWidget& dialog) { dynamic_cast<QFileDialog&>(dialog).reject(); };
  page_.Viewlogs->click();
  SetDefaultCommandRunner(nullptr);
  // Still the one call from the first part, so the cancelled dialog added none.
  EXPECT_EQ(runner.calls.size(), 1u);
}

TEST_F(ToolsPageTest, TestConnectionsOpensTheConnectionTest) {
  bool described = false;
  // The label is looked up by its text among the page's children.
  for (const QLabel* label : page_.findChildren<QLabel*>())
    described |= label->text() == "Test your TesserMail communicatoin settings. ";
  EXPECT_TRUE(described);
  testing::TModalDriver driver;
  QString title;
  driver.OnDialog = [&](QWidget& dialog) {
    auto& test = dynamic_cast<TTestInstall&>(dialog);
    title = test.windowTitle();
    test.reject();
  };
  page_.TestConnections->click();
  EXPECT_EQ(title, "Test TesserMail Install");
  EXPECT_TRUE(ui_.messages.empty());
}

}  // namespace
}  // namespace tesser

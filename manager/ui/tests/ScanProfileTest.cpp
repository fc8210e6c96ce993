/*
 * Tests the scan profile editor by triggering its menu actions and comparing its grid, boxes and
 * title with profile files written and read by WriteScanProfile and ReadScanProfile. Scripted
 * paths stand in for the file dialogs in the editor tests, and the last test runs the real Qt
 * dialogs. The path that the editor remembers decides how a save goes: with a path it writes
 * there, without one it asks for a path first. Scripted paths must therefore be set before the
 * action is triggered.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <deque>
#include <filesystem>

#include "engine/ui/testing/QtTestApplication.h"
#include "manager/ContentScanner.h"
#include "manager/ScanProfileFile.h"
#include "manager/ui/ScanProfile.h"
#include "platform/testing/FileBytes.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using testing::FileBytes;

// Answers the file dialogs from a list; an empty list cancels.
class TScriptedDialogs : public IScanProfileDialogs {
 public:
  std::optional<std::string> OpenPath() override { return Next(opens); }
  std::optional<std::string> SavePath() override { return Next(saves); }

  std::deque<std::string> opens, saves;

 private:
  // The answer is removed as it is given, so a path serves one dialog and a further dialog counts
  // as cancelled.
  static std::optional<std::string> Next(std::deque<std::string>& answers) {
    if (answers.empty()) return std::nullopt;
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// Phrases and weights belong together by index. The weight "heavy" is no number on purpose: the
// editor has to show and save such text unchanged.
TScanProfileData Sample() {
  TScanProfileData profile;
  profile.text_phrases = {"top secret", "Project X", "budget"};
  profile.text_phrase_weights = {"60", "40", "heavy"};
  profile.banned_files = {".EXE", "application/x-msdownload"};
  profile.filter_files = {"FILE SIGNATURE.TXT", ".VCF"};
  profile.virus_enabled = true;
  profile.virus_action = 1;
  // The flags stand in the order sender, destination, subject, date, body, attachments, and are
  // mixed so that swapped boxes are noticed.
  profile.logging = {true, true, false, false, true, true};
  return profile;
}

class ScanProfileTest : public ::testing::Test {
 protected:
  // The grid has no item for a cell that was never filled, and such a cell reads as empty text
  // here.
  std::string Cell(int row, int column) const {
    const QTableWidgetItem* item = editor_.TextControl->item(row, column);
    return item ? item->text().toStdString() : "";
  }
  // The grid takes ownership of the new item and deletes the one it replaces.
  void SetCell(int row, int column, const std::string& text) {
    editor_.TextControl->setItem(row, column, new QTableWidgetItem(QString::fromStdString(text)));
  }

  testing::TempDir dir_;
  TScriptedDialogs dialogs_;
  // Declared after dialogs_, whose address it is given, so the editor is built later and destroyed
  // first.
  TScanProfile editor_{&dialogs_};
};

TEST_F(ScanProfileTest, ANewEditorShowsItsDesign) {
  EXPECT_EQ(editor_.windowTitle(), "Untitled");
  EXPECT_EQ(editor_.TextControl->rowCount(), 100);
  EXPECT_EQ(editor_.TextControl->horizontalHeaderItem(0)->text(), "Word / Phrase");
  EXPECT_EQ(editor_.TextControl->horizontalHeaderItem(1)->text(), "Weight");
  EXPECT_EQ(editor_.BannedFiles->toPlainText(), ".EXE\n.QO1");
  EXPECT_EQ(editor_.FilterFiles->toPlainText(), "FILE SIGNATURE.TXT");
  EXPECT_EQ(editor_.EVirus->text(), "Enable Virus Scanning");
  EXPECT_EQ(editor_.VDetect->title(), "On Virus Detected");
  QStringList detect;
  // The position in this list matters as well as the text, since the checked id is compared with
  // the stored virus action.
  for (const QAbstractButton* button : editor_.VDetectButtons->buttons()) detect << button->text();
  EXPECT_EQ(detect, (QStringList{"Delete Message", "Delete Attachment", "Quarantine Message"}));
  EXPECT_EQ(editor_.VDetectButtons->checkedId(), 0);
  QStringList logging;
  for (const QCheckBox* box :
       {editor_.LSender, editor_.LDest, editor_.LSubject, editor_.LDate, editor_.LBody, editor_.LAttach})
    logging << box->text();
  EXPECT_EQ(logging, (QStringList{"Log Sender", "Log Destination", "Log Subject", "Log Date", "Log Body Text",
                                  "Log Attachment"}));
  const QList<QAction*> menus = editor_.menuBar()->actions();
  ASSERT_EQ(menus.size(), 1);
  EXPECT_EQ(menus[0]->text(), "&Scanner Profiles");
  QStringList items;
  // Text and shortcut are joined by a bar, so an action without a shortcut, such as Save As, ends
  // with the bar.
  for (const QAction* action : {editor_.Open1, editor_.Save2, editor_.SaveAs1, editor_.Exit1})
    items << action->text() + "|" + action->shortcut().toString();
  EXPECT_EQ(items, (QStringList{"&Open|Ctrl+O", "&Save|Ctrl+S", "Save &As..|", "E&xit|Ctrl+X"}));

  editor_.show();
  ASSERT_TRUE(editor_.isVisible());
  EXPECT_FALSE(editor_.isModal());
  editor_.Exit1->trigger();
  EXPECT_FALSE(editor_.isVisible());
}

TEST_F(ScanProfileTest, OpenedProfileIsShownAndSavedWithEveryEntryKept) {
  const std::string path = dir_ / "office.csp";
  WriteScanProfile(path, Sample());
  dialogs_.opens = {path};
  editor_.Open1->trigger();
  EXPECT_EQ(editor_.windowTitle(), "office.csp");
  EXPECT_EQ(editor_.ProfilePath(), path);
  // Row 3 is the first one after the three sample phrases and has to be empty.
  EXPECT_EQ((Strings{Cell(0, 0), Cell(0, 1), Cell(2, 0), Cell(2, 1), Cell(3, 0)}),
            (Strings{"top secret", "60", "budget", "heavy", ""}));
  EXPECT_EQ(editor_.BannedFiles->toPlainText(), ".EXE\napplication/x-msdownload");
  EXPECT_EQ(editor_.FilterFiles->toPlainText(), "FILE SIGNATURE.TXT\n.VCF");
  EXPECT_TRUE(editor_.EVirus->isChecked());
  EXPECT_EQ(editor_.VDetectButtons->checkedId(), 1);
  EXPECT_EQ((std::vector<bool>{editor_.LSender->isChecked(), editor_.LDest->isChecked(),
                               editor_.LSubject->isChecked(), editor_.LDate->isChecked(),
                               editor_.LBody->isChecked(), editor_.LAttach->isChecked()}),
            (std::vector<bool>{true, true, false, false, true, true}));

  // With the file gone, Save must write the whole profile from what the editor holds. It also must
  // not ask for a path, because the empty answer list would cancel the save.
  fs::remove(path);
  editor_.Save2->trigger();
  EXPECT_EQ(ReadScanProfile(path), Sample());

  // A phrase taken out of the grid stays in the file; a changed weight and a new phrase are written.
  SetCell(0, 0, "");
  SetCell(2, 1, "70");
  // Rows 3 and 4 stay empty, yet the new phrase is saved right after "budget" as the fourth entry:
  // blank rows leave no gap in the file.
  SetCell(5, 0, "new words");
  SetCell(5, 1, "30");
  editor_.LSender->setChecked(false);
  editor_.Save2->trigger();
  const TScanProfileData saved = ReadScanProfile(path);
  EXPECT_EQ(saved.text_phrases, (Strings{"top secret", "Project X", "budget", "new words"}));
  // The weight 60 stays with "top secret", whose phrase cell was emptied, so the two lists keep
  // the same length.
  EXPECT_EQ(saved.text_phrase_weights, (Strings{"60", "40", "70", "30"}));
  EXPECT_FALSE(saved.logging.from);
  EXPECT_TRUE(dialogs_.saves.empty());
}

TEST_F(ScanProfileTest, APhraseTheFileCannotHoldIsRefusedWithTheFileUnchanged) {
  const std::string path = dir_ / "office.csp";
  WriteScanProfile(path, Sample());
  const std::string before = FileBytes(path);
  dialogs_.opens = {path};
  editor_.Open1->trigger();
  // This change is valid by itself. It is made so that a save which wrote some entries before
  // finding the bad phrase would alter the file.
  SetCell(0, 1, "99");
  // An equals sign ends the key name in an INI line, so this phrase could not be read back as one
  // name.
  SetCell(3, 0, "a=b");
  // The refusal comes as a modal message, so the driver has to exist before Save is triggered.
  testing::TModalDriver driver;
  editor_.Save2->trigger();
  ASSERT_EQ(driver.Messages().size(), 1u);
  EXPECT_TRUE(driver.Messages()[0].text.contains("key name")) << driver.Messages()[0].text.toStdString();
  EXPECT_EQ(FileBytes(path), before);
}

TEST_F(ScanProfileTest, ATemplateIsSavedUnderANewName) {
  // The extension marks a template whatever its letter case.
  for (const char* name : {"base.cst", "BASE.CST", "Base.Cst"}) {
    SCOPED_TRACE(name);
    const std::string template_path = dir_ / name;
    WriteScanProfile(template_path, Sample());
    const std::string before = FileBytes(template_path);
    const std::string saved_path = dir_ / "mine.csp";
    dialogs_.opens = {template_path};
    dialogs_.saves = {saved_path};
    editor_.Open1->trigger();
    EXPECT_EQ(editor_.windowTitle().toStdString(), name);
    // The title names the template but no path is remembered. That makes the next Save ask for one
    // instead of writing over the template.
    EXPECT_EQ(editor_.ProfilePath(), "");
    editor_.Save2->trigger();
    EXPECT_EQ(editor_.windowTitle(), "mine.csp");
    EXPECT_EQ(editor_.ProfilePath(), saved_path);
    EXPECT_EQ(ReadScanProfile(saved_path), Sample());
    EXPECT_EQ(FileBytes(template_path), before);
    // Where the file system ignores letter case, the three names are one file; removing it lets
    // the next round create it in its own spelling.
    fs::remove(template_path);
  }
}

TEST_F(ScanProfileTest, CancelledDialogsChangeNothing) {
  // Both answer lists are empty, so each action is cancelled. Save is among them because an
  // untitled profile has no path to write to.
  editor_.Open1->trigger();
  editor_.Save2->trigger();
  editor_.SaveAs1->trigger();
  EXPECT_EQ(editor_.windowTitle(), "Untitled");
  EXPECT_EQ(editor_.ProfilePath(), "");
  EXPECT_TRUE(fs::is_empty(dir_.Path()));
}

TEST(ScanProfileDialogsTest, TheFileDialogsOfferProfilesAndTemplates) {
  testing::TempDir dir;
  const std::string existing = dir / "office.csp";
  WriteScanProfile(existing, Sample());
  QWidget parent;
  TQtScanProfileDialogs dialogs(&parent);
  testing::TModalDriver driver;
  QStringList filters;
  bool details_hidden = false;
  QString suffix;
  // The callback runs for both dialogs and overwrites the captured values, so the values from the
  // open dialog are compared before SavePath is called.
  driver.OnDialog = [&](QWidget& widget) {
    auto& dialog = dynamic_cast<QFileDialog&>(widget);
    filters = dialog.nameFilters();
    details_hidden = dialog.testOption(QFileDialog::HideNameFilterDetails);
    suffix = dialog.defaultSuffix();
    // An open dialog needs a file that exists. For saving, the name is given without an extension,
    // and the default suffix has to turn "new" into "new.csp".
    dialog.selectFile(
        QString::fromStdString(dialog.acceptMode() == QFileDialog::AcceptOpen ? existing : dir / "new"));
    // accept is protected in QFileDialog but public in QDialog; being virtual, the call through
    // the base still reaches the override.
    static_cast<QDialog&>(dialog).accept();  // QFileDialog's own, which checks the name
  };
  EXPECT_EQ(dialogs.OpenPath(), existing);
  EXPECT_EQ(filters, (QStringList{"Content Scanner Profiles (*.csp)", "Content Scanner Templates (*.cst)"}));
  EXPECT_TRUE(details_hidden);
  EXPECT_EQ(dialogs.SavePath(), dir / "new.csp");
  EXPECT_EQ(suffix, "csp");
  EXPECT_EQ(driver.Dialogs(), 2);
}

}  // namespace
}  // namespace tesser

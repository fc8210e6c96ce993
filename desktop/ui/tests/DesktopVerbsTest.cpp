// The verbs "ENC", "RET" and "SHD", the buttons and the pop-up items open the encrypt, extract and shred
// dialogs on the main window of an installation of the unattended set-up.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "desktop/testing/ScriptedMessages.h"
#include "desktop/ui/EncryptForm.h"
#include "desktop/ui/ExtractForm.h"
#include "desktop/ui/MSTreeView.h"
#include "desktop/ui/ShredForm.h"
#include "desktop/ui/TesserForm.h"
#include "desktop/ui/tests/DesktopInstallBed.h"
#include "engine/tests/FakeEngineUi.h"
#include "engine/ui/testing/QtTestApplication.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::TModalDriver;

// What a dialog showed when it came up.
struct TSeenDialog {
  // Stays empty when the widget is none of the three forms, so a check of the type fails on an
  // unexpected dialog.
  std::string type;
  bool command_line = false;
  std::vector<std::string> paths;
  std::string default_name;
  // Whether the main window, not the dialog, was showing at the moment the dialog came up.
  bool window_visible = false;
};

// The window is local to each test while the services it points to are members here, so the window
// goes first and its pointers stay valid. Tests call Open, then Watch, and only then do what
// brings up a dialog.
class DesktopVerbsTest : public testing::DesktopInstallBed {
 protected:
  // The password box answers "pw" whatever its caption and prompt, so a test that encrypts by
  // password must type "pw" for the confirmation to match. The messages and engine UI are passed
  // as raw pointers and stay owned by the fixture.
  std::unique_ptr<TTesserForm> Open() {
    TTesserFormServices services;
    services.Messages = &messages;
    services.Engine.Ui = &ui;
    services.AskPassword = [](const std::string&, const std::string&) { return std::string("pw"); };
    return std::make_unique<TTesserForm>(std::move(services));
  }

  // Records each dialog, then lets act do the person's part (by default: Cancel).
  void Watch(TTesserForm& window, std::function<void(QDialog&)> act = {}) {
    // Replaces the callback of an earlier Watch. act is copied into it because it runs after Watch
    // has returned, while the window is held by reference and must outlive the dialogs it brings
    // up.
    driver.OnDialog = [this, &window, act](QWidget& widget) {
      TSeenDialog seen;
      seen.window_visible = window.isVisible();
      if (auto* form = dynamic_cast<TEncryptForm*>(&widget)) {
        // Encrypting and zipping share one form class, and the Zip button tells them apart.
        // isVisibleTo asks whether the button would show along with its form, so the answer
        // doesn't depend on the form being on the screen yet.
        seen.type = form->ZipButton().isVisibleTo(form) ? "zip" : "encrypt";
        seen.command_line = form->Source().CommandLine;
        seen.paths = form->Source().Paths;
        seen.default_name = form->FileNameEdit().text().toStdString();
      } else if (auto* form = dynamic_cast<TExtractForm*>(&widget)) {
        seen.type = "extract";
        seen.command_line = form->Source().CommandLine;
        seen.paths = form->Source().Paths;
      } else if (auto* form = dynamic_cast<TShredForm*>(&widget)) {
        seen.type = "shred";
        seen.command_line = form->Source().CommandLine;
        seen.paths = form->Source().Paths;
      }
      seen_dialogs.push_back(seen);
      // The cast to a reference throws std::bad_cast for a widget that is no dialog, after its
      // record has been kept.
      auto& dialog = dynamic_cast<QDialog&>(widget);
      // act takes the place of the Cancel instead of coming before it, so an act has to carry the
      // dialog to its end itself.
      if (act)
        act(dialog);
      else
        dialog.reject();
    };
  }

  testing::ScriptedMessages messages;
  testing::FakeEngineUi ui;
  TModalDriver driver;
  std::vector<TSeenDialog> seen_dialogs;
};

TEST_F(DesktopVerbsTest, AtStartTheDialogComesBeforeTheWindowWithTheFoundPathsAndEndsTheProgram) {
  const std::string a = dir / "a.txt";
  const std::string b = dir / "folder";
  Touch(a);
  // The folder is passed as one path and must come back as b, not as the file inside it.
  Touch(b + "/b.txt");
  auto window = Open();
  Watch(*window);
  struct Case {
    const char* verb;
    std::vector<std::string> arguments;
    std::string type;
    std::vector<std::string> paths;
  };
  // Paths are made absolute against the folder handed over and dropped if nothing is there:
  // "a.txt" becomes a, dir/missing goes and b stays, which leaves {a, b}. RET keeps no path at
  // all, yet its dialog still opens. SHD loses its relative "missing" the same way.
  for (const Case& c :
       {Case{"ENC", {"a.txt", dir / "missing", b}, "encrypt", {a, b}},
        Case{"RET", {dir / "missing"}, "extract", {}}, Case{"SHD", {a, "missing"}, "shred", {a}}}) {
    // One window serves the three verbs, so the record is emptied for the count below to cover
    // this verb alone.
    seen_dialogs.clear();
    std::vector<std::string> items = {"TesserDesktop", c.verb};
    items.insert(items.end(), c.arguments.begin(), c.arguments.end());
    // The list starts with the program's name and then the verb. The true marks the start of the
    // program, where closing the dialog ends it; the next test passes false for a hand-over and
    // gets ShowWindow.
    EXPECT_EQ(window->ProcessCommandLine(items, true, dir.Path()), TCommandOutcome::Ended) << c.verb;
    ASSERT_EQ(seen_dialogs.size(), 1u) << c.verb;
    EXPECT_EQ(seen_dialogs[0].type, c.type);
    EXPECT_TRUE(seen_dialogs[0].command_line) << c.verb;
    EXPECT_EQ(seen_dialogs[0].paths, c.paths) << c.verb;
    EXPECT_FALSE(seen_dialogs[0].window_visible) << c.verb;
    EXPECT_FALSE(window->isVisible()) << c.verb;
  }
  // The missing paths were left out without a message.
  EXPECT_TRUE(messages.shown.empty());
  // The shred dialog was given a but was cancelled, so the file must still be there.
  EXPECT_TRUE(fs::exists(a));
}

TEST_F(DesktopVerbsTest, ByHandOverTheWindowShowsFirst) {
  const std::string a = dir / "a.txt";
  Touch(a);
  // Open leaves the window hidden, so the first verb proves that the hand-over shows it before the
  // dialog comes up.
  auto window = Open();
  Watch(*window);
  for (const char* verb : {"ENC", "RET", "SHD"}) {
    seen_dialogs.clear();
    EXPECT_EQ(window->ProcessCommandLine({"TesserDesktop", verb, a}, false, dir.Path()),
              TCommandOutcome::ShowWindow);
    ASSERT_EQ(seen_dialogs.size(), 1u) << verb;
    EXPECT_TRUE(seen_dialogs[0].window_visible) << verb;
    EXPECT_EQ(seen_dialogs[0].paths, std::vector<std::string>{a});
  }
}

TEST_F(DesktopVerbsTest, ButtonsAndItemsOpenTheDialogsOnTheViewerAndShreddedItemsLeaveIt) {
  const std::string a = dir / "a.txt";
  const std::string b = dir / "b.txt";
  Touch(a);
  Touch(b);
  auto window = Open();
  window->show();
  // Takes the first default name on the desktop, so the encrypt dialog must offer encrypted2. No
  // Zip archive is there, so the Zip dialog still offers archive1.
  Touch(window->Dirs().DesktopDir + "/encrypted1.twf");
  Watch(*window);
  // An empty viewer opens nothing.
  window->ShredDialog({}, false);
  TTesserForm::Item(*window->ArchivePopUp, "Store as encrypted TesserMail archive")->trigger();
  EXPECT_TRUE(seen_dialogs.empty());

  window->AddToViewer({a, b});
  ASSERT_EQ(window->ViewerPaths(), (std::vector<std::string>{a, b}));
  TTesserForm::Item(*window->ArchivePopUp, "Store as encrypted TesserMail archive")->trigger();
  TTesserForm::Item(*window->FileViewPopUp, "WinZip archive")->trigger();
  window->ExtractDialog({}, false);  // nothing selected: nothing to extract
  // Two dialogs for three calls: the extract call added none. The check has to stop the test on
  // failure because both records are read by index next.
  ASSERT_EQ(seen_dialogs.size(), 2u);
  EXPECT_EQ(seen_dialogs[0].type, "encrypt");
  EXPECT_FALSE(seen_dialogs[0].command_line);
  EXPECT_EQ(seen_dialogs[0].default_name, "encrypted2");
  EXPECT_EQ(seen_dialogs[1].type, "zip");
  EXPECT_EQ(seen_dialogs[1].default_name, "archive1");

  // "All files" from the viewer: every item shredded and gone from it.
  Watch(*window, [](QDialog& dialog) {
    auto& form = dynamic_cast<TShredForm&>(dialog);
    // Nothing is selected in the viewer, so the choice has to be switched to all files before
    // shredding.
    form.AllFilesRadio().setChecked(true);
    form.Shred();
  });
  window->ShredDialog({}, false);
  EXPECT_TRUE(window->ViewerPaths().empty());
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DesktopVerbsTest, EncryptZipAndExtractSayWhatWasWrittenWhereInTheStatusBar) {
  const std::string a = dir / "a.txt";
  Touch(a, "plain");
  auto window = Open();
  window->show();
  window->AddToViewer({a});
  // Reads the panel anew at each call, so the same lambda serves after every step.
  const auto status = [&] { return window->StatusPanels[1]->text().toStdString(); };
  // Gives what follows head in the status line, or an empty string when the line doesn't start
  // with it. An empty path then fails the folder and extension checks below, which print the whole
  // line.
  const auto path_after = [&](const std::string& head) {
    const std::string line = status();
    return line.starts_with(head) ? line.substr(head.size()) : std::string();
  };

  Watch(*window, [](QDialog& dialog) {
    auto& form = dynamic_cast<TEncryptForm&>(dialog);
    form.AllFilesRadio().setChecked(true);
    form.ByPasswordRadio().setChecked(true);
    // Must equal the fixed answer of the password box in Open, or the confirmation fails and
    // Encrypt returns false.
    form.PasswordEdit().setText("pw");
    EXPECT_TRUE(form.Encrypt());
  });
  window->EncryptDialog({}, false);
  // The archive's name is taken from the status line, so the checks below show that the line names
  // a file that really exists in the desktop folder.
  const std::string twf = path_after(kEncryptedWritten);
  EXPECT_EQ(fs::path(twf).parent_path(), fs::path(window->Dirs().DesktopDir)) << status();
  EXPECT_TRUE(twf.ends_with(".twf") && fs::is_regular_file(twf)) << status();
  EXPECT_EQ(window->StatusPanels[1]->toolTip().toStdString(), status());

  Watch(*window, [](QDialog& dialog) {
    auto& form = dynamic_cast<TEncryptForm&>(dialog);
    form.AllFilesRadio().setChecked(true);
    EXPECT_TRUE(form.Zip());
  });
  window->ZipDialog();
  const std::string zip = path_after(kZipWritten);
  EXPECT_EQ(fs::path(zip).parent_path(), fs::path(window->Dirs().DesktopDir)) << status();
  // Stops the test here on failure, since the path goes into the viewer for the extraction below.
  ASSERT_TRUE(zip.ends_with(".zip") && fs::is_regular_file(zip)) << status();

  const std::string out = dir / "out";
  fs::create_directories(out);
  Watch(*window, [&](QDialog& dialog) {
    auto& form = dynamic_cast<TExtractForm&>(dialog);
    form.AllFilesRadio().setChecked(true);
    form.TargetFolderBox().setCurrentText(QString::fromStdString(out));
    EXPECT_TRUE(form.Extract());
  });
  // Takes a.txt out of the viewer, so that "All files" covers just the two archives.
  window->ClearViewer();
  window->AddToViewer({zip, twf});
  // A selection opens the dialog; "All files" then takes both archives.
  const QRect item = window->FileView->visualItemRect(window->FileView->topLevelItem(0));
  // The extract dialog doesn't open without a selection, so one item is clicked although both get
  // extracted. The click goes to the viewport because visualItemRect gives viewport coordinates.
  QTest::mouseClick(window->FileView->viewport(), Qt::LeftButton, {}, item.center());
  window->ExtractDialog({}, false);
  EXPECT_EQ(status(), "Extracted 2 archives into " + out);
  // A single archive is named by its file name without its folder, where several are only counted.
  // The function builds the text from the paths, so the archive needn't exist.
  EXPECT_EQ(ExtractedText({"/d/archive1.zip"}, out), "Extracted archive1.zip into " + out);
  // Both archives hold a.txt: the second asked before replacing it.
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{out + "/a.txt already exists.  Overwrite ?"});
}

}  // namespace
}  // namespace tesser

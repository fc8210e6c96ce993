// The verbs "ENC", "RET" and "SHD", the buttons and the pop-up items open the encrypt, extract and shred
// dialogs on the main window of an installation of the unattended set-up.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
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
  std::string type;
  bool command_line = false;
  std::vector<std::string> paths;
  std::string default_name;
  bool window_visible = false;
};

class DesktopVerbsTest : public testing::DesktopInstallBed {
 protected:
  std::unique_ptr<TTesserForm> Open() {
    TTesserFormServices services;
    services.Messages = &messages;
    services.Engine.Ui = &ui;
    return std::make_unique<TTesserForm>(std::move(services));
  }

  // Records each dialog, then lets act do the person's part (by default: Cancel).
  void Watch(TTesserForm& window, std::function<void(QDialog&)> act = {}) {
    driver.OnDialog = [this, &window, act](QWidget& widget) {
      TSeenDialog seen;
      seen.window_visible = window.isVisible();
      if (auto* form = dynamic_cast<TEncryptForm*>(&widget)) {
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
      auto& dialog = dynamic_cast<QDialog&>(widget);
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
  Touch(b + "/b.txt");
  auto window = Open();
  Watch(*window);
  struct Case {
    const char* verb;
    std::vector<std::string> arguments;
    std::string type;
    std::vector<std::string> paths;
  };
  for (const Case& c :
       {Case{"ENC", {"a.txt", dir / "missing", b}, "encrypt", {a, b}},
        Case{"RET", {dir / "missing"}, "extract", {}}, Case{"SHD", {a, "missing"}, "shred", {a}}}) {
    seen_dialogs.clear();
    std::vector<std::string> items = {"TesserDesktop", c.verb};
    items.insert(items.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(window->ProcessCommandLine(items, true, dir.Path()), TCommandOutcome::Ended) << c.verb;
    ASSERT_EQ(seen_dialogs.size(), 1u) << c.verb;
    EXPECT_EQ(seen_dialogs[0].type, c.type);
    EXPECT_TRUE(seen_dialogs[0].command_line) << c.verb;
    EXPECT_EQ(seen_dialogs[0].paths, c.paths) << c.verb;
    EXPECT_FALSE(seen_dialogs[0].window_visible) << c.verb;
    EXPECT_FALSE(window->isVisible()) << c.verb;
  }
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_TRUE(fs::exists(a));
}

TEST_F(DesktopVerbsTest, ByHandOverTheWindowShowsFirst) {
  const std::string a = dir / "a.txt";
  Touch(a);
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
  ASSERT_EQ(seen_dialogs.size(), 2u);
  EXPECT_EQ(seen_dialogs[0].type, "encrypt");
  EXPECT_FALSE(seen_dialogs[0].command_line);
  EXPECT_EQ(seen_dialogs[0].default_name, "encrypted2");
  EXPECT_EQ(seen_dialogs[1].type, "zip");
  EXPECT_EQ(seen_dialogs[1].default_name, "archive1");

  // "All files" from the viewer: every item shredded and gone from it.
  Watch(*window, [](QDialog& dialog) {
    auto& form = dynamic_cast<TShredForm&>(dialog);
    form.AllFilesRadio().setChecked(true);
    form.Shred();
  });
  window->ShredDialog({}, false);
  EXPECT_TRUE(window->ViewerPaths().empty());
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace tesser

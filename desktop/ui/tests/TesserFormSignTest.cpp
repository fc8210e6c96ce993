// The main window's signature verbs and buttons on an installation of the unattended set-up.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <memory>

#include "desktop/SignatureFormat.h"
#include "desktop/SignatureVerify.h"
#include "desktop/testing/ScriptedMessages.h"
#include "desktop/ui/MSTreeView.h"
#include "desktop/ui/SignForm.h"
#include "desktop/ui/TesserForm.h"
#include "desktop/ui/VerifyForm.h"
#include "desktop/ui/tests/DesktopInstallBed.h"
#include "engine/tests/FakeEngineUi.h"
#include "engine/ui/QtTesserMGR.h"
#include "engine/ui/testing/QtTestApplication.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::TModalDriver;

// Signs and verifies through the main window, both by command line verbs and by the viewer's menu.
// Set-up logs on, makes a DSA key and writes the file to sign, so every test starts with exactly
// one key to choose. The sign dialog is answered by a shared helper that picks that key, and the
// results are read from the .twx files, the command's outcome and the recorded messages.
class TesserFormSign : public testing::DesktopInstallBed {
 protected:
  void SetUp() override {
    DesktopInstallBed::SetUp();
    TTesserFormServices services;
    services.Messages = &messages;
    services.Engine.Ui = &ui;
    window = std::make_unique<TTesserForm>(std::move(services));
    // Expanding logs the user on, and this has to come before the engine is asked for a key pair.
    ASSERT_TRUE(window->Expand());
    TQtTesserMGR& engine = window->Engine();
    // The seed is set before the key pair is made.
    engine.SetSeed(std::vector<std::uint8_t>(40, 0x3C));
    ASSERT_TRUE(engine.CreateKeyPair(false, TTesserCrypto::kpDSASigning, "31/12/2030", "Default",
                                     {"admin@example.test"}, 2, "Administrator", "Administrator"))
        << engine.LastError;
    // Built from the key just made. It has to equal the leaf's text in the sign dialog, because
    // the helper looks for an exact match.
    key_line = MakeDisplayName(engine.OwnKey.OwnerName, engine.OwnKey.KeyId, engine.OwnKey.GroupName);
    file = dir / "report.doc";
    Touch(file, "signed by the window");
  }

  // Plays the person in front of the sign dialog: the key chosen, then "Sig&n".
  void SignWithTheKey(TModalDriver& driver, bool& all_files_offered) {
    // This installs the callback and returns; the choice is made later, when the dialog opens. The
    // flag is captured by reference, so the caller's variable must still exist then.
    driver.OnDialog = [&](QWidget& dialog) {
      auto* form = dynamic_cast<TSignForm*>(&dialog);
      ASSERT_NE(form, nullptr);
      // Read before the click below, which ends the dialog.
      all_files_offered = form->AllFilesRadio().isEnabled();
      const auto found =
          form->KeyTree().findItems(QString::fromStdString(key_line), Qt::MatchExactly | Qt::MatchRecursive);
      ASSERT_EQ(found.size(), 1);
      form->KeyTree().setCurrentItem(found.front());
      form->SignButton().click();
    };
  }

  testing::ScriptedMessages messages;
  testing::FakeEngineUi ui;
  std::unique_ptr<TTesserForm> window;
  std::string key_line;
  std::string file;
};

TEST_F(TesserFormSign, FLXAtStartSignsThePathsAndEnds) {
  TModalDriver driver;
  // Starts as the opposite of what is expected, so a callback that did not run fails the test. The
  // viewer test starts with false for the same reason.
  bool all_files_offered = true;
  SignWithTheKey(driver, all_files_offered);
  const std::string missing = dir / "missing.doc";
  // The flag true means that the command came at program start, where the end of the dialog ends
  // the program. The path that does not exist is left out without stopping the signing of the
  // other.
  EXPECT_EQ(window->ProcessCommandLine({"TesserDesktop", "FLX", file, missing}, true, dir.Path().string()),
            TCommandOutcome::Ended);
  // Two paths share a single dialog.
  EXPECT_EQ(driver.Dialogs(), 1);
  EXPECT_FALSE(all_files_offered);
  TSignatureCheck check(window->FileSet());
  ASSERT_TRUE(check.Load(file + kSignatureExtension));
  ASSERT_EQ(check.Signatures().size(), 1u);
  EXPECT_EQ(check.Signatures()[0].Status, ssValid);
  EXPECT_EQ(check.Signatures()[0].Signer, "Administrator");
  EXPECT_FALSE(fs::exists(missing + kSignatureExtension));
}

TEST_F(TesserFormSign, TheViewersSignItemSignsItsFiles) {
  const std::string other = dir / "other.doc";
  Touch(other, "not selected");
  window->AddToViewer({file, other});
  // The viewer's selection: the report only.
  QTreeWidgetItem* report = nullptr;
  // Rows are searched by part of their text, so neither their order nor other text in the column
  // matters.
  for (int i = 0; i < window->FileView->topLevelItemCount(); ++i)
    if (window->FileView->topLevelItem(i)->text(0).contains("report.doc"))
      report = window->FileView->topLevelItem(i);
  ASSERT_NE(report, nullptr);
  const QRect item = window->FileView->visualItemRect(report);
  // visualItemRect() gives viewport coordinates, so the click must go to the viewport and not to
  // the tree.
  QTest::mouseClick(window->FileView->viewport(), Qt::LeftButton, {}, item.center());
  TModalDriver driver;
  bool all_files_offered = false;
  SignWithTheKey(driver, all_files_offered);
  QAction* sign = TTesserForm::Item(*window->FileViewPopUp, "Sign");
  ASSERT_NE(sign, nullptr);
  sign->trigger();
  EXPECT_EQ(driver.Dialogs(), 1);
  // From the viewer the choice of all files is open, while the command line test above finds it
  // disabled.
  EXPECT_TRUE(all_files_offered);
  EXPECT_TRUE(fs::exists(file + kSignatureExtension));
  // The helper leaves the radio buttons alone, and so just the selected file is signed.
  EXPECT_FALSE(fs::exists(other + kSignatureExtension));
  EXPECT_TRUE(window->SignButton->isHidden()) << "the button stays hidden, as in the form";
}

TEST_F(TesserFormSign, CKXOpensTheVerifyDialogOnTheFirstPathOrSaysItIsNoSignature) {
  std::vector<std::string> made;
  // Signed directly through the file set, without a dialog, since this test is about opening the
  // result.
  ASSERT_TRUE(
      window->FileSet().SignFiles({file}, made, SignatureHeaderLines(), kSignatureExtension, key_line));
  const std::string twx = file + kSignatureExtension;
  const std::string plain = dir / "plain.twx";
  // An info block without any signature.
  Touch(plain, "FILE-INFO\r\nFilename: report.doc\r\nINFO-END\r\n");
  {
    TModalDriver driver;
    // No grid can have -1 rows, so the value shows whether the callback ran.
    int rows = -1;
    std::string label;
    driver.OnDialog = [&](QWidget& dialog) {
      auto* form = dynamic_cast<TVerifyForm*>(&dialog);
      ASSERT_NE(form, nullptr);
      rows = form->SignatureGrid().topLevelItemCount();
      label = form->FileLabel();
      form->CloseButton().click();
    };
    // Two paths are given but one dialog opens, on the first: one row and the label report.doc.
    EXPECT_EQ(window->ProcessCommandLine({"TesserDesktop", "CKX", twx, plain}, true, dir.Path().string()),
              TCommandOutcome::Ended);
    EXPECT_EQ(driver.Dialogs(), 1);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(label, "report.doc");
  }
  EXPECT_TRUE(messages.shown.empty());
  {
    TModalDriver driver;
    // The order is now reversed: the first path is refused, and the valid one behind it is not
    // tried. The flag false stands for a window already running, so the outcome is ShowWindow and
    // not Ended.
    EXPECT_EQ(window->ProcessCommandLine({"TesserDesktop", "CKX", plain, twx}, false, dir.Path().string()),
              TCommandOutcome::ShowWindow);
    EXPECT_EQ(driver.Dialogs(), 0) << "the dialog closes before it shows";
  }
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"The file is not a valid TesserMail signature."});
}

}  // namespace
}  // namespace tesser

// The sign, verify and signature properties dialogs over signatures made on two installations.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "desktop/DesktopStrings.h"
#include "desktop/testing/ScriptedMessages.h"
#include "desktop/tests/SignatureBed.h"
#include "desktop/ui/SignForm.h"
#include "desktop/ui/SignaturePropertiesForm.h"
#include "desktop/ui/VerifyForm.h"
#include "engine/ui/testing/QtTestApplication.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::TModalDriver;

// Drives the dialogs without a person: the tests build a form over a key set, select tree items,
// click buttons, and then read back widgets, results and files on disk. The fixture fixes the
// clock at 13 December 2026 14:05:09, so printed dates can be compared as plain text. Signatures
// made through Alice's file set are checked through Bob's. The tree helpers flatten or search the
// key and chain trees, and a modal driver answers the properties dialog, whose opening click
// returns after it closes.
TDateTime SigningTime() { return EncodeDate(2026, 12, 13) + EncodeTime(14, 5, 9, 0); }

// Every item of a tree, depth first, as its text.
void Collect(const QTreeWidgetItem* item, std::vector<std::string>& texts) {
  texts.push_back(item->text(0).toStdString());
  // The item goes in before its children, so with one group, owner and key the key lands at index
  // 2, and the last text belongs to the deepest last branch.
  for (int i = 0; i < item->childCount(); ++i) Collect(item->child(i), texts);
}
// Levels are lost in the flat list: two trees with the same depth-first order but different
// nesting compare equal.
std::vector<std::string> Texts(const QTreeWidget& tree) {
  std::vector<std::string> texts;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) Collect(tree.topLevelItem(i), texts);
  return texts;
}
// Keys sit below a group and an owner, so the search must be recursive; without that flag just the
// top level is matched. The text is compared with column 0, and no match gives null.
QTreeWidgetItem* FindItem(const QTreeWidget& tree, const std::string& text) {
  const auto found = tree.findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

class SignatureForms : public testing::SignatureBed {
 protected:
  void SetUp() override {
    SignatureBed::SetUp();
    // The callable returns the same moment at every call, so both signatures of a twice-signed
    // file carry equal times.
    SetClock([] { return DateTimeToTimePoint(SigningTime()); });
    // The version given here ends up in the window captions that the tests compare, such as
    // "TesserMail Desktop 3.0 File Signing".
    forms = MakeFormStrings("3.0");
  }
  void TearDown() override {
    // An empty callable drops the fixed time before the base class is torn down.
    SetClock({});
    SignatureBed::TearDown();
  }

  // Report signed by Alice (installation A) and then by Bob (installation B).
  std::string TwiceSigned() {
    const std::string file = SignedByAlice("report.doc", "figures");
    std::vector<std::string> made;
    // Bob signs the same path, and both signatures end up in the one .twx file. EXPECT is used
    // because ASSERT returns without a value, which does not compile in a function that returns a
    // string.
    EXPECT_TRUE(bob_set->SignFiles({file}, made, SignatureHeaderLines(), ".twx", bob_line)) << bob->LastError;
    return file;
  }

  TFormStrings forms;
};

TEST_F(SignatureForms, TheSignFormOffersOnlyOwnDSAKeysAndSignsWithTheChosenLeaf) {
  AddOwnPair(*alice, testing::StrongPair(0), "alice@a.test");  // an own QOR key: it does not sign
  const std::string file = signed_dir / "a.txt";
  testing::WriteText(file, "to sign");
  std::vector<bool> asked_all;
  int closed = 0;
  // The flag false leaves "all files" enabled; a later test passes true and finds it disabled. The
  // callback supplies the paths to sign and is told whether all files were chosen, which is
  // recorded here.
  TSignForm form(*alice_set, forms.Sign, TSignMode::Sign, {false, [&](bool all_files) {
                                                             asked_all.push_back(all_files);
                                                             return std::vector<std::string>{file};
                                                           }});
  form.OnClosed = [&] { ++closed; };
  EXPECT_EQ(form.windowTitle(), "TesserMail Desktop 3.0 File Signing");
  EXPECT_TRUE(form.SelectedFilesRadio().isChecked());
  EXPECT_TRUE(form.AllFilesRadio().isEnabled());

  // Group, owner, key: the key's display line is the only leaf; the root and the QOR key are not offered.
  const std::vector<std::string> texts = Texts(form.KeyTree());
  // ASSERT guards the read of texts[2]. Exactly three texts also leave no room for a second owner
  // or key.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[2], alice_line);
  EXPECT_FALSE(form.SignButton().isEnabled());

  // Group, key and owner are selected in turn, so the button has to go from disabled to enabled
  // and back: it follows the current item, not just the first valid choice.
  form.KeyTree().setCurrentItem(form.KeyTree().topLevelItem(0));
  EXPECT_FALSE(form.SignButton().isEnabled()) << "a group is no key";
  EXPECT_EQ(form.ChosenKey(), "");
  form.KeyTree().setCurrentItem(FindItem(form.KeyTree(), alice_line));
  EXPECT_TRUE(form.SignButton().isEnabled());
  EXPECT_EQ(form.ChosenKey(), alice_line);
  form.KeyTree().setCurrentItem(form.KeyTree().topLevelItem(0)->child(0));
  EXPECT_FALSE(form.SignButton().isEnabled()) << "an owner is no key";
  // The owner item has just disabled the button, and a disabled button ignores click(), so the key
  // must be selected again.
  form.KeyTree().setCurrentItem(FindItem(form.KeyTree(), alice_line));

  form.AllFilesRadio().setChecked(true);
  // click() runs the connected handlers before it returns, so the result, the callback count and
  // the file can be checked at once. The form is not run with exec() here.
  form.SignButton().click();
  // One element that is true means the callback ran once and was told to take all files.
  EXPECT_EQ(asked_all, std::vector<bool>{true});
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(closed, 1);
  // The signature stands beside the file under the full name plus .twx, so a.txt gives a.txt.twx.
  // Bob's set reads it, not the set that made it.
  TSignatureCheck check(*bob_set);
  ASSERT_TRUE(check.Load(file + ".twx"));
  ASSERT_EQ(check.Signatures().size(), 1u);
  EXPECT_EQ(check.Signatures()[0].Status, ssValid);
}

TEST_F(SignatureForms, AFailedSigningShowsOneErrorWithTheEnginesReason) {
  const std::string missing = signed_dir / "gone.txt";
  testing::ScriptedMessages messages;
  TSignForm form(*alice_set, forms.Sign, TSignMode::Sign,
                 {false, [&](bool) { return std::vector<std::string>{missing}; }});
  // The recorder takes the form's message, so its text and kind can be read afterwards.
  form.Messages = &messages;
  form.KeyTree().setCurrentItem(FindItem(form.KeyTree(), alice_line));
  // Cleared first, so a text found after the click comes from this signing.
  alice->LastError.clear();
  form.SignButton().click();
  ASSERT_FALSE(alice->LastError.empty());
  // Comparing the whole list also proves that there was no second message.
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Error signing files: " + alice->LastError});
  EXPECT_EQ(messages.shown.at(0).Kind, TMessageKind::Error);
  EXPECT_FALSE(fs::exists(missing + ".twx"));
}

TEST_F(SignatureForms, KeyChoiceModeOnlyChoosesAndACommandLineOffersNoAllFiles) {
  const std::string file = signed_dir / "a.txt";
  testing::WriteText(file, "not signed");
  int collected = 0;
  TSignForm choice(*alice_set, forms.Sign, TSignMode::KeyChoice, {false, [&](bool) {
                                                                    ++collected;
                                                                    return std::vector<std::string>{file};
                                                                  }});
  // isHidden() reads the widget's own hidden flag, which works on a form that was not shown;
  // isVisible() would be false for every widget of it.
  EXPECT_TRUE(choice.AllFilesRadio().isHidden());
  choice.KeyTree().setCurrentItem(FindItem(choice.KeyTree(), alice_line));
  choice.SignButton().click();
  EXPECT_EQ(choice.result(), QDialog::Accepted);
  EXPECT_EQ(choice.ChosenKey(), alice_line);
  // The path callback was not called at all, although it would have returned a file that exists:
  // this mode ends with the key line alone.
  EXPECT_EQ(collected, 0);
  EXPECT_FALSE(fs::exists(file + ".twx"));

  TSignForm command_line(*alice_set, forms.Sign, TSignMode::Sign,
                         {true, [&](bool) { return std::vector<std::string>{file}; }});
  // From a command line the choice is disabled, whereas key choice mode hides it.
  EXPECT_FALSE(command_line.AllFilesRadio().isEnabled());
  EXPECT_TRUE(command_line.SelectedFilesRadio().isChecked());
}

TEST_F(SignatureForms, TheVerifyFormListsEverySignatureAndItsHistory) {
  const std::string file = TwiceSigned();
  TVerifyForm form(*bob_set, forms.Verify);
  EXPECT_EQ(form.windowTitle(), "TesserMail Desktop 3.0 File Signature Verification");
  int picked = 0;
  // Called when the signed file cannot be found. The file still lies where it was signed, so the
  // count must stay 0.
  form.SpecifyFile = [&](const std::string&) {
    ++picked;
    return std::string();
  };
  ASSERT_TRUE(form.LoadSignatureFile(file + ".twx"));
  EXPECT_EQ(picked, 0);
  EXPECT_EQ(form.FileLabelText().text(), "report.doc");
  EXPECT_FALSE(form.FileIcon().pixmap().isNull());

  QTreeWidget& grid = form.SignatureGrid();
  EXPECT_EQ(grid.headerItem()->text(0), "Signed by");
  EXPECT_EQ(grid.headerItem()->text(1), "Date");
  EXPECT_EQ(grid.headerItem()->text(2), "Key reference");
  EXPECT_EQ(grid.headerItem()->text(3), "");
  // ASSERT, because the loop below dereferences rows 0 and 1. They come in signing order, Alice
  // before Bob.
  ASSERT_EQ(grid.topLevelItemCount(), 2);
  const struct {
    const char* signer;
    std::string reference;
  } rows[] = {{"Alice", std::string("Alice/") + kAliceId}, {"Bob", std::string("Bob/") + kBobId}};
  for (int i = 0; i < 2; ++i) {
    const QTreeWidgetItem* row = grid.topLevelItem(i);
    EXPECT_EQ(row->text(0), rows[i].signer);
    EXPECT_EQ(row->text(1), "13 dec 2026 14:05:09");
    EXPECT_EQ(row->text(2), QString::fromStdString(rows[i].reference));
    // The column without a heading holds a number as text: 0 for a file in place and unchanged,
    // while the test with the moved file gets 4.
    EXPECT_EQ(row->text(3), "0");
  }
  const QString history = form.History().toPlainText();
  // The expected start ends with the first words of a further entry, which shows that Alice's text
  // is followed by Bob's without fixing the rest.
  EXPECT_TRUE(
      history.startsWith("The file was signed on 13 dec 2026 14:05:09 by TesserMail user Alice with a "
                         "DSA signing key - reference Alice/" +
                         QString(kAliceId) +
                         ".\nThe signature is still valid.  No alterations have been made to the file "
                         "since it was signed.\n\nThe file was signed on"))
      << history.toStdString();

  // "&Properties" shows the selected row, and is not offered on the "History" page.
  grid.setCurrentItem(grid.topLevelItem(1));
  std::string caption, signer;
  {
    // The properties dialog is modal, so the click below returns only after it has closed. The
    // driver has to be set up before the click, and its callback must close the dialog.
    TModalDriver driver;
    driver.OnDialog = [&](QWidget& dialog) {
      auto* properties = dynamic_cast<TSignaturePropertiesForm*>(&dialog);
      ASSERT_NE(properties, nullptr);
      caption = properties->windowTitle().toStdString();
      signer = properties->SignedBy().text().toStdString();
      properties->CloseButton().click();
    };
    form.PropertiesButton().click();
    EXPECT_EQ(driver.Dialogs(), 1);
  }
  EXPECT_EQ(caption, "report.doc  File Signature Properties");
  EXPECT_EQ(signer, "Bob");
  EXPECT_TRUE(form.PropertiesButton().isEnabled());
  // Switched to the second page and back, so the button must be disabled and enabled again with
  // the page.
  form.Pages().setCurrentIndex(1);
  EXPECT_EQ(form.Pages().tabText(1), "History");
  EXPECT_FALSE(form.PropertiesButton().isEnabled());
  form.Pages().setCurrentIndex(0);
  EXPECT_TRUE(form.PropertiesButton().isEnabled());
}

TEST_F(SignatureForms, TheVerifyFormAsksForAMissingFileAndRefusesWhatIsNoSignature) {
  const std::string file = TwiceSigned();
  // The signed file moves away while its .twx stays behind, so loading has to ask where the file
  // is now.
  fs::rename(file, src / "moved.doc");
  TVerifyForm form(*bob_set, forms.Verify);
  int picked = 0;
  form.SpecifyFile = [&](const std::string&) {
    ++picked;
    return std::string(src / "moved.doc");
  };
  ASSERT_TRUE(form.LoadSignatureFile(file + ".twx"));
  EXPECT_EQ(picked, 1) << "one choice serves both signatures";
  EXPECT_EQ(form.SignatureGrid().topLevelItem(0)->text(3), "4");
  EXPECT_EQ(form.SignatureGrid().topLevelItem(1)->text(3), "4");

  // The file has a complete info block but no signature. It is loaded into the form that still
  // shows two rows, so a refused load must also clear the grid, the history and the button.
  testing::WriteText(signed_dir / "plain.twx", "FILE-INFO\r\nFilename: x\r\nINFO-END\r\n");
  EXPECT_FALSE(form.LoadSignatureFile(signed_dir / "plain.twx"));
  EXPECT_EQ(form.SignatureGrid().topLevelItemCount(), 0);
  EXPECT_TRUE(form.History().toPlainText().isEmpty());
  EXPECT_FALSE(form.PropertiesButton().isEnabled());
}

TEST_F(SignatureForms, PropertiesShowTheChainDownToItsBreak) {
  const std::string file = SignedByAlice("report.doc", "chain");
  TSignatureCheck check(*bob_set);
  ASSERT_TRUE(check.Load(file + ".twx"));
  // A copy, so that the chain can be cut below. at() throws on an empty list instead of reading
  // past it.
  TSignatureInfo info = check.Signatures().at(0);

  TSignaturePropertiesForm whole;
  whole.ShowSignature(info);
  EXPECT_EQ(whole.SignedBy().text(), "Alice");
  EXPECT_EQ(whole.SignatureDate().text(), "13 dec 2026 14:05:09");
  EXPECT_EQ(whole.KeyReference().text(), QString("Alice/") + kAliceId);
  EXPECT_EQ(whole.StatusImage(), 0);
  EXPECT_EQ(whole.StatusText().text(),
            "The signature is still valid.  No alterations have been made to the file since it was signed.");
  // One heading for the file's signer, then four texts for each of two keys: reference, address,
  // key type and signer, 1 + 4 + 4 = 9. The root key is signed by itself, so its name also closes
  // the list.
  EXPECT_EQ(
      Texts(whole.ChainTree()),
      (std::vector<std::string>{"File signed by: Alice", std::string("Alice/") + kAliceId, "alice@a.test",
                                "DSA Signing Key 3.1-1", "Key signed by: Root Authority",
                                std::string("Root Authority/") + kRootId, "ca@root.test",
                                "DSA Signing Key 3.1-1", "Key signed by: Root Authority"}));

  // The root's block is gone: the chain breaks at Alice's key.
  info.Chain.pop_back();
  // The break position belongs to the chain, so it is worked out again after the last block is
  // removed.
  info.ChainBreak = TDesktopFileSet::VerifyKeyChain(info.Chain);
  info.Status = ssContentsChanged;
  TSignaturePropertiesForm broken;
  broken.ShowSignature(info);
  EXPECT_EQ(broken.StatusImage(), 1);
  EXPECT_TRUE(broken.StatusText().text().endsWith("\nThe key chain is invalid."));
  const std::vector<std::string> texts = Texts(broken.ChainTree());
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "Key signed by: INVALID SIGNATURE");
  // Nine texts less the four of the root's block leave five, and the last now reports the break.
  EXPECT_EQ(texts.size(), 5u);
}

}  // namespace
}  // namespace tesser

// The encrypt and Zip dialog: archives by password and by key, the target and its overwrite question,
// the shred of sources only after a written archive, one Zip archive of several jobs, and the recent
// folders.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "desktop/RecentFolders.h"
#include "desktop/tests/OutsideTools.h"
#include "desktop/ui/EncryptForm.h"
#include "desktop/ui/KeyTreeView.h"
#include "desktop/ui/tests/DialogBed.h"
#include "engine/KeyBlock.h"
#include "engine/ui/testing/QtTestApplication.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::FolderNames;
using testing::RunTool;
using testing::Slurp;
using testing::WriteText;

// The dialogs here work on callbacks in place of a viewer, and the two lists show what the dialog
// asked of it and when. A test sets confirmation and the scripted answers before it calls Encrypt
// or Zip, since both are used up inside that call.
class EncryptFormTest : public testing::DialogBed {
 protected:
  // A dialog over the viewer, whose collector gives Job() and records what it was asked.
  std::unique_ptr<TEncryptForm> Form(TEncryptMode mode = TEncryptMode::Encrypt,
                                     std::vector<TEncryptJob> jobs = {}) {
    TSelectionSource source;
    if (jobs.empty()) jobs = {Job()};
    // The jobs are captured by value because the dialog collects them long after Form has
    // returned.
    source.CollectEncryptJobs = [this, jobs](bool all, bool extract_first) {
      // Logs the two choices as one text: the selected files without extraction give "selected",
      // and with extraction "selected extract".
      collected.push_back(std::string(all ? "all" : "selected") + (extract_first ? " extract" : ""));
      return jobs;
    };
    source.RemoveFromViewer = [this](bool all) { removed.push_back(all ? "all" : "selected"); };
    auto form = std::make_unique<TEncryptForm>(Context(), mode, std::move(source), "encrypted1");
    form->show();
    return form;
  }

  // Opens the archive as the engine's user, with the password when given; its entries.
  std::vector<std::string> Open(TTesserMGR& mgr, const std::string& archive,
                                const std::string& password = "") {
    // Left out for archives made for a key, which the user's own key pair must open.
    if (!password.empty()) AnswerPasswords(mgr, password);
    TDesktopFileSet set(mgr);
    set.WorkFolder = work.Path().string();
    std::vector<std::string> entries;
    std::string zip_path;
    // A failure comes back as a single entry with the reason. It can't equal the expected names,
    // shows the reason in the test's output, and leaves an element 0 to read.
    if (!set.DecryptFile(archive, entries, zip_path)) return {"failed: " + mgr.LastError};
    return entries;
  }

  // The line the key tree shows for a key placed by the bed.
  static std::string KeyLine(const testing::TestKeyPair& pair, const std::string& owner) {
    return MakeDisplayName(owner, pair.KeyId, KeyGroupOfClass(1));
  }

  // Finds groups and owners as well as keys, which the test of the key tree relies on. A missing
  // node leaves only this helper, so the calling test goes on with its earlier choice.
  static void ChooseKey(TEncryptForm& form, const std::string& text) {
    QTreeWidgetItem* item = form.KeyTreeView().FindItem(text);
    ASSERT_NE(item, nullptr) << text;
    form.KeyTreeView().setCurrentItem(item);
  }

  std::vector<std::string> collected;
  std::vector<std::string> removed;
};

// The entries of the default job. Both files are called a.txt, so the folder in the name is what
// keeps them apart.
const std::vector<std::string> kBoth = {"x/a.txt", "y/a.txt"};

TEST_F(EncryptFormTest, PasswordMustBeTypedAndConfirmedBeforeAnythingIsWritten) {
  auto form = Form();
  EXPECT_EQ(form->windowTitle().toStdString(), "TesserMail Desktop 3.0 File Encryption");
  EXPECT_EQ(form->width(), 636);
  EXPECT_FALSE(form->ZipButton().isVisible());
  EXPECT_FALSE(form->SignBox().isVisible());
  EXPECT_EQ(form->FileNameEdit().text(), "encrypted1");
  form->ByPasswordRadio().setChecked(true);
  EXPECT_FALSE(form->EncryptButton().isEnabled());
  EXPECT_FALSE(form->KeyTreeView().isEnabled());
  EXPECT_TRUE(form->PasswordEdit().isEnabled());

  struct Case {
    const char* name;
    std::string password;
    std::optional<std::string> confirmation;
    std::vector<std::string> messages;
  };
  // One dialog goes through the three failures and must stay open and usable after each. An empty
  // password is refused with a message, a cancelled confirmation says nothing, and "pW" doesn't
  // match "pw" because case counts.
  for (const Case& c : {
           Case{"empty", "", "pw", {"You must enter a password for encryption"}},
           Case{"cancelled", "pw", std::nullopt, {}},
           Case{"different", "pw", "pW", {"Incorrect password"}},
       }) {
    messages.shown.clear();
    confirmations.clear();
    confirmation = c.confirmation;
    form->PasswordEdit().setText(QString::fromStdString(c.password));
    EXPECT_EQ(form->EncryptButton().isEnabled(), !c.password.empty()) << c.name;
    // Called directly and not through the button, which is disabled for an empty password, so the
    // method's own check is tested too.
    EXPECT_FALSE(form->Encrypt()) << c.name;
    EXPECT_EQ(messages.Texts(), c.messages) << c.name;
    // The empty password is refused before the confirmation box comes up, so only the other two
    // cases ask.
    EXPECT_EQ(confirmations.size(), c.password.empty() ? 0u : 1u) << c.name;
    EXPECT_TRUE(FolderNames(out.Path()).empty()) << c.name;
    EXPECT_TRUE(form->isVisible()) << c.name;
  }
  // The list was cleared at the start of the last case, so this is the one question of
  // "different".
  EXPECT_EQ(confirmations[0],
            "TesserMail Desktop 3.0 Confirm Password|Please re-enter password for confirmation :");
  // The files aren't collected until the password has been confirmed.
  EXPECT_TRUE(collected.empty());
}

TEST_F(EncryptFormTest, ConfirmedPasswordWritesFolderAndNameWithTheExtensionOnce) {
  struct Case {
    std::string folder;  // below out
    std::string name;
    std::string file;
  };
  // "Secret" gets the extension, while "Box.TWF" keeps its own because the comparison ignores
  // case. The folder "new" doesn't exist beforehand and has to be made by the dialog.
  for (const Case& c : {Case{"", "Secret", "Secret.twf"}, Case{"", "Box.TWF", "Box.TWF"},
                        Case{"new", "in new", "in new.twf"}}) {
    auto form = Form();
    // The letter outside ASCII must come out the same from the edit field as from the
    // confirmation, and again when the archive is opened.
    confirmation = "pässwort";
    const std::string folder = c.folder.empty() ? out.Path().string() : out / c.folder;
    form->TargetFolderBox().setEditText(QString::fromStdString(folder));
    form->FileNameEdit().setText(QString::fromStdString(c.name));
    form->ByPasswordRadio().setChecked(true);
    form->PasswordEdit().setText("pässwort");
    ASSERT_TRUE(form->Encrypt()) << c.file << ": " << messages.Texts().size();
    EXPECT_FALSE(form->isVisible());
    // The password doesn't stay in the field once the archive is written.
    EXPECT_TRUE(form->PasswordEdit().text().isEmpty());
    EXPECT_EQ(Open(*alice, folder + "/" + c.file, "pässwort"), kBoth) << c.file;
    EXPECT_EQ(Slurp(src / "x/a.txt"), std::string(3000, 'x') + " first") << "the sources stay";
  }
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(collected, (std::vector<std::string>(3, "selected")));
  // The folder of the last one first, each once.
  EXPECT_EQ(ReadRecentFolders(folder / "loc.ini", kEncryptFoldersSection),
            (std::vector<std::string>{out / "new", out.Path().string()}));
}

TEST_F(EncryptFormTest, RecentFoldersFillTheTargetBoxAndKeepSixWithTheLastFirst) {
  std::vector<std::string> six;
  for (int i = 1; i <= 6; ++i) six.push_back("/recent/" + std::to_string(i));
  // Has to come before the dialog is made, which fills its box from this list.
  WriteRecentFolders(folder / "loc.ini", kEncryptFoldersSection, six);
  auto form = Form();
  ASSERT_EQ(form->TargetFolderBox().count(), 6);
  EXPECT_EQ(form->TargetFolderBox().itemText(0), "/recent/1");
  // The box starts with the desktop folder, although that isn't one of its six entries.
  EXPECT_EQ(form->TargetFolderBox().currentText().toStdString(), out.Path().string());
  // Cancelling saves the list as well. The folder in the box goes to the front, which makes seven,
  // and /recent/6 drops off the end.
  form->reject();
  EXPECT_EQ(ReadRecentFolders(folder / "loc.ini", kEncryptFoldersSection),
            (std::vector<std::string>{out.Path().string(), "/recent/1", "/recent/2", "/recent/3", "/recent/4",
                                      "/recent/5"}));
}

TEST_F(EncryptFormTest, KeyTreeChoosesOnlyKeysAndSwitchesBetweenOwnAndRecipientKeys) {
  const testing::TestKeyPair& alices = testing::StrongPair(0);
  const testing::TestKeyPair& bobs = testing::StrongPair(1);
  AddOwnPair(*alice, alices, "alice@x.test");
  // Alice holds Bob's key only as a recipient's. Bob's own desktop gets the whole pair, so that he
  // can open what she encrypts for him.
  AddRecipient(*alice, bobs, "bob@x.test");
  auto bob = Desktop("Bob");
  AddOwnPair(*bob, bobs, "bob@x.test");

  auto form = Form();
  EXPECT_TRUE(form->OwnKeys());
  EXPECT_EQ(form->KeyViewButton().text(), "Use Recipient Keys");
  EXPECT_EQ(form->KeyPanelCaption().text(), "My Keys");
  EXPECT_EQ(form->KeyLines(), std::vector<std::string>{KeyLine(alices, "alice@x.test")});
  // A group or an owner is no key.
  for (const std::string& node : {KeyGroupOfClass(1), std::string("alice@x.test")}) {
    // A real key is chosen first in each round, so the button is seen to go from enabled to
    // disabled when the other node is chosen.
    ChooseKey(*form, KeyLine(alices, "alice@x.test"));
    EXPECT_TRUE(form->EncryptButton().isEnabled());
    ChooseKey(*form, node);
    EXPECT_FALSE(form->EncryptButton().isEnabled()) << node;
    EXPECT_EQ(form->ChosenKey(), "") << node;
  }
  ChooseKey(*form, KeyLine(alices, "alice@x.test"));
  EXPECT_EQ(form->ChosenKeyLabel().text().toStdString(), KeyLine(alices, "alice@x.test"));
  form->FileNameEdit().setText("mine");
  ASSERT_TRUE(form->Encrypt()) << (messages.shown.empty() ? "" : messages.shown[0].Text);
  // No password is given: Alice's own key opens the archive.
  EXPECT_EQ(Open(*alice, out / "mine.twf"), kBoth);

  // A second dialog begins with the user's own keys again, so the button has to be clicked to
  // reach the recipients.
  form = Form();
  form->KeyViewButton().click();
  EXPECT_FALSE(form->OwnKeys());
  EXPECT_EQ(form->KeyViewButton().text(), "Use My Keys");
  EXPECT_EQ(form->KeyPanelCaption().text(), "Recipient Keys");
  // No key of the new list is chosen yet, so there is nothing to encrypt with.
  EXPECT_FALSE(form->EncryptButton().isEnabled());
  ChooseKey(*form, KeyLine(bobs, "bob@x.test"));
  form->FileNameEdit().setText("for bob");
  ASSERT_TRUE(form->Encrypt()) << (messages.shown.empty() ? "" : messages.shown[0].Text);
  EXPECT_EQ(Open(*bob, out / "for bob.twf"), kBoth);
  // Alice wrote this archive but can't open it, because it was encrypted for Bob's key alone.
  EXPECT_NE(Open(*alice, out / "for bob.twf")[0].find("failed"), std::string::npos);
}

TEST_F(EncryptFormTest, OverwriteQuestionKeepsTheArchiveOnCancelAndReplacesItOnOk) {
  WriteText(out / "old.twf", "old archive");
  // Cancel comes first: it leaves the old archive in place, so the second round meets the same
  // question.
  for (const int answer : {kMessageCancel, kMessageOk}) {
    auto form = Form();
    form->FileNameEdit().setText("old");
    form->ByPasswordRadio().setChecked(true);
    form->PasswordEdit().setText("pw");
    confirmation = "pw";
    messages.shown.clear();
    messages.answers = {answer};
    EXPECT_EQ(form->Encrypt(), answer == kMessageOk);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].Text, (out / "old.twf") + " already exists.  Overwrite ?");
    EXPECT_EQ(messages.shown[0].Buttons, TMessageButtons::OkCancel);
    if (answer == kMessageCancel) {
      EXPECT_EQ(Slurp(out / "old.twf"), "old archive");
      EXPECT_TRUE(form->isVisible());
    }
  }
  EXPECT_EQ(Open(*alice, out / "old.twf", "pw"), kBoth);
  // The replaced archive leaves no second file behind in the target folder.
  EXPECT_EQ(FolderNames(out.Path()), std::vector<std::string>{"old.twf"});
}

TEST_F(EncryptFormTest, SourcesAreShreddedOnlyAfterTheArchiveIsWritten) {
  const testing::TestKeyPair& damaged = testing::StrongPair(1);
  // The record looks like any recipient's in the tree, but its key material is unusable, so the
  // dialog accepts the choice and fails only while encrypting.
  PlaceKey(alice->RecipientsFile, QORRecord(damaged, "damaged@x.test"), alice->DatabaseSecret(),
           testing::AsBytes("not a public key at all"));
  auto form = Form();
  form->ShredSourceBox().setChecked(true);
  form->KeyViewButton().click();
  ChooseKey(*form, KeyLine(damaged, "damaged@x.test"));
  EXPECT_FALSE(form->Encrypt());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].Text.starts_with("Error encrypting files\n")) << messages.shown[0].Text;
  // The message is longer than its first line, so a reason follows the line break.
  EXPECT_GT(messages.shown[0].Text.size(), std::string("Error encrypting files\n").size());
  EXPECT_EQ(Slurp(src / "x/a.txt"), std::string(3000, 'x') + " first");
  EXPECT_EQ(Slurp(src / "y/a.txt"), "second");
  // After a failure the sources must stay both on disk and in the viewer, although shredding was
  // ticked.
  EXPECT_TRUE(removed.empty());
  EXPECT_TRUE(FolderNames(out.Path()).empty());

  messages.shown.clear();
  form = Form();
  form->ShredSourceBox().setChecked(true);
  form->AllFilesRadio().setChecked(true);
  form->ByPasswordRadio().setChecked(true);
  form->PasswordEdit().setText("pw");
  confirmation = "pw";
  ASSERT_TRUE(form->Encrypt());
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_TRUE(FolderNames(src.Path()).empty());
  // The viewer is told to drop the same range that was encrypted, here all files.
  EXPECT_EQ(removed, std::vector<std::string>{"all"});
  EXPECT_EQ(Open(*alice, out / "encrypted1.twf", "pw"), kBoth);
}

TEST_F(EncryptFormTest, ZipPutsEveryJobIntoOneArchiveReplacingAnOldOneWhole) {
  WriteText(out / "other/b.txt", "third");
  ASSERT_EQ(RunTool("cd '" + out.Path().string() + "' && zip -q archive1.zip other/b.txt").status, 0);
  // The file was zipped from below the target folder so that the old archive holds it as
  // other/b.txt. It then moves to the sources, where the second job picks it up under the same
  // name.
  fs::rename(out / "other", src / "other");
  // The second job names the source folder as its root, so src/other/b.txt becomes the entry
  // other/b.txt.
  auto form = Form(TEncryptMode::Zip, {Job(), TEncryptJob{src.Path().string(), {src / "other/b.txt"}, {}}});
  EXPECT_EQ(form->windowTitle().toStdString(), "TesserMail Desktop 3.0 Zip Archive");
  EXPECT_EQ(form->width(), 365);
  EXPECT_FALSE(form->KeyPanel().isVisible());
  EXPECT_FALSE(form->EncryptButton().isVisible());
  EXPECT_TRUE(form->ZipButton().isVisible());
  form->FileNameEdit().setText("archive1");
  messages.answers = {kMessageOk};
  ASSERT_TRUE(form->Zip()) << alice->LastError;
  EXPECT_EQ(messages.Texts(),
            std::vector<std::string>{(out / "archive1.zip") + " already exists.  Overwrite ?"});
  // Zipping asked for archives to be extracted first without the test ticking anything, unlike the
  // encrypt dialogs above, which asked for "selected" alone.
  EXPECT_EQ(collected, std::vector<std::string>{"selected extract"});
  const std::string listing = RunTool("unzip -l '" + (out / "archive1.zip") + "'").output;
  // -Z1 prints bare names, one to a line, in archive order. other/b.txt stands last and once, in
  // the order of the jobs, although the old archive held it already.
  EXPECT_EQ(RunTool("unzip -Z1 '" + (out / "archive1.zip") + "'").output, "x/a.txt\ny/a.txt\nother/b.txt\n")
      << listing;
  EXPECT_EQ(FolderNames(out.Path()), std::vector<std::string>{"archive1.zip"});
}

TEST_F(EncryptFormTest, FromTheCommandLineOneJobOfThePathsAndNoChoiceOfAllFiles) {
  TSelectionSource source;
  source.CommandLine = true;
  // A folder and a file are mixed on purpose: x is entered and gives x/a.txt, and y/a.txt keeps
  // its folder, so the entries equal those of the default job.
  source.Paths = {src / "x", src / "y/a.txt"};
  // This source has no callbacks, so the dialog must build its job from the paths itself.
  TEncryptForm form(Context(), TEncryptMode::Encrypt, source, "encrypted1");
  form.show();
  EXPECT_FALSE(form.AllFilesRadio().isEnabled());
  EXPECT_FALSE(form.ExtractFirstBox().isEnabled());
  EXPECT_TRUE(form.SelectedFilesRadio().isChecked());
  form.ByPasswordRadio().setChecked(true);
  form.PasswordEdit().setText("pw");
  confirmation = "pw";
  ASSERT_TRUE(form.Encrypt());
  EXPECT_EQ(Open(*alice, out / "encrypted1.twf", "pw"), kBoth);
}

}  // namespace
}  // namespace tesser

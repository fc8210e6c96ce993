// Signing while encrypting in the encryption dialog: the hidden "Sign files using key :" option switched on.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <filesystem>

#include "desktop/DesktopStrings.h"
#include "desktop/testing/ScriptedMessages.h"
#include "desktop/tests/SignatureBed.h"
#include "desktop/ui/EncryptForm.h"
#include "desktop/ui/SignForm.h"
#include "engine/ui/testing/QtTestApplication.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::Slurp;
using testing::TModalDriver;

// Tests here sign as Alice and check as Bob. The dialog keeps pointers to the file set, messages
// and settings of the fixture, so it has to be a local of the test.
class EncryptFormSign : public testing::SignatureBed {
 protected:
  TDialogContext Context() {
    TDialogContext context;
    context.FileSet = alice_set.get();
    context.Messages = &messages;
    context.AskPassword = [](const std::string&, const std::string&) {
      // The confirmation is fixed, so the password typed into the dialog must be "pw" as well.
      return std::optional<std::string>("pw");
    };
    context.Dirs.WorkDir = work.Path().string() + "/";
    context.Dirs.DesktopDir = out.Path().string();
    context.Dirs.LocalListsFile = folder / "loc.ini";
    context.Dirs.IniFile = folder / "WS.INI";
    context.Forms = MakeFormStrings("3.0");
    context.Settings = &settings;
    return context;
  }

  // The key choice answers with the line (chosen and "Sig&n"), or is cancelled when it is empty.
  void AnswerKeyChoice(TModalDriver& driver, const std::string& line) {
    // The line is copied because the callback runs after this function has returned. A failed
    // ASSERT leaves only the callback, not the test, so tests that choose a key also check chosen.
    driver.OnDialog = [this, line](QWidget& dialog) {
      auto* choice = dynamic_cast<TSignForm*>(&dialog);
      ASSERT_NE(choice, nullptr);
      EXPECT_TRUE(choice->AllFilesRadio().isHidden());
      if (line.empty()) {
        choice->CancelButton().click();
        return;
      }
      // Keys sit below other nodes in the tree, hence the recursive search. Exactly one hit is
      // demanded so that the choice can't fall on another node with the same text.
      const auto found =
          choice->KeyTree().findItems(QString::fromStdString(line), Qt::MatchExactly | Qt::MatchRecursive);
      ASSERT_EQ(found.size(), 1);
      choice->KeyTree().setCurrentItem(found.front());
      choice->SignButton().click();
      ++chosen;
    };
  }

  testing::ScriptedMessages messages;
  TDesktopSettings settings;
  // Goes up only when a key was found and the sign button clicked, so a cancelled choice leaves it
  // as it was.
  int chosen = 0;
};

TEST_F(EncryptFormSign, TheArchiveHoldsTheSignatureBesideItsFileAndTheSourceKeepsItsOwn) {
  const std::string doc = SignedByAlice("a.doc", "the document");
  // Kept from before the encryption, to compare with the file on disk afterwards.
  const std::string earlier = Slurp(doc + ".twx");
  TSelectionSource source;
  source.CommandLine = true;
  source.Paths = {doc};
  TEncryptForm form(Context(), TEncryptMode::Encrypt, source, "signed");
  EXPECT_TRUE(form.SignBox().isHidden()) << "the option stays hidden, as in the form";

  {
    // Switched on without a key, the key choice comes at once; cancelled, signing is off again.
    TModalDriver driver;
    AnswerKeyChoice(driver, "");
    // The key choice runs inside this call, so its result can be checked directly after it.
    form.SignBox().setChecked(true);
    EXPECT_EQ(driver.Dialogs(), 1);
    EXPECT_FALSE(form.SignBox().isChecked());
    EXPECT_EQ(form.SigningKey(), "");
  }
  {
    // A new driver for this round, so its count of dialogs starts again and 1 means this choice
    // alone.
    TModalDriver driver;
    AnswerKeyChoice(driver, alice_line);
    // Brings up the choice again only because the cancel cleared the box: checking a box that is
    // already checked signals no change.
    form.SignBox().setChecked(true);
    EXPECT_EQ(driver.Dialogs(), 1);
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(form.SignBox().isChecked());
    EXPECT_TRUE(form.SignKeyButton().isEnabled());
    EXPECT_EQ(form.SigningKey(), alice_line);
  }

  form.FileNameEdit().setText("signed");
  form.ByPasswordRadio().setChecked(true);
  form.PasswordEdit().setText("pw");
  // No driver is active any more, so signing has to use the key chosen above without asking again.
  ASSERT_TRUE(form.Encrypt()) << alice->LastError;
  EXPECT_EQ(Slurp(doc + ".twx"), earlier) << "the signature file beside the source keeps its one block";
  for (const auto& entry : fs::directory_iterator(work.Path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("TWS-")) << "the copies are shredded";

  auto set = FileSet(*alice, "");
  AnswerPasswords(*alice, "pw");
  std::vector<std::string> entries;
  std::string zip_path;
  ASSERT_TRUE(set->DecryptFile(out / "signed.twf", entries, zip_path)) << alice->LastError;
  // The signature travels as an entry of its own, named after its file with .twx added, and
  // neither name carries a folder.
  EXPECT_EQ(entries, (std::vector<std::string>{"a.doc", "a.doc.twx"}));
  const std::string unpacked = out / "unpacked";
  fs::create_directories(unpacked);
  ASSERT_TRUE(set->ExtractZip({}, zip_path, true, true, unpacked)) << alice->LastError;
  // Checked with Bob's file set, so the signatures have to hold for somebody other than the
  // signer.
  TSignatureCheck check(*bob_set);
  ASSERT_TRUE(check.Load(unpacked + "/a.doc.twx"));
  ASSERT_EQ(check.Signatures().size(), 2u) << "the earlier block travels along with the new one";
  for (const TSignatureInfo& info : check.Signatures()) EXPECT_EQ(info.Status, ssValid);
}

}  // namespace
}  // namespace tesser

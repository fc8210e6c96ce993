// The extraction dialog: folders restored or flat, the question before a file is replaced and the
// engine's own question back afterwards, archives that cannot be read, the recent folders, and a ".twf"
// of the command line whose plaintext does not outlive the dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <filesystem>

#include "desktop/RecentFolders.h"
#include "desktop/ui/ExtractForm.h"
#include "desktop/ui/tests/DialogBed.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "platform/testing/EnvScope.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::FolderNames;
using testing::Slurp;
using testing::WriteText;

// The bed's x/a.txt must hold exactly this text of 3006 characters, while y/a.txt holds "second",
// so the content of a flat a.txt tells which of the two files ended up there.
const std::string kFirst = std::string(3000, 'x') + " first";

class ExtractFormTest : public testing::DialogBed {
 protected:
  // Each test gets a fresh archive of the bed's files, with x/a.txt and y/a.txt as entries that
  // share a file name and differ only in folder.
  void SetUp() override {
    DialogBed::SetUp();
    zip = src / "both.zip";
    ASSERT_TRUE(file_set->ZipFiles(zip, Job().Files, false, src.Path().string())) << alice->LastError;
  }

  // A command line's dialog with the target folder set.
  std::unique_ptr<TExtractForm> Form(const std::vector<std::string>& paths, const std::string& target) {
    TSelectionSource source;
    source.CommandLine = true;
    source.Paths = paths;
    auto form = std::make_unique<TExtractForm>(Context(), source);
    form->show();
    form->TargetFolderBox().setEditText(QString::fromStdString(target));
    return form;
  }

  std::string zip;
};

TEST_F(ExtractFormTest, RestoreDirectoriesRebuildsTheFoldersElseFilesComeOutFlatAskingBeforeAReplace) {
  struct Case {
    const char* name;
    bool restore;
    // The scripted reply if a question comes; the restored case asks none, so its value there goes
    // unused.
    int answer;
    std::vector<std::string> names;
    std::string a_txt;  // the flat a.txt afterwards
  };
  // Both flat runs write x/a.txt first and meet the same name again with y/a.txt. Cancel keeps the
  // first file and OK puts "second" in its place; Extract() returns true either way, as a declined
  // replacement is no failure.
  for (const Case& c : {Case{"restored", true, kMessageOk, {"x", "y"}, ""},
                        Case{"flat, cancel", false, kMessageCancel, {"a.txt"}, kFirst},
                        Case{"flat, ok", false, kMessageOk, {"a.txt"}, "second"}}) {
    // A target of its own for each case, so that a name clash can only come from within the
    // archive.
    const std::string target = out / c.name;
    auto form = Form({zip}, target);
    EXPECT_FALSE(form->AllFilesRadio().isEnabled());
    EXPECT_TRUE(form->RestoreFoldersBox().isChecked());
    form->RestoreFoldersBox().setChecked(c.restore);
    messages.shown.clear();
    messages.answers = {c.answer};
    EXPECT_TRUE(form->Extract()) << c.name;
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(FolderNames(target), c.names) << c.name;
    if (c.restore) {
      EXPECT_TRUE(messages.shown.empty());
      EXPECT_EQ(Slurp(target + "/x/a.txt"), kFirst);
      EXPECT_EQ(Slurp(target + "/y/a.txt"), "second");
    } else {
      ASSERT_EQ(messages.shown.size(), 1u) << c.name;
      EXPECT_EQ(messages.shown[0].Text, target + "/a.txt already exists.  Overwrite ?");
      EXPECT_EQ(messages.shown[0].Kind, TMessageKind::Question);
      EXPECT_EQ(messages.shown[0].Buttons, TMessageButtons::OkCancel);
      EXPECT_EQ(Slurp(target + "/a.txt"), c.a_txt) << c.name;
    }
  }
  // The newest folder comes first, so the list is the loop's order reversed. The run answered with
  // Cancel is kept as well.
  EXPECT_EQ(ReadRecentFolders(folder / "loc.ini", kDecryptFoldersSection),
            (std::vector<std::string>{out / "flat, ok", out / "flat, cancel", out / "restored"}));
}

TEST_F(ExtractFormTest, TheEnginesPreviousQuestionIsBackAfterTheDialog) {
  int previous_asked = 0;
  // Set before the form is made, because the form puts its own question in place of this handler
  // while it lives. Accepting here is the opposite of the Cancel given to the dialog, so the
  // file's content shows whose answer counted.
  alice->OnFileExists = [&](TTesserCrypto&, const std::string&, TDateTime, bool& accept) {
    ++previous_asked;
    accept = true;
  };
  WriteText(out / "x/a.txt", "there before");
  {
    auto form = Form({zip}, out.Path().string());
    messages.answers = {kMessageCancel};
    EXPECT_TRUE(form->Extract());
  }
  EXPECT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(previous_asked, 0);
  EXPECT_EQ(Slurp(out / "x/a.txt"), "there before");
  ASSERT_TRUE(alice->OnFileExists);
  // The engine now extracts over the same folder without a dialog. The dialog's run left y/a.txt
  // there too, so the handler may be asked more than once and the count is only checked to be
  // above zero.
  EXPECT_TRUE(file_set->ExtractZip({}, zip, true, true, out.Path().string()));
  EXPECT_GT(previous_asked, 0);
  EXPECT_EQ(Slurp(out / "x/a.txt"), kFirst);
}

TEST_F(ExtractFormTest, ViewerJobsTakeTheirEntriesAndAnUnreadableArchiveDoesNotStopTheNext) {
  WriteText(src / "bad.zip", "not a zip archive");
  std::vector<bool> asked_all;
  TSelectionSource source;
  source.CollectExtractJobs = [&](bool all) {
    asked_all.push_back(all);
    // The unreadable archive stands first, so y/a.txt can only come out if the work goes on after
    // a failure. The second job names one entry of the zip, and x/a.txt must stay out.
    return std::vector<TExtractJob>{{vkZip, src / "bad.zip", src / "bad.zip", {"e.txt"}, {}},
                                    {vkZip, zip, zip, {"y/a.txt"}, {"y"}}};
  };
  TExtractForm form(Context(), source);
  form.show();
  form.TargetFolderBox().setEditText(QString::fromStdString(out / "to"));
  form.AllFilesRadio().setChecked(true);
  // One failed job makes the whole result false, even though the other was extracted.
  EXPECT_FALSE(form.Extract());
  EXPECT_EQ(asked_all, std::vector<bool>{true});
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].Text.starts_with("Could not read file bad.zip\n")) << messages.shown[0].Text;
  EXPECT_EQ(FolderNames(out / "to"), std::vector<std::string>{"y"});
  EXPECT_EQ(Slurp(out / "to/y/a.txt"), "second");
}

TEST_F(ExtractFormTest, AnEncryptedArchiveOfTheCommandLineLeavesNoPlaintextBehind) {
  testing::TempDir system_temp;
  testing::EnvScope env;
  // Must come before the form is made, so that plaintext put in the system's temporary folder
  // lands in system_temp, where the last check finds it.
  env.Set("TMPDIR", system_temp.Path().string());
  const std::string archive = src / "s.twf";
  file_set->OutputFile = archive;
  ASSERT_TRUE(file_set->EncryptFiles({Job()}, "pw", true)) << alice->LastError;
  AnswerPasswords(*alice, "pw");
  WriteText(src / "bad.twf", "not an encrypted archive");
  {
    auto form = Form({src / "bad.twf", archive}, out / "to");
    EXPECT_FALSE(form->Extract());
    // The bad file is turned down before a password is asked for, so only the good archive is
    // named.
    EXPECT_EQ(asked, std::vector<std::string>{archive});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].Text.starts_with("Could not read file bad.twf\n"))
        << messages.shown[0].Text;
  }
  EXPECT_EQ(Slurp(out / "to/y/a.txt"), "second");
  // Looked at after the block has destroyed the form, as the decrypted copy need only be gone once
  // the dialog is.
  EXPECT_TRUE(FolderNames(work.Path()).empty());
  EXPECT_TRUE(FolderNames(system_temp.Path()).empty());
}

}  // namespace
}  // namespace tesser

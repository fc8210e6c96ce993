// The shred dialog: its warning, the times control kept as "ShredTimes", and the shred of a selection
// that reports a file it cannot shred and shreds the rest.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "desktop/ui/ShredForm.h"
#include "desktop/ui/tests/DialogBed.h"
#include "engine/ui/testing/QtTestApplication.h"

namespace tesser {
namespace {

using testing::FolderNames;
using testing::WriteText;

class ShredFormTest : public testing::DialogBed {};

TEST_F(ShredFormTest, WarnsInLargeRedAndOffersOneToThirtyPassesFromTheSettings) {
  settings.ShredTimes = 3;
  TShredForm form(Context(), {});
  form.show();
  EXPECT_EQ(form.windowTitle().toStdString(), "TesserMail Desktop 3.0 Shredder");
  EXPECT_EQ(form.WarningLabel().text(), "Warning :");
  EXPECT_EQ(form.WarningText().text(), "Once shredded, the files cannot be recovered");
  EXPECT_EQ(form.WarningLabel().palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_GT(form.WarningLabel().font().pointSize(), form.WarningText().font().pointSize());
  EXPECT_TRUE(form.WarningLabel().font().bold());
  EXPECT_EQ(form.TimesBox().minimum(), 1);
  EXPECT_EQ(form.TimesBox().maximum(), 30);
  EXPECT_EQ(form.TimesBox().value(), 3);
  EXPECT_TRUE(form.SelectedFilesRadio().isChecked());
  EXPECT_TRUE(form.AllFilesRadio().isEnabled());
  EXPECT_FALSE(form.BusyAnimation().isVisible());
  // The spin box limits the value itself: 40 becomes 30.
  form.TimesBox().setValue(40);
  EXPECT_EQ(form.TimesBox().value(), 30);
  form.reject();
  // Nothing shredded, nothing kept.
  EXPECT_EQ(settings.ShredTimes, 3);
  // The fallback of -1 comes back only if the key is absent, so this shows that closing without a
  // shred wrote nothing to the file.
  EXPECT_EQ(Settings().ReadInteger("DESKTOP", "ShredTimes", -1), -1);
}

TEST_F(ShredFormTest, CommandLineShredReportsAFifoOnceShredsTheRestAndKeepsThePasses) {
  // An unrelated entry in the same section, there to show at the end that storing the passes
  // leaves its neighbours alone.
  Settings().WriteString("DESKTOP", "Timeout", "7");
  // A named pipe is not a regular file and has no stored content to overwrite; opening one for
  // writing can also block until a reader comes.
  const std::string fifo = src / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TSelectionSource source;
  source.CommandLine = true;
  // The pipe stands between two paths that can be shredded, so y/a.txt only goes if the work
  // continues past the failure.
  source.Paths = {src / "x", fifo, src / "y/a.txt"};
  TShredForm form(Context(), source);
  form.show();
  EXPECT_FALSE(form.AllFilesRadio().isEnabled());
  form.TimesBox().setValue(5);
  EXPECT_FALSE(form.Shred());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"One or more of the files could not be shredded"});
  // The folder x was named itself and is gone, while y stays as an empty folder because only its
  // file was named.
  EXPECT_EQ(FolderNames(src.Path()), (std::vector<std::string>{"pipe", "y"}));
  EXPECT_TRUE(FolderNames(src / "y").empty());
  // The passes are kept even though Shred() returned false, both in the settings in memory and in
  // the file.
  EXPECT_EQ(settings.ShredTimes, 5);
  EXPECT_EQ(Settings().ReadInteger("DESKTOP", "ShredTimes", -1), 5);
  EXPECT_EQ(Settings().ReadString("DESKTOP", "Timeout", ""), "7");
}

TEST_F(ShredFormTest, FromTheViewerTheShreddedItemsLeaveIt) {
  std::vector<std::string> calls;
  TSelectionSource source;
  source.CollectSelectedPaths = [&](bool all) {
    calls.push_back(all ? "collect all" : "collect selected");
    return ExpandFileList({src / "x"});
  };
  source.RemoveFromViewer = [&](bool all) { calls.push_back(all ? "remove all" : "remove selected"); };
  for (const bool all : {false, true}) {
    calls.clear();
    // The first round shreds x with its content, so the file and its folder have to be there again
    // for the second.
    WriteText(src / "x/a.txt", "again");
    TShredForm form(Context(), source);
    form.show();
    (all ? form.AllFilesRadio() : form.SelectedFilesRadio()).setChecked(true);
    EXPECT_TRUE(form.Shred());
    // The order matters: paths are collected before items are removed from the viewer, and both
    // calls get the same choice of all or selected.
    EXPECT_EQ(calls, all ? (std::vector<std::string>{"collect all", "remove all"})
                         : (std::vector<std::string>{"collect selected", "remove selected"}));
  }
  EXPECT_TRUE(messages.shown.empty());
  // Only x was collected, so y must survive even when "all" is chosen; the form shreds what the
  // callback returns and nothing else.
  EXPECT_EQ(FolderNames(src.Path()), std::vector<std::string>{"y"});
}

}  // namespace
}  // namespace tesser

// The dialogs' steps that need no window: Zip archives of several jobs, the shred of sources and of
// extracted copies, and the shred of a selection.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop/EncryptJobs.h"
#include "desktop/ShredSelection.h"
#include "desktop/testing/ScriptedMessages.h"
#include "desktop/tests/ArchiveBed.h"
#include "desktop/tests/OutsideTools.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::FolderNames;
using testing::RunTool;
using testing::Slurp;
using testing::WriteText;

class DialogWorkTest : public testing::ArchiveBed {};

TEST_F(DialogWorkTest, ZipJobsWritesEveryJobIntoOneArchiveThatReplacesTheOldOne) {
  auto alice = Desktop("Alice");
  TDesktopFileSet set(*alice);
  set.WorkFolder = work.Path().string();
  WriteText(out / "other/b.txt", "third");
  const std::string target = out / "both.zip";
  // An archive of other entries is there before; after the run it holds only the new ones.
  ASSERT_EQ(RunTool("cd '" + out.Path().string() + "' && zip -q both.zip other/b.txt").status, 0);

  const TEncryptJob second{out.Path().string(), {out / "other/b.txt"}, {}};
  ASSERT_TRUE(ZipJobs(set, target, {Job(), second})) << alice->LastError;
  EXPECT_EQ(RunTool("unzip -Z1 '" + target + "'").output, "x/a.txt\ny/a.txt\nother/b.txt\n");
  EXPECT_EQ(RunTool("unzip -p '" + target + "' y/a.txt").output, "second");
  EXPECT_EQ(FolderNames(out.Path()), (std::vector<std::string>{"both.zip", "other"}));
  EXPECT_EQ(set.WorkFolder, work.Path().string());
  EXPECT_EQ(alice->Progress.CloseRequest, 1);

  // Faults leave the archive as it was and no temporary file beside it.
  const std::string before = Slurp(target);
  struct Case {
    const char* name;
    std::vector<TEncryptJob> jobs;
    std::string error;
  };
  for (const Case& c : {
           Case{"no jobs", {}, "No files or no archive name"},
           Case{"shared name", {Job(), Job()}, "Two selected files would both be stored as x/a.txt"},
           Case{"missing file", {TEncryptJob{src.Path().string(), {src / "gone.txt"}, {}}}, "gone.txt"},
           Case{"target among the files",
                {TEncryptJob{out.Path().string(), {target}, {}}},
                "is one of the files"},
       }) {
    EXPECT_FALSE(ZipJobs(set, target, c.jobs)) << c.name;
    EXPECT_NE(alice->LastError.find(c.error), std::string::npos) << c.name << ": " << alice->LastError;
    EXPECT_EQ(Slurp(target), before) << c.name;
    EXPECT_EQ(FolderNames(out.Path()), (std::vector<std::string>{"both.zip", "other"})) << c.name;
  }
}

TEST_F(DialogWorkTest, SourcesShredExactlyTheJobsFilesAndTheFoldersTheyLeaveEmpty) {
  WriteText(src / "x/keep/k.txt", "kept");  // below a selected folder but not in the archive
  WriteText(src / "z/z.txt", "zz");
  const TEncryptJob job = Job();  // x/a.txt and y/a.txt
  EXPECT_TRUE(ShredJobSources(job, 2));
  EXPECT_FALSE(fs::exists(src / "x/a.txt"));
  EXPECT_FALSE(fs::exists(src / "y"));
  EXPECT_TRUE(fs::exists(src / "x/keep/k.txt"));
  EXPECT_TRUE(fs::exists(src / "z/z.txt"));
  EXPECT_TRUE(fs::exists(src.Path()));

  // Copies extracted into a sub-folder of the working folder go with it; a job elsewhere stays.
  WriteText(work / "X1/in/e.txt", "extracted");
  SweepExtractedJob({work / "X1", {work / "X1/in/e.txt"}, {}}, work.Path().string(), 1);
  EXPECT_TRUE(FolderNames(work.Path()).empty());
  SweepExtractedJob({src.Path().string(), {src / "z/z.txt"}, {}}, work.Path().string(), 1);
  SweepExtractedJob({work.Path().string(), {}, {}}, work.Path().string(), 1);
  EXPECT_TRUE(fs::exists(src / "z/z.txt"));
  EXPECT_TRUE(fs::exists(work.Path()));
}

TEST_F(DialogWorkTest, ShredSelectionReportsAFileItCannotShredOnceAndShredsTheRest) {
  WriteText(src / "f/inner.txt", "inner");
  const std::string fifo = src / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  testing::ScriptedMessages messages;
  TSelectionSource command_line{true, {src / "x", fifo, src / "f"}, {}, {}, {}, {}};
  EXPECT_FALSE(ShredSelection(false, command_line, 1, messages));
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kShredFailed});
  EXPECT_EQ(messages.shown[0].Kind, TMessageKind::Error);
  EXPECT_EQ(FolderNames(src.Path()), (std::vector<std::string>{"pipe", "y"}));

  // From the viewer: its paths, and the same choice of all or selected taken out of it.
  std::vector<std::string> calls;
  TSelectionSource viewer;
  viewer.CollectSelectedPaths = [&](bool all) {
    calls.push_back(all ? "collect all" : "collect selected");
    return ExpandFileList({src / "y"});
  };
  viewer.RemoveFromViewer = [&](bool all) { calls.push_back(all ? "remove all" : "remove selected"); };
  messages.shown.clear();
  EXPECT_TRUE(ShredSelection(true, viewer, 1, messages));
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(calls, (std::vector<std::string>{"collect all", "remove all"}));
  EXPECT_EQ(FolderNames(src.Path()), std::vector<std::string>{"pipe"});
}

}  // namespace
}  // namespace tesser

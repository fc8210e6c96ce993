// Files dropped on the viewer's window: each drop read into three lists in order, OnDrop once per drop,
// nothing taken while dropping is off or by an owner that is not a widget.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/testing/DropEvents.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "viewer/ui/FileDrag.h"

namespace tesser {
namespace {

using Strings = std::vector<std::string>;
using testing::Drop;
using testing::UrlData;

// The same kind of data a file manager drops: each path as a file URL, in the given order.
std::unique_ptr<QMimeData> FileData(const Strings& paths) {
  std::vector<QUrl> urls;
  for (const std::string& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
  return UrlData(urls);
}

// The three lists run in parallel, one entry per file. The extension is what follows the first dot
// of the name, not the last, so "report.final.txt" gives "final.txt"; a name without a dot gives
// an empty entry, which keeps the indexes aligned.
TEST(FileDragTest, EachDropFillsTheThreeListsInOrder) {
  QWidget owner;
  auto* drag = new TFileDrag(&owner);
  int drops = 0;
  drag->OnDrop = [&](TFileDrag& sender) {
    EXPECT_EQ(&sender, drag);
    ++drops;
  };
  EXPECT_TRUE(drag->EnableDrop());
  EXPECT_TRUE(owner.acceptDrops());

  struct Case {
    const char* what;
    Strings paths;
    Strings names;
    Strings extensions;
  } const cases[] = {
      {"a name with two dots", {"/home/ann/report.final.txt"}, {"report.final.txt"}, {"final.txt"}},
      {"no dot after a file that had one",
       {"/tmp/letter.doc", "/tmp/Makefile"},
       {"letter.doc", "Makefile"},
       {"doc", ""}},
      {"several files in order",
       {"/a/one.txt", "/b c/two.tar.gz", "/c/three", "/d/four.PDF"},
       {"one.txt", "two.tar.gz", "three", "four.PDF"},
       {"txt", "tar.gz", "", "PDF"}},
  };
  // One TFileDrag takes the drops of all cases, so the sizes also show that a drop replaces the
  // lists of the one before instead of adding to them. "Makefile" following "letter.doc" must not
  // inherit "doc".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter runs on through the cases, so each drop is measured against its value just
    // before.
    const int before = drops;
    EXPECT_TRUE(Drop(owner, *FileData(c.paths)));
    EXPECT_EQ(drops, before + 1);
    EXPECT_EQ(drag->FileCount(), static_cast<int>(c.paths.size()));
    EXPECT_EQ(drag->NameWithPath(), c.paths);
    EXPECT_EQ(drag->NameOnly(), c.names);
    EXPECT_EQ(drag->Extension(), c.extensions);
  }
}

TEST(FileDragTest, NothingTakenWithoutLocalFilesOrWithDroppingOff) {
  QWidget owner;
  auto* drag = new TFileDrag(&owner);
  int drops = 0;
  drag->OnDrop = [&](TFileDrag&) { ++drops; };
  // Fills the lists first, so that the refused drops below have something they could wrongly clear
  // or overwrite.
  ASSERT_TRUE(Drop(owner, *FileData({"/tmp/kept.txt"})));
  ASSERT_EQ(drops, 1);

  // Only web addresses: not a drop of files; the last drop's lists stay.
  EXPECT_FALSE(Drop(owner, *UrlData({QUrl("https://example.org/a.txt")})));
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(drag->NameWithPath(), Strings{"/tmp/kept.txt"});

  // The switch works through the owner's acceptDrops, so the widget itself refuses the drop and
  // OnDrop is not called.
  drag->SetEnableDrop(false);
  EXPECT_FALSE(owner.acceptDrops());
  EXPECT_FALSE(Drop(owner, *FileData({"/tmp/other.txt"})));
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(drag->NameWithPath(), Strings{"/tmp/kept.txt"});

  drag->SetEnableDrop(true);
  // The object and its handler survive being switched off; only the switch has to be set again.
  EXPECT_TRUE(Drop(owner, *FileData({"/tmp/other.txt"})));
  EXPECT_EQ(drops, 2);

  // Gone, it leaves the window refusing drops.
  delete drag;
  EXPECT_FALSE(owner.acceptDrops());
}

// A plain QObject cannot receive drops, so EnableDrop() stays false even after it is set to true.
// The drop is refused without a call of OnDrop, and the lists stay empty.
TEST(FileDragTest, AnOwnerThatIsNoWidgetNeverTakesADrop) {
  QObject owner;
  auto* drag = new TFileDrag(&owner);
  int drops = 0;
  drag->OnDrop = [&](TFileDrag&) { ++drops; };
  EXPECT_FALSE(drag->EnableDrop());
  drag->SetEnableDrop(true);
  EXPECT_FALSE(drag->EnableDrop());
  EXPECT_FALSE(Drop(owner, *FileData({"/tmp/report.txt"})));
  EXPECT_EQ(drops, 0);
  EXPECT_EQ(drag->FileCount(), 0);
  EXPECT_TRUE(drag->NameWithPath().empty());
}

}  // namespace
}  // namespace tesser

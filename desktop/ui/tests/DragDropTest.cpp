// Drag and drop: files dropped on the drop zone or the viewer join the viewer; a press in the viewer that
// moves 20 pixels drags the selection's files out as a list of file URLs.
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "desktop/testing/ScriptedMessages.h"
#include "desktop/ui/DragDrop.h"
#include "desktop/ui/MSTreeView.h"
#include "desktop/ui/TesserForm.h"
#include "desktop/ui/tests/DesktopInstallBed.h"
#include "engine/tests/FakeEngineUi.h"
#include "engine/ui/testing/DropEvents.h"
#include "engine/ui/testing/QtTestApplication.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::Drop;
using testing::UrlData;

// Records each drag and ends it with the action given; during the drag it can act as the person would.
class RecordingDrag : public IDragExecutor {
 public:
  // Owns the data until it returns, so during may read it but must not keep a reference. The drag
  // is recorded first, which lets during and the caller find it in the lists.
  Qt::DropAction Execute(QWidget& source, std::unique_ptr<QMimeData> data) override {
    sources.push_back(&source);
    formats.push_back(data->formats());
    std::vector<std::string> files;
    for (const QUrl& url : data->urls()) files.push_back(url.toLocalFile().toStdString());
    drags.push_back(files);
    // Runs while the caller is still waiting for the drag to end, so the window is met in its
    // state during a drag.
    if (during) during(*data);
    return action;
  }

  std::vector<QWidget*> sources;
  std::vector<QStringList> formats;
  std::vector<std::vector<std::string>> drags;
  // Empty unless a test sets it, and then skipped.
  std::function<void(const QMimeData&)> during;
  Qt::DropAction action = Qt::CopyAction;
};

class DragDropTest : public testing::DesktopInstallBed {
 protected:
  // The window is shown here because the mouse tests need items that have been laid out and have a
  // place in the viewport.
  std::unique_ptr<TTesserForm> Open() {
    TTesserFormServices services;
    services.Messages = &messages;
    services.Engine.Ui = &ui;
    services.Drag = &drag;
    auto window = std::make_unique<TTesserForm>(std::move(services));
    window->show();
    return window;
  }

  // Without a parent the index counts top-level items, with one its children. A child has a usable
  // rectangle only while its parent is expanded, so expand the archive before asking for an entry.
  static QPoint CenterOf(TTesserForm& window, int index, QTreeWidgetItem* parent = nullptr) {
    QTreeWidgetItem* item = parent ? parent->child(index) : window.FileView->topLevelItem(index);
    return window.FileView->visualItemRect(item).center();
  }
  // Sends the event straight to the viewport, so it has been handled when the call returns. A move
  // has no button of its own; the left button is given as held, as in a real drag.
  static void Move(TTesserForm& window, QPoint to) {
    QMouseEvent move(QEvent::MouseMove, QPointF(to), window.FileView->viewport()->mapToGlobal(QPointF(to)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.FileView->viewport(), &move);
  }

  testing::ScriptedMessages messages;
  testing::FakeEngineUi ui;
  RecordingDrag drag;
};

TEST_F(DragDropTest, DroppedFileUrlsJoinTheViewerFromTheDropZoneAndTheViewer) {
  const std::string a = dir / "a.txt";
  const std::string b = dir / "b c.txt";
  const std::string c = dir / "d.txt";
  for (const std::string& file : {a, b, c}) Touch(file);
  auto window = Open();

  // The web address stands between two local files: it is skipped and the others keep their order.
  // The space in "b c.txt" must survive the way through the URL and back.
  const auto files =
      UrlData({QUrl::fromLocalFile(QString::fromStdString(a)), QUrl("https://example.test/x.txt"),
               QUrl::fromLocalFile(QString::fromStdString(b))});
  EXPECT_TRUE(Drop(*window->TesserDrop, *files));
  // A drop on the zone also expands the window, which shows the viewer the files went to.
  EXPECT_TRUE(window->Expanded());
  EXPECT_EQ(window->ViewerPaths(), (std::vector<std::string>{a, b}));

  const auto one = UrlData({QUrl::fromLocalFile(QString::fromStdString(c))});
  EXPECT_TRUE(Drop(*window->FileView->viewport(), *one));
  EXPECT_EQ(window->ViewerPaths(), (std::vector<std::string>{a, b, c}));

  // Nothing that is a local file: refused on both.
  const auto web = UrlData({QUrl("https://example.test/y.txt")});
  QMimeData text;
  // The text is the path of an existing file, but plain text is no file URL and is refused like
  // the web address.
  text.setText(QString::fromStdString(a));
  for (QWidget* target : {static_cast<QWidget*>(window->TesserDrop), window->FileView->viewport()}) {
    EXPECT_FALSE(Drop(*target, *web));
    EXPECT_FALSE(Drop(*target, text));
  }
  EXPECT_EQ(window->ViewerPaths().size(), 3u);
}

TEST_F(DragDropTest, ADragStartsAfterTwentyPixelsWithTheSelectionAndOnlyOncePerPress) {
  const std::string a = dir / "a.txt";
  const std::string b = dir / "b.txt";
  Touch(a);
  Touch(b);
  auto window = Open();
  window->AddToViewer({a, b});
  QWidget* viewport = window->FileView->viewport();
  // A plain click selects a alone, and the Ctrl press that follows adds b, so the drag starts with
  // two files selected.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, CenterOf(*window, 0));
  const QPoint press = CenterOf(*window, 1);
  QTest::mousePress(viewport, Qt::LeftButton, Qt::ControlModifier, press);
  ASSERT_EQ(window->FileView->Tree().SelectionCount(), 2);

  // Each axis is measured by itself: 19 and 19 make about 27 pixels along the diagonal and still
  // start nothing, while 20 and 0 below are enough.
  Move(*window, press + QPoint(19, 19));
  Move(*window, press + QPoint(-19, -19));
  EXPECT_TRUE(drag.drags.empty());
  Move(*window, press + QPoint(20, 0));
  ASSERT_EQ(drag.drags.size(), 1u);
  EXPECT_EQ(drag.drags[0], (std::vector<std::string>{a, b}));
  EXPECT_TRUE(drag.formats[0].contains("text/uri-list"));
  // The mouse events went to the viewport, but the drag names the tree view as its source.
  EXPECT_EQ(drag.sources[0], window->FileView);
  EXPECT_TRUE(window->FileView->isEnabled());

  // Well past the threshold again, but the button hasn't been released since the first drag, so
  // nothing new starts.
  Move(*window, press + QPoint(0, 40));
  EXPECT_EQ(drag.drags.size(), 1u) << "one press, one drag";
  // The release ends the first press, so that the next one can start a drag of its own.
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::ControlModifier, press);
  const QPoint again = CenterOf(*window, 0);  // a plain press: a alone
  QTest::mousePress(viewport, Qt::LeftButton, {}, again);
  // Upwards this time: a distance of exactly 20 counts in the negative direction too.
  Move(*window, again + QPoint(0, -20));
  ASSERT_EQ(drag.drags.size(), 2u);
  EXPECT_EQ(drag.drags[1], std::vector<std::string>{a});
}

TEST_F(DragDropTest, AnArchiveEntryIsExtractedBeforeItIsDraggedAndTheViewerIgnoresItsOwnDrop) {
  const std::string zip = dir / "box.zip";
  Touch(dir / "e.txt", "entry text");
  // Zipped from inside the folder, so the entry is called e.txt without a path. The loose e.txt
  // stays in that folder, which is why the test later checks where the dragged file lies and not
  // just its name.
  ASSERT_EQ(std::system(("cd '" + dir.Path().string() + "' && zip -q box.zip e.txt").c_str()), 0);
  auto window = Open();
  window->AddToViewer({zip});
  QTreeWidgetItem* archive = window->FileView->topLevelItem(0);
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(archive->childCount(), 1);
  // The entry has no place in the viewport until its archive is expanded, and the press below
  // needs one.
  window->FileView->Tree().SetExpanded(*window->FileView->NodeOf(archive), true);
  const QPoint press = CenterOf(*window, 0, archive);
  QTest::mousePress(window->FileView->viewport(), Qt::LeftButton, {}, press);
  ASSERT_EQ(window->FileView->Tree().SelectionCount(), 1);

  // The person drops the files back on the viewer during the drag; meanwhile the sweep waits.
  bool taken = true;
  // Both flags start with the outcome the test rejects, so it also fails if the callback doesn't
  // run.
  bool swept_during_drag = true;
  const std::string loose = window->Dirs().WorkDir + "loose.txt";
  drag.during = [&](const QMimeData& data) {
    taken = Drop(*window->FileView->viewport(), data);
    Touch(loose);
    // Asks for a sweep in the middle of the drag. The loose file in the work folder must survive
    // it, and the same call after the drag removes it.
    window->ShredTick();
    swept_during_drag = !fs::exists(loose);
  };
  Move(*window, press + QPoint(25, 0));
  ASSERT_EQ(drag.drags.size(), 1u);
  ASSERT_EQ(drag.drags[0].size(), 1u);
  const std::string dragged = drag.drags[0][0];
  EXPECT_EQ(fs::path(dragged).filename(), "e.txt");
  // A search from position 0 backwards can match only at the start, so this asks whether the path
  // begins with the work folder.
  EXPECT_EQ(dragged.rfind(window->Dirs().WorkDir, 0), 0u) << dragged;
  EXPECT_EQ(testing::FileText(dragged), "entry text");
  EXPECT_FALSE(taken);
  EXPECT_EQ(window->ViewerPaths(), std::vector<std::string>{zip});
  EXPECT_FALSE(swept_during_drag);
  window->ShredTick();
  EXPECT_FALSE(fs::exists(loose));
  EXPECT_TRUE(fs::exists(dragged)) << "held for its grace period";
}

TEST(ExecuteDrag, NothingToDragGivesZeroACopyTwoAnythingElseOne) {
  QWidget source;
  RecordingDrag drag;
  // An empty list is answered before the executor is called, as its empty record shows.
  EXPECT_EQ(ExecuteDrag(drag, source, {}), kDragNothing);
  EXPECT_TRUE(drag.drags.empty()) << "no drag started";
  const struct {
    Qt::DropAction action;
    int result;
  } cases[] = {
      {Qt::CopyAction, kDragCopied}, {Qt::MoveAction, kDragCancelled}, {Qt::IgnoreAction, kDragCancelled}};
  // Only a copy counts as taken. A move gives the same result as a drag that nobody accepted.
  for (const auto& c : cases) {
    drag.action = c.action;
    // The paths needn't exist, since they are only turned into URLs. The one with a space is
    // compared after the loop to show that it comes back unchanged.
    EXPECT_EQ(ExecuteDrag(drag, source, {"/tmp/x y", "/tmp/z"}), c.result);
  }
  EXPECT_EQ(drag.drags.back(), (std::vector<std::string>{"/tmp/x y", "/tmp/z"}));
}

}  // namespace
}  // namespace tesser

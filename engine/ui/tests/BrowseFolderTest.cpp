/*
 * Drives TBrowseFolder through its real modal dialog, with the test acting from the object's own
 * events. OnInitialized and OnSelectionChanged run while Execute is still blocked, so a handler
 * has to accept or reject the embedded file view, or Execute would not return. Steps that must
 * come after a handler has finished are queued with WhenIdle. The results are read from the object
 * once Execute is back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ui/BrowseFolder.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

QFileDialog& ViewOf(QWidget* dialog) { return *dialog->findChild<QFileDialog*>(); }

// Highlights the folder in the dialog's view, as a click on it does.
void Highlight(QWidget* dialog, const std::string& folder) {
  QFileDialog& view = ViewOf(dialog);
  const QString path = QString::fromStdString(folder);
  // The view has to list the parent, so that the folder itself is a row that can be made current.
  view.setDirectory(QFileInfo(path).absolutePath());
  auto* model = view.findChild<QFileSystemModel*>();
  auto* list = view.findChild<QListView*>(QStringLiteral("listView"));
  // A failed assertion leaves only this helper; the calling test goes on.
  ASSERT_TRUE(model != nullptr && list != nullptr);
  list->setCurrentIndex(model->index(path));
}

// Chooses the folder and confirms, as the dialog's own button does.
void Choose(QWidget* dialog, const std::string& folder) {
  Highlight(dialog, folder);
  // accept is protected in QFileDialog but public in QDialog, and the virtual call still reaches
  // the file dialog's version.
  static_cast<QDialog&>(ViewOf(dialog)).accept();
}

TEST(BrowseFolder, CancelGivesFalse) {
  TBrowseFolder browse;
  // Rejecting as soon as the dialog is initialised is the whole of the person's part here.
  browse.OnInitialized = [](QWidget* dialog, int) { ViewOf(dialog).reject(); };
  EXPECT_FALSE(browse.Execute());
  EXPECT_FALSE(browse.Showing());
  EXPECT_EQ(browse.Path(), "");
}

TEST(BrowseFolder, ChosenFolderGivesTrueAndItsPath) {
  testing::TempDir root;
  const std::string folder = root / "Old TesserMail";
  std::filesystem::create_directory(folder);
  TBrowseFolder browse;
  browse.Title = "Select the TesserMail 2.1x File Directory";
  // An arbitrary value that both events must hand back unchanged.
  browse.CallbackParam = 42;
  std::vector<int> params;
  QString shown_title;
  browse.OnInitialized = [&](QWidget* dialog, int param) {
    params.push_back(param);
    for (const QLabel* label : dialog->findChildren<QLabel*>())
      if (label->text() == "Select the TesserMail 2.1x File Directory") shown_title = label->text();
    Choose(dialog, folder);
  };
  browse.OnSelectionChanged = [&](QWidget*, int param, const std::string&) { params.push_back(param); };
  ASSERT_TRUE(browse.Execute());
  EXPECT_EQ(browse.Path(), folder);
  EXPECT_EQ(browse.DisplayName(), "Old TesserMail");
  EXPECT_EQ(shown_title, "Select the TesserMail 2.1x File Directory") << "the title stands above the view";
  // One entry comes from OnInitialized, so a second proves that OnSelectionChanged fired too.
  ASSERT_GE(params.size(), 2u) << "both events fired";
  for (int param : params) EXPECT_EQ(param, 42);
}

TEST(BrowseFolder, ExecuteFromItsOwnSelectionHandlerRaises) {
  TBrowseFolder browse;
  std::string raised;
  browse.OnSelectionChanged = [&](QWidget* dialog, int, const std::string&) {
    // The selection may be reported more than once; only the first report tries the nested call.
    if (!raised.empty()) return;
    try {
      browse.Execute();
      // Reached only if the nested call did not throw; the text then fails the comparison below
      // instead of leaving raised empty.
      raised = "nothing";
    } catch (const EBrowseFolder& e) {
      raised = e.what();
    }
    ViewOf(dialog).reject();
  };
  EXPECT_FALSE(browse.Execute());
  EXPECT_EQ(raised, "The browse dialog is already showing.");
  EXPECT_FALSE(browse.Showing());
  // A second object may show its own dialog meanwhile.
  TBrowseFolder outer, inner;
  bool inner_ran = false;
  inner.OnInitialized = [&](QWidget* dialog, int) {
    inner_ran = true;
    ViewOf(dialog).reject();
  };
  outer.OnInitialized = [&](QWidget* dialog, int) {
    // The inner dialog runs its whole modal loop inside the outer one's handler, and the outer is
    // rejected only afterwards.
    EXPECT_FALSE(inner.Execute());
    ViewOf(dialog).reject();
  };
  EXPECT_FALSE(outer.Execute());
  EXPECT_TRUE(inner_ran);
}

TEST(BrowseFolder, HandlerExceptionEndsTheDialogAndComesOut) {
  TBrowseFolder browse;
  // The handler never closes the dialog, so Execute can return only because the exception ends it.
  browse.OnInitialized = [](QWidget*, int) { throw EBrowseFolder("handler failed"); };
  EXPECT_THROW(browse.Execute(), EBrowseFolder);
  EXPECT_FALSE(browse.Showing());
  browse.OnInitialized = [](QWidget* dialog, int) { ViewOf(dialog).reject(); };
  EXPECT_FALSE(browse.Execute()) << "usable again";
}

TEST(BrowseFolder, FullPathShowsTheShortenedSelection) {
  testing::TempDir root;
  const std::string deep = root / "aaaaaaaaaaaa/bbbbbbbbbbbb/cccccccccccc";
  std::filesystem::create_directories(deep);
  TBrowseFolder browse;
  browse.ShowFullPath = true;
  std::vector<QString> status_texts;
  // After the first selection (the root) has been reported.
  browse.OnInitialized = [&](QWidget* dialog, int) {
    // The dialog pointer is captured by value because the parameter is gone when the queued call
    // runs; browse and deep outlive Execute and may be references.
    testing::WhenIdle([&, dialog] { Highlight(dialog, deep); });
  };
  browse.OnSelectionChanged = [&](QWidget* dialog, int, const std::string& path) {
    // Reports of other folders, such as the root, are ignored, so the dialog stays open until the
    // deep one is selected.
    if (path != deep) return;
    // The status line is updated after the handler: look once the event loop runs again.
    testing::WhenIdle([&status_texts, dialog] {
      for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text().startsWith("/...")) status_texts.push_back(label->text());
      ViewOf(dialog).reject();
    });
  };
  browse.Execute();
  ASSERT_FALSE(status_texts.empty());
  // The three names with their slashes already take 38 characters (3 * 12 + 2), so the path
  // exceeds 35 wherever the temporary folder lies and must be shortened.
  EXPECT_LE(status_texts.back().size(), 35);
  EXPECT_TRUE(status_texts.back().endsWith("/cccccccccccc")) << status_texts.back().toStdString();
}

TEST(BrowseFolder, SpecialFolders) {
  const std::string home = QDir::homePath().toStdString();
  std::filesystem::create_directories(home + "/Documents");
  EXPECT_EQ(SpecialFolderPath(foMyComputer), "/");
  EXPECT_EQ(SpecialFolderPath(foPersonal), home + "/Documents");
  // These have no folder of their own here and fall back to the home folder.
  for (TSHFolders folder : {foPrinters, foNetwork, foRecycleBin, foControls, foNetworkNeighborhood})
    EXPECT_EQ(SpecialFolderPath(folder), home) << folder;
  // The numeric values are pinned too, so reordering or renumbering the constants fails here.
  EXPECT_EQ(static_cast<int>(foMyComputer), 17);
  EXPECT_EQ(static_cast<int>(foTemplates), 21);
  EXPECT_EQ(bfBrowseForPrinter, 0x2000u);
}

}  // namespace
}  // namespace tesser

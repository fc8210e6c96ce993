// The main window's side of the file viewer: the session over the viewer's tree, and what the viewer
// asks of its window.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "desktop/ui/MSTreeView.h"
#include "desktop/ui/TesserForm.h"
#include "desktop/ui/ViewerIcons.h"
#include "platform/MessagePump.h"

namespace tesser {

// Must run before anything else here that uses viewer_, since the methods below dereference it
// unchecked. The tree's callbacks capture the window and read viewer_ at the moment of the event.
void TTesserForm::BuildViewer() {
  viewer_ = std::make_unique<TViewerSession>(
      FileView->Tree(), *file_set_, *this, holds_,
      TViewerContext{dirs_.WorkDir, settings_.ExpandLinks, settings_.ShredTimes});
  // A node without Data gets an empty icon, as there is no kind or path to look one up by.
  FileView->IconFor = [](const TMSTreeNode& node) {
    return node.Data != nullptr ? ViewerNodeIcon(node.Data->Kind, node.Data->FullPath, node.Data->Name)
                                : QIcon();
  };
  FileView->OnNodeClick = [this](TMSTreeNode&, Qt::MouseButton) { viewer_->Click(); };
  FileView->OnNodeDoubleClick = [this](TMSTreeNode&) { viewer_->DoubleClick(); };
  FileView->OnRemoveKeys = [this] { viewer_->RemoveFromViewer(false); };
  viewer_->OnOpenFTPFolder = [this](TMSTreeNode& folder) { OpenFTPFolder(folder); };
}

void TTesserForm::AddToViewer(const std::vector<std::string>& paths) { viewer_->AddToViewer(paths); }

std::vector<std::string> TTesserForm::ViewerPaths() const {
  std::vector<std::string> paths;
  // Only the top level is read, in tree order; children of an expanded folder or archive are not
  // listed.
  for (const auto& node : FileView->Tree().TopNodes())
    if (node->Data != nullptr) paths.push_back(node->Data->FullPath);
  return paths;
}

void TTesserForm::ClearViewer() { viewer_->RemoveFromViewer(true); }

std::vector<std::string> TTesserForm::CollectDragFiles() {
  std::vector<std::string> files;
  viewer_->CollectDragFiles(files);
  return files;
}

// Shown first because Expand restores a minimized window but does not show a hidden one. If the
// logon fails the result is false and the window stays visible.
bool TTesserForm::ExpandAndLogon() {
  show();
  return Expand();
}

void TTesserForm::ShowBusy(const std::string& text) {
  UILabel->setText(QString::fromStdString(text));
  UIPanel->show();
  UIPanel->raise();
  // Lets the panel be painted before the caller's work holds up the event loop.
  ProcessMessages();
}

void TTesserForm::HideBusy() { UIPanel->hide(); }

void TTesserForm::SetStatusPanel1(const std::string& text) {
  StatusPanels[1]->setText(QString::fromStdString(text));
  // The window is narrower than the panel: the whole line is one hover away.
  StatusPanels[1]->setToolTip(QString::fromStdString(text));
}

void TTesserForm::ApplyActions(const TViewerActions& actions) {
  ArchiveButton->setEnabled(actions.ArchiveButton);
  ExtractButton->setEnabled(actions.ExtractButton);
  ShredButton->setEnabled(actions.ShredButton);
  SignButton->setEnabled(actions.SignButton);
  const QList<QAction*> items = FileViewPopUp->actions();
  // Matched to the popup's items by position, so this order must follow the menu's, separators
  // included: actions.Extract is entry 5 and shows or hides items[5]. Items past the twelfth keep
  // their visibility.
  const bool shown[] = {actions.Open,          actions.Close,
                        actions.Separator1,    actions.TesserArchive,
                        actions.WinZipArchive, actions.Extract,
                        actions.Shred,         actions.Sign,
                        actions.Separator2,    actions.RemoveFromViewer,
                        actions.ClearViewer,   actions.Separator3};
  for (int i = 0; i < static_cast<int>(std::size(shown)) && i < items.size(); ++i)
    items[i]->setVisible(shown[i]);
}

}  // namespace tesser

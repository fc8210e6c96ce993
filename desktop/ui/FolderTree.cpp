/*
 * Shows a read-only file system model as a single-column folder tree and reports changes of the
 * current folder through a callback. Selection by code and by the user take the same signal path,
 * and quiet_ tells them apart.
 */
#include "desktop/ui/FolderTree.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>

namespace tesser {

TFolderTree::TFolderTree(QWidget* parent) : QTreeView(parent), model_(new QFileSystemModel(this)) {
  setObjectName(QStringLiteral("FolderTree"));
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setReadOnly(true);
  model_->setRootPath(QStringLiteral("/"));
  setModel(model_);
  // Leaves only the name column; the model's other columns hold details such as size and date.
  for (int column = 1; column < model_->columnCount(); ++column) hideColumn(column);
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Must follow setModel, which gives the view a new selection model; a connection made earlier
  // would listen to the old one.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    if (!quiet_ && OnFolderChanged && current.isValid())
      OnFolderChanged(model_->filePath(current).toStdString());
  });
}

bool TFolderTree::SelectFolder(const std::string& folder) {
  const QString path = QString::fromStdString(folder);
  if (!QFileInfo(path).isDir()) return false;
  const QModelIndex index = model_->index(path);
  if (!index.isValid()) return false;
  // Mutes only the callback. Blocking the selection model's signals instead would also keep the
  // view from following the change.
  quiet_ = true;
  setCurrentIndex(index);
  quiet_ = false;
  scrollTo(index);
  return true;
}

std::string TFolderTree::CurrentFolder() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? model_->filePath(current).toStdString() : std::string();
}

}  // namespace tesser

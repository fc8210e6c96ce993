#pragma once
// TFolderTree: the file system's folders, and only folders, as a tree to pick a target folder from.
// Nothing here raises.
#include <QTreeView>
#include <functional>
#include <string>

class QFileSystemModel;

namespace tesser {

class TFolderTree : public QTreeView {
 public:
  explicit TFolderTree(QWidget* parent = nullptr);

  // Told with the folder that became current.
  std::function<void(const std::string& folder)> OnFolderChanged;

  // Makes the folder current and shows it, without telling OnFolderChanged; False when it is not a folder.
  bool SelectFolder(const std::string& folder);
  // The current folder; empty when none is.
  std::string CurrentFolder() const;
  QFileSystemModel& Model() const { return *model_; }

 private:
  QFileSystemModel* model_;
  bool quiet_ = false;
};

}  // namespace tesser

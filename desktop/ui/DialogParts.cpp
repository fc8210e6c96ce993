#include "desktop/ui/DialogParts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include "desktop/DesktopStrings.h"
#include "desktop/RecentFolders.h"
#include "desktop/ui/FolderTree.h"
#include "engine/CryptoCom.h"

namespace tesser {

TTargetFolder::TTargetFolder(QWidget* parent, int x, int y, int width, int tree_height,
                             std::string lists_file, std::string_view section,
                             const std::string& desktop_folder, const char* caption)
    : lists_file_(std::move(lists_file)), section_(section) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setGeometry(x, y, width, 18);
  box_ = new QComboBox(parent);
  box_->setObjectName(QStringLiteral("TargetFolderBox"));
  box_->setEditable(true);
  box_->setInsertPolicy(QComboBox::NoInsert);
  box_->setGeometry(x, y + 18, width, 24);
  recent_ = ReadRecentFolders(lists_file_, section_);
  for (const std::string& folder : recent_) box_->addItem(QString::fromStdString(folder));
  box_->setEditText(QString::fromStdString(desktop_folder));

  tree_ = new TFolderTree(parent);
  tree_->setGeometry(x, y + 48, width, tree_height);
  tree_->SelectFolder(desktop_folder);
  tree_->OnFolderChanged = [this](const std::string& folder) {
    box_->setEditText(QString::fromStdString(folder));
  };
  height_ = 48 + tree_height;
}

std::string TTargetFolder::Folder() const {
  std::string folder = box_->currentText().trimmed().toStdString();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

void TTargetFolder::Remember() {
  const std::string folder = Folder();
  if (folder.empty() || !RememberableFolder(folder)) return;
  PushRecentFolder(recent_, folder);
  WriteRecentFolders(lists_file_, section_, recent_);
}

void MakeFilesChoice(QWidget* parent, int x, int y, QRadioButton*& all_files, QRadioButton*& selected_files) {
  auto* files = new QButtonGroup(parent);
  all_files = new QRadioButton(QString::fromStdString(TAppStrings{}.AllFiles), parent);
  all_files->setObjectName(QStringLiteral("AllFiles"));
  all_files->setGeometry(x, y, 120, 22);
  selected_files = new QRadioButton(QString::fromStdString(TAppStrings{}.SelectedFiles), parent);
  selected_files->setObjectName(QStringLiteral("SelectedFiles"));
  selected_files->setGeometry(x + 130, y, 140, 22);
  files->addButton(all_files);
  files->addButton(selected_files);
  selected_files->setChecked(true);
}

std::string WithReason(const std::string& text, const TTesserCrypto& engine) {
  return engine.LastError.empty() ? text : text + "\n" + engine.LastError;
}

}  // namespace tesser

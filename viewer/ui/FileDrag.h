#pragma once
// TFileDrag: makes its owner window take files dropped on it and reports each drop as three lists in the
// same order: full paths, file names and extensions (SplitDroppedPath). It watches the owner's events;
// only local files of a drop's "text/uri-list" count. An owner that is not a widget never takes a drop.
// The filter is a child of its owner and goes with it.
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace tesser {

class TFileDrag final : public QObject {
 public:
  explicit TFileDrag(QObject* owner);
  ~TFileDrag() override;

  const std::vector<std::string>& NameWithPath() const { return name_with_path_; }
  const std::vector<std::string>& NameOnly() const { return name_only_; }
  const std::vector<std::string>& Extension() const { return extension_; }
  int FileCount() const { return file_count_; }

  bool EnableDrop() const { return enable_drop_; }
  // Whether the owner takes drops; stays false without a widget owner.
  void SetEnableDrop(bool enable);

  // Called once a drop has been read into the lists.
  std::function<void(TFileDrag& sender)> OnDrop;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ReadDrop(const std::vector<std::string>& files);

  QPointer<QWidget> owner_;
  bool enable_drop_ = false;
  int file_count_ = 0;
  std::vector<std::string> name_with_path_;
  std::vector<std::string> name_only_;
  std::vector<std::string> extension_;
};

}  // namespace tesser

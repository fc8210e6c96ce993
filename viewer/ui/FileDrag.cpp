/*
 * Answers the drag events of a widget from outside, as an event filter, so the widget's class
 * needs no drag code. Enter and move events are accepted while dropping is enabled and the drag
 * carries local files; a drop under the same conditions goes to ReadDrop, which fills the lists
 * and then calls OnDrop.
 */
#include "viewer/ui/FileDrag.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QWidget>

#include "engine/ui/DroppedFiles.h"
#include "viewer/DroppedPath.h"

namespace tesser {
namespace {

// The local files the drag carries; none when it carries no data.
std::vector<std::string> FilesOf(const QDropEvent& event) {
  if (event.mimeData() == nullptr) return {};
  return DroppedFiles(*event.mimeData());
}

}  // namespace

TFileDrag::TFileDrag(QObject* owner) : QObject(owner), owner_(qobject_cast<QWidget*>(owner)) {
  if (owner_) owner_->installEventFilter(this);
  SetEnableDrop(owner_ != nullptr);
}

TFileDrag::~TFileDrag() {
  // The guarded pointer is already null when the owner itself is being destroyed, and then there
  // is nothing left to undo.
  if (!owner_) return;
  owner_->removeEventFilter(this);
  owner_->setAcceptDrops(false);
}

void TFileDrag::SetEnableDrop(bool enable) {
  enable_drop_ = enable && owner_;
  if (owner_) owner_->setAcceptDrops(enable_drop_);
}

bool TFileDrag::eventFilter(QObject* watched, QEvent* event) {
  if (watched != owner_.data()) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
      auto& drag = static_cast<QDragMoveEvent&>(*event);
      if (enable_drop_ && !FilesOf(drag).empty()) {
        drag.acceptProposedAction();
      } else {
        drag.ignore();
      }
      // Returning true keeps the event from the widget, also when the drag was refused.
      return true;
    }
    case QEvent::Drop: {
      auto& drop = static_cast<QDropEvent&>(*event);
      const std::vector<std::string> files = FilesOf(drop);
      if (!enable_drop_ || files.empty()) {
        drop.ignore();
        return true;
      }
      drop.acceptProposedAction();
      ReadDrop(files);
      return true;
    }
    default:
      return false;
  }
}

// Clearing first makes the lists describe the latest drop alone, with one index standing for the
// same file in all three.
void TFileDrag::ReadDrop(const std::vector<std::string>& files) {
  name_with_path_.clear();
  name_only_.clear();
  extension_.clear();
  file_count_ = static_cast<int>(files.size());
  for (const std::string& path : files) {
    TDroppedPath split = SplitDroppedPath(path);
    name_with_path_.push_back(path);
    name_only_.push_back(std::move(split.NameOnly));
    extension_.push_back(std::move(split.Extension));
  }
  // The handler runs last so that it finds the lists and the count complete; it may be unset.
  if (OnDrop) OnDrop(*this);
}

}  // namespace tesser

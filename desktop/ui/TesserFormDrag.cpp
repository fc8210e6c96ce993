// Drag and drop of the main window: local files dropped on the drop zone or the viewer go to the viewer,
// and a press in the viewer that moves far enough drags the selection's files out.
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>

#include "desktop/ui/MSTreeView.h"
#include "desktop/ui/TesserForm.h"

namespace tesser {

bool TTesserForm::DropEvent(QObject* watched, QEvent* event) {
  const bool on_viewer = watched == FileView->viewport();
  if (watched != TesserDrop && !on_viewer) return false;
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  auto& drop = static_cast<QDropEvent&>(*event);
  // The viewer's own files dropped back on it stay where they are.
  const bool own_drag = on_viewer && (drag_running_ || drop.source() == FileView || drop.source() == watched);
  const bool files = drop.mimeData() != nullptr && !DroppedFiles(*drop.mimeData()).empty();
  if (own_drag || !files) {
    drop.ignore();
    return true;
  }
  drop.setDropAction(Qt::CopyAction);
  drop.accept();
  if (type == QEvent::Drop) AddToViewer(DroppedFiles(*drop.mimeData()));
  return true;
}

bool TTesserForm::DragStartEvent(QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    const auto& press = static_cast<QMouseEvent&>(*event);
    if (press.button() == Qt::LeftButton) {
      press_position_ = press.position().toPoint();
      dragging_ = false;
    }
    return false;
  }
  if (event->type() != QEvent::MouseMove) return false;
  const auto& move = static_cast<QMouseEvent&>(*event);
  if (!(move.buttons() & Qt::LeftButton) || dragging_) return false;
  if (!StartsDrag(press_position_, move.position().toPoint())) return false;
  if (FileView->Tree().SelectionCount() == 0) return false;
  // One press starts at most one drag: the flag stays until the next press.
  dragging_ = true;
  FileView->setEnabled(false);
  drag_running_ = true;
  ExecuteDrag(*drag_, *FileView, CollectDragFiles());
  drag_running_ = false;
  FileView->setEnabled(true);
  return true;
}

}  // namespace tesser

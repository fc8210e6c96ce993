#pragma once
// Files in and out of the desktop program by drag and drop: the local file paths of a drop's data
// ("text/uri-list", DroppedFiles of engine/ui/DroppedFiles.h), the distance a press must move before it
// starts a drag, and the drag itself as a list of file URLs offered for copying, through an executor that
// tests replace. Nothing here raises.
#include <QMimeData>
#include <QPoint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/DroppedFiles.h"

class QWidget;

namespace tesser {

inline constexpr int kDragDistance = 20;

// A move with the left button from press to now starts a drag: kDragDistance pixels either way.
bool StartsDrag(QPoint press, QPoint now);

// Runs the drag of the data from the source; the action the drop ended with (Qt::IgnoreAction: none).
class IDragExecutor {
 public:
  virtual ~IDragExecutor() = default;
  virtual Qt::DropAction Execute(QWidget& source, std::unique_ptr<QMimeData> data) = 0;
};

// The executor of the program: a QDrag that offers the copy action.
class TQDragExecutor final : public IDragExecutor {
 public:
  Qt::DropAction Execute(QWidget& source, std::unique_ptr<QMimeData> data) override;
};

inline constexpr int kDragNothing = 0;
inline constexpr int kDragCancelled = 1;
inline constexpr int kDragCopied = 2;

// Offers the files as URLs for copying: kDragNothing for an empty list (no drag starts), kDragCopied when
// they were dropped with the copy action, kDragCancelled otherwise.
int ExecuteDrag(IDragExecutor& executor, QWidget& source, const std::vector<std::string>& files);

}  // namespace tesser

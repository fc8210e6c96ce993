/*
 * Reads the mouse cursor's global screen position afresh on each call.
 */
#include "engine/ui/QtCursorPosition.h"

#include <QCursor>
#include <QPoint>

namespace tesser {

TCursorPoint TQtCursorPosition::Current() const {
  const QPoint p = QCursor::pos();
  return {p.x(), p.y()};
}

}  // namespace tesser

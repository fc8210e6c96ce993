/*
 * Decides when a pressed mouse has moved far enough to start a drag, and offers local files as
 * URLs through the given executor.
 */
#include "desktop/ui/DragDrop.h"

#include <QDrag>
#include <QList>
#include <QUrl>
#include <QWidget>
#include <cstdlib>

namespace tesser {

bool StartsDrag(QPoint press, QPoint now) {
  // Each axis counts alone: 20 pixels across is enough, 19 across and 19 down is not.
  return std::abs(now.x() - press.x()) >= kDragDistance || std::abs(now.y() - press.y()) >= kDragDistance;
}

Qt::DropAction TQDragExecutor::Execute(QWidget& source, std::unique_ptr<QMimeData> data) {
  auto* drag = new QDrag(&source);  // Qt frees it with the source
  // The drag takes over the data, hence release().
  drag->setMimeData(data.release());
  return drag->exec(Qt::CopyAction, Qt::CopyAction);
}

int ExecuteDrag(IDragExecutor& executor, QWidget& source, const std::vector<std::string>& files) {
  if (files.empty()) return kDragNothing;
  QList<QUrl> urls;
  for (const std::string& file : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file)));
  auto data = std::make_unique<QMimeData>();
  data->setUrls(urls);
  return executor.Execute(source, std::move(data)) == Qt::CopyAction ? kDragCopied : kDragCancelled;
}

}  // namespace tesser

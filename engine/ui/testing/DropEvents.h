#pragma once
// Drops for tests of windows that take files: the data of a drop of URLs, and the drop itself as the
// window system delivers it (enter, then drop).
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QUrl>
#include <memory>
#include <vector>

namespace tesser::testing {

inline std::unique_ptr<QMimeData> UrlData(const std::vector<QUrl>& urls) {
  auto data = std::make_unique<QMimeData>();
  data->setUrls(QList<QUrl>(urls.begin(), urls.end()));
  return data;
}

// Whether both the enter and the drop were taken.
inline bool Drop(QObject& target, const QMimeData& data) {
  const QPoint at(10, 10);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &drop);
  return enter.isAccepted() && drop.isAccepted();
}

}  // namespace tesser::testing

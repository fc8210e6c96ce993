/*
 * Picks the local file paths out of a drop; without URLs the list is empty, and local URLs with an
 * empty path are skipped.
 */
#include "engine/ui/DroppedFiles.h"

#include <QList>
#include <QUrl>

namespace tesser {

std::vector<std::string> DroppedFiles(const QMimeData& data) {
  std::vector<std::string> files;
  if (!data.hasUrls()) return files;
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (!path.isEmpty()) files.push_back(path.toStdString());
  }
  return files;
}

}  // namespace tesser

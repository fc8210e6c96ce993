/*
 * Turns a viewer node's kind, path and name into an icon in three steps: a lookup name, the MIME
 * type its extension gives, and the theme icon of that type. NodeMimeName stops after the second
 * step and shares MimeOf with ViewerNodeIcon, so both see the same type.
 */
#include "desktop/ui/ViewerIcons.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QStyle>

namespace tesser {

namespace {

bool IsFolderKind(TViewerItemKind kind) {
  return kind == vkFolder || kind == vkArchiveFolder || kind == vkFTPFolder;
}

// The extension of the last name component, with its dot; "" without one.
std::string ExtensionOf(const std::string& name) {
  const auto slash = name.find_last_of('/');
  const auto dot = name.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.b/readme" gives "", while "a.b/x.tar.gz"
  // gives ".gz".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot);
}

QMimeType MimeOf(TViewerItemKind kind, const std::string& full_path, const std::string& name) {
  static const QMimeDatabase database;
  return database.mimeTypeForFile(QString::fromStdString(IconLookupName(kind, full_path, name)),
                                  QMimeDatabase::MatchExtension);
}

}  // namespace

std::string IconLookupName(TViewerItemKind kind, const std::string& full_path, const std::string& name) {
  if (kind == vkFTPSite) return "FTP.twftp";
  // A range test, so it depends on the order of the kinds in the enum.
  if (kind >= vkFolder && kind <= vkFile) return full_path;
  return "Tesser" + ExtensionOf(name);
}

QString NodeMimeName(TViewerItemKind kind, const std::string& full_path, const std::string& name) {
  return MimeOf(kind, full_path, name).name();
}

QIcon ViewerNodeIcon(TViewerItemKind kind, const std::string& full_path, const std::string& name) {
  QStyle* style = QApplication::style();
  if (IsFolderKind(kind))
    return QIcon::fromTheme(QStringLiteral("folder"), style->standardIcon(QStyle::SP_DirIcon));
  const QIcon generic = style->standardIcon(QStyle::SP_FileIcon);
  const QMimeType mime = MimeOf(kind, full_path, name);
  // Tried in order: the type's own icon, its generic one, then the style's file icon.
  return QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName(), generic));
}

}  // namespace tesser

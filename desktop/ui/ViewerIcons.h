#pragma once
// ViewerIcons: the small icon of a file viewer node. Folders (kinds vkFolder, vkArchiveFolder and
// vkFTPFolder) get the folder icon; every other node gets the icon that the MIME database finds for its
// lookup name, by name only (the file need not exist), with a generic file icon when the theme has none.
// Nothing here raises; every call needs the QApplication.
#include <QIcon>
#include <QString>
#include <string>

#include "desktop/ViewerPaths.h"

namespace tesser {

// The name an icon is looked up by: "FTP.twftp" for an FTP site, the full path for kinds vkFolder to
// vkFile, "Tesser" + the extension of the entry's name for archive entries and FTP items.
std::string IconLookupName(TViewerItemKind kind, const std::string& full_path, const std::string& name);

// The MIME type's name that the lookup name gives ("application/octet-stream" when nothing matches).
QString NodeMimeName(TViewerItemKind kind, const std::string& full_path, const std::string& name);

QIcon ViewerNodeIcon(TViewerItemKind kind, const std::string& full_path, const std::string& name);

}  // namespace tesser

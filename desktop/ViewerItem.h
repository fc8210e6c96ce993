#pragma once
// The file viewer's items: what each node of the viewer stands for, the two lists that own the items,
// and one archive to extract. Plain records; nothing here raises.
#include <memory>
#include <string>
#include <vector>

#include "desktop/ViewerPaths.h"

namespace tesser {

class IFtpClient;

struct TViewerItem {
  std::string Name;           // the node's text: file or folder name, entry name, account owner
  std::string DecryptedCopy;  // vkEncryptedArchive: its temporary Zip archive ("" when it did not open)
  std::string FullPath;       // file system path; an entry's stored name; an FTP item's remote path
  TViewerItemKind Kind = vkFile;
  TViewerItem* Parent = nullptr;          // the parent node's item; nullptr at top level
  std::shared_ptr<IFtpClient> FTPClient;  // vkFTPSite: the site's client (quits when its item goes)
};

// Which list owns an item: containers (kinds 0, 1, 3-8 and FTP folders) or files (9, 10-15, 18).
enum class TViewerList { None, Containers, Files };

struct TViewerItemLists {
  std::vector<std::unique_ptr<TViewerItem>> Containers;
  std::vector<std::unique_ptr<TViewerItem>> Files;
};

// One archive to extract: for a ".twf" the archive path is the ".twf" and the source its decrypted copy;
// for the others both are the archive. No entries: nothing is extracted.
struct TExtractJob {
  TViewerItemKind Kind = vkZip;
  std::string ArchivePath;
  std::string SourcePath;
  std::vector<std::string> Entries;
  std::vector<std::string> Folders;
};

}  // namespace tesser

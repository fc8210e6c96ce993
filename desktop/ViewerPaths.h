#pragma once
// Paths as the file viewer sees them: what kind of item a path is, folder listings, links, the files and
// base folder of a selection, and the small name helpers. Links play the part of shortcuts; no listing
// ever follows one, so a tree never leads outside itself. Nothing here raises.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tesser {

enum TViewerItemKind : std::uint8_t {
  vkFTPSite = 0,
  vkFolder = 1,
  vkArchiveFolder = 2,
  vkEncryptedArchive = 3,
  vkZip = 4,
  vkArj = 5,
  vkArc = 6,
  vkCab = 7,
  vkUue = 8,
  vkFile = 9,
  vkEncryptedEntry = 10,
  vkZipEntry = 11,
  vkArjEntry = 12,
  vkArcEntry = 13,
  vkCabEntry = 14,
  vkUueEntry = 15,
  vkShortcut = 16,
  vkFTPFolder = 17,
  vkFTPFile = 18,
};

// By lstat: missing vkFile, a link vkShortcut, a folder vkFolder; else by the extension in lower case
// (".twf", ".zip", ".arj", ".arc", ".cab", ".uue", ".lnk" a shortcut), any other vkFile.
TViewerItemKind ClassifyPath(const std::string& path);

// A link's target made absolute, through chains of up to kMaxLinkChain links; "" for a longer chain, an
// unreadable link, or anything that is not a link (a ".lnk" file names a target on another system).
inline constexpr int kMaxLinkChain = 8;
std::string ResolveShortcut(const std::string& path);

// folder + "/" + name for each folder and regular file of the folder (hidden ones too), in byte order;
// links and special files are left out, and links_left_out (when given) grows by the links. A name whose
// extension (from its last ".", compared exactly) is in skip_extensions is left out. An unreadable folder
// gives nothing.
std::vector<std::string> ListFolder(const std::string& folder,
                                    const std::vector<std::string>& skip_extensions = {},
                                    std::size_t* links_left_out = nullptr);

// The text before the last "/": "" for "/f" and for a name without a folder.
std::string ExtractFolderPart(std::string_view path);

// name + extension unless name already ends in it, compared without regard to case.
std::string EnsureExtension(std::string name, std::string_view extension);

struct TFileList {
  std::vector<std::string> Files;    // every path that is not a folder, and the files below each folder
  std::vector<std::string> Folders;  // every folder, a parent before its sub-folders
  std::string BaseFolder;            // no final "/"; every file and folder starts with it + "/"
};

// Paths that are folders (by lstat) go to Folders and their entries (ListFolder) are expanded in turn;
// every other path goes to Files. The base folder is the longest common folder of all paths, by whole
// components: /a/b/f1 and /c/f2 give the root, "".
TFileList ExpandFileList(const std::vector<std::string>& paths);

}  // namespace tesser

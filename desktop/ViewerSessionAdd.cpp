// Adding paths to the file viewer: folders, archives with their entries, encrypted archives opened into
// their decrypted copies, links and files.
#include <algorithm>

#include "desktop/ViewerKinds.h"
#include "desktop/ViewerSession.h"
#include "platform/PathNames.h"

namespace tesser {

namespace {

// Relies on the entry kinds standing in the enum in the same order as their archive kinds: the
// offset from vkZip is carried over to vkZipEntry, so vkZip gives vkZipEntry and a kind two places
// after vkZip gives the one two places after vkZipEntry. Reordering either run breaks the mapping.
TViewerItemKind EntryKindOf(TViewerItemKind archive) {
  return static_cast<TViewerItemKind>(archive - vkZip + vkZipEntry);
}

}  // namespace

std::string LinksLeftOutText(const std::string& folder, std::size_t links) {
  return folder + ": " + std::to_string(links) + (links == 1 ? " link was" : " links were") +
         " left out; the viewer follows no link inside a folder";
}

void TViewerSession::AddToViewer(const std::vector<std::string>& paths) {
  if (!host_.ExpandAndLogon()) return;
  host_.ShowBusy(kBuildingList);
  AddPathsToViewer(paths, nullptr);
  // AddPathsToViewer does not sort the tree itself, so a caller that uses it directly has to do
  // this too.
  tree_.Sort(&TViewerSession::CompareNodeTypes);
  host_.HideBusy();
  host_.RestartInactivityTimer();
}

void TViewerSession::AddPathsToViewer(const std::vector<std::string>& paths, TMSTreeNode* parent) {
  for (const std::string& path : paths) AddPath(WithoutTrailingSlash(path), parent, 0);
}

// Compares whole strings, which is why AddPath must get its paths without a trailing slash. Plain
// files are not looked at, so adding one twice makes two items.
bool TViewerSession::ContainerHasPath(const std::string& path) const {
  return std::any_of(lists_.Containers.begin(), lists_.Containers.end(),
                     [&path](const auto& item) { return item->FullPath == path; });
}

void TViewerSession::AddPath(const std::string& path, TMSTreeNode* parent, int link_depth) {
  // Holds for archives as well as folders, at any depth: when "/a/b" is already listed and "/a" is
  // added, "/a/b" stays where it is and is not repeated below "/a".
  if (ContainerHasPath(path)) return;
  const TViewerItemKind kind = ClassifyPath(path);
  switch (kind) {
    case vkFolder: {
      // The links of a folder and of every folder below it are told once, for the folder added.
      const bool outermost = links_left_out_ == nullptr;
      std::size_t links = 0;
      // Folders below come back through AddPath, find the pointer set and share this counter, so
      // only the outermost call reports.
      if (outermost) links_left_out_ = &links;
      AddFolder(path, parent);
      if (!outermost) return;
      // The counter is a local, so the pointer must be cleared before returning; that also lets
      // the next folder start its own count.
      links_left_out_ = nullptr;
      // A folder holding nothing but links gets no node, yet its links are still reported here.
      if (links > 0) host_.Messages().ShowError(LinksLeftOutText(path, links));
      return;
    }
    case vkEncryptedArchive:
      AddEncryptedArchive(path, parent);
      return;
    case vkZip:
    case vkArj:
    case vkArc:
    case vkCab:
    case vkUue:
      AddArchive(path, kind, parent);
      return;
    case vkShortcut:
      if (context_.ExpandLinks && link_depth == 0) {
        // ResolveShortcut follows a whole chain, so one step is all a link takes.
        if (const std::string target = ResolveShortcut(path); !target.empty()) {
          AddPath(WithoutTrailingSlash(target), parent, link_depth + 1);
          return;
        }
      }
      break;
    default:
      break;
  }
  // A link that is not expanded, or has no target, is stored as vkFile too, so the collectors
  // treat it like any other file.
  AddViewerNode(NewViewerItem(TViewerList::Files, path, ExtractFileName(path), vkFile), parent);
}

void TViewerSession::AddFolder(const std::string& path, TMSTreeNode* parent) {
  const std::vector<std::string> entries = ListFolder(path, {}, links_left_out_);
  if (entries.empty()) return;
  TMSTreeNode& node =
      AddViewerNode(NewViewerItem(TViewerList::Containers, path, ExtractFileName(path), vkFolder), parent);
  // Recursion through AddPath fills the sub-folders. The node already exists by then, so a folder
  // whose only content is an empty sub-folder stays in the tree without children.
  AddPathsToViewer(entries, &node);
}

void TViewerSession::AddEncryptedArchive(const std::string& path, TMSTreeNode* parent) {
  TTesserCrypto& engine = file_set_.Engine();
  file_set_.WorkFolder = context_.WorkFolder;
  // Only a password answered and found wrong earns another attempt.
  bool answered = false;
  auto previous = engine.OnPassword;
  if (previous) {
    // The wrapper refers to locals of this method, so the previous handler must be back in place
    // before it returns. Without a previous handler, answered stays false and a failure ends the
    // loop after one attempt.
    engine.OnPassword = [&answered, &previous](TTesserCrypto& sender, const std::string& file_name,
                                               std::string& password, bool& try_again) {
      previous(sender, file_name, password, try_again);
      answered = try_again;
    };
  }
  std::vector<std::string> entries;
  std::string zip_path;
  bool opened = false;
  for (int attempt = 0; attempt < kDecryptAttempts && !opened; ++attempt) {
    // Results of a failed attempt must not mix with those of the next.
    entries.clear();
    zip_path.clear();
    answered = false;
    opened = file_set_.DecryptFile(path, entries, zip_path);
    if (!opened && !answered) break;
  }
  engine.OnPassword = std::move(previous);

  TViewerItem& archive =
      NewViewerItem(TViewerList::Containers, path, ExtractFileName(path), vkEncryptedArchive);
  // From here the item answers for the decrypted copy: freeing the item shreds it. It is recorded
  // even when the listing turns out empty below.
  archive.DecryptedCopy = opened ? zip_path : std::string();
  TMSTreeNode& node = AddViewerNode(archive, parent);
  std::erase_if(entries, [](const std::string& entry) { return entry.empty() || entry.back() == '/'; });
  // An archive that holds only stored folders counts as a failure too, since those entries were
  // just dropped. The node stays in the tree without children.
  if (!opened || entries.empty()) {
    host_.Messages().ShowError(kErrorDecrypting + ExtractFileName(path));
    return;
  }
  for (const std::string& entry : entries)
    AddViewerNode(NewViewerItem(TViewerList::Files, entry, ExtractFileName(entry), vkEncryptedEntry), &node);
}

void TViewerSession::AddArchive(const std::string& path, TViewerItemKind kind, TMSTreeNode* parent) {
  std::vector<TArchiveEntry> entries;
  // A reader that stops at a broken header keeps the entries before it.
  file_set_.ListArchive(kind, path, entries);
  TMSTreeNode& node =
      AddViewerNode(NewViewerItem(TViewerList::Containers, path, ExtractFileName(path), kind), parent);
  std::erase_if(entries, [](const TArchiveEntry& entry) { return entry.Type != TEntryType::File; });
  if (entries.empty()) {
    host_.Messages().ShowError(kCouldNotRead + ExtractFileName(path));
    return;
  }
  // The item keeps the name as stored in the archive and shows only its last part: "docs/a.txt"
  // appears as "a.txt". Its FullPath is therefore no path on disk.
  for (const TArchiveEntry& entry : entries)
    AddViewerNode(
        NewViewerItem(TViewerList::Files, entry.Name, ExtractFileName(entry.Name), EntryKindOf(kind)), &node);
}

}  // namespace tesser

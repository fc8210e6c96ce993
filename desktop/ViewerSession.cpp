/*
 * Owns the items behind the viewer's tree and carries out what clicks on its nodes ask for. Nodes
 * hold plain pointers to items that live in two lists, so an item must stay in its list while a
 * node uses it. A click turns the node's kind into an action mask and hands the resulting state to
 * the host. Opening an archive entry gathers extract jobs, unpacks each into a fresh sub-folder of
 * the working folder, and starts the desktop's program on the results.
 */
#include "desktop/ViewerSession.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "desktop/ExtractJob.h"
#include "desktop/FileExistsGuard.h"
#include "desktop/ViewerKinds.h"
#include "platform/CommandRunner.h"
#include "platform/PathNames.h"

namespace tesser {

namespace {

std::string LowerExtension(const std::string& name) {
  const auto dot = name.find_last_of('.');
  // A dot followed by a slash belongs to a folder, so "a.b/c" has no extension.
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return {};
  std::string extension = name.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// A node without an item sorts as a plain file.
TViewerItemKind KindOf(const TMSTreeNode& node) { return node.Data != nullptr ? node.Data->Kind : vkFile; }

// Looks for the node's text among every node below the archive node.
const TMSTreeNode* FindBelow(const TMSTreeNode& archive, const std::string& text) {
  for (const auto& child : archive.Children()) {
    // The search goes depth first, so of several nodes with the same text the first in tree order
    // wins.
    if (child->Text == text) return child.get();
    if (const TMSTreeNode* found = FindBelow(*child, text)) return found;
  }
  return nullptr;
}

}  // namespace

TViewerSession::TViewerSession(TMSTree& tree, TDesktopFileSet& file_set, IViewerHost& host,
                               TWorkFolderHolds& holds, TViewerContext context)
    : tree_(tree), file_set_(file_set), host_(host), holds_(holds), context_(std::move(context)) {}

TViewerSession::~TViewerSession() {
  FreeViewerItems(TViewerList::Containers);
  FreeViewerItems(TViewerList::Files);
}

// With TViewerList::None the list follows from the kind; a shortcut, for one, goes to the files.
// The returned reference stays good when the list grows, since the list holds pointers and the
// item itself does not move.
TViewerItem& TViewerSession::NewViewerItem(TViewerList list, std::string full_path, std::string name,
                                           TViewerItemKind kind) {
  if (list == TViewerList::None) {
    const bool container = kind == vkFTPSite || kind == vkFolder || kind == vkArchiveFolder ||
                           IsArchiveKind(kind) || kind == vkFTPFolder;
    list = container ? TViewerList::Containers : TViewerList::Files;
  }
  auto item = std::make_unique<TViewerItem>();
  item->FullPath = std::move(full_path);
  item->Name = std::move(name);
  item->Kind = kind;
  auto& owner = list == TViewerList::Containers ? lists_.Containers : lists_.Files;
  owner.push_back(std::move(item));
  return *owner.back();
}

TMSTreeNode& TViewerSession::AddViewerNode(TViewerItem& item, TMSTreeNode* parent) {
  item.Parent = parent != nullptr ? parent->Data : nullptr;
  return tree_.AddChild(parent, item.Name, &item);
}

// Kinds sort by their number, so folders (1) come before Zip archives (4) and those before files
// (9). Within a kind the text decides without regard to case.
bool TViewerSession::CompareNodeTypes(const TMSTreeNode& a, const TMSTreeNode& b) {
  const TViewerItemKind ka = KindOf(a);
  const TViewerItemKind kb = KindOf(b);
  if (ka != kb) return ka < kb;
  return ::strcasecmp(a.Text.c_str(), b.Text.c_str()) < 0;
}

// The entries are left empty for the caller to fill; ExtractInto skips a job that still has none.
TExtractJob ArchiveJobOf(const TViewerItem& archive) {
  TExtractJob job;
  job.Kind = archive.Kind;
  job.ArchivePath = archive.FullPath;
  job.SourcePath = archive.Kind == vkEncryptedArchive ? archive.DecryptedCopy : archive.FullPath;
  return job;
}

// --- actions ---

int TViewerSession::ActionMaskOf(TViewerItemKind kind) {
  // A Zip archive gives 4 + 2 = 6 and a plain file 2 + 1 = 3. An FTP folder's 0 still hides the
  // items, whereas archive folders and shortcuts fall through to "unchanged".
  if (kind == vkFTPSite) return kActionClose;
  if (kind == vkFolder) return kActionArchive;
  if (IsArchiveKind(kind)) return kActionExtract | kActionArchive;
  if (kind == vkFile) return kActionArchive | kActionOpen;
  if (IsEntryKind(kind)) return kActionExtract | kActionOpen;
  if (kind == vkFTPFolder) return 0;
  if (kind == vkFTPFile) return kActionExtract;
  return kActionsUnchanged;
}

void TViewerSession::UpdateActions(int mask) {
  actions_ = tesser::UpdateActions(actions_, mask);
  host_.ApplyActions(actions_);
}

void TViewerSession::Click() {
  if (const TMSTreeNode* node = tree_.Caret(); node != nullptr && node->Data != nullptr) {
    const int mask = ActionMaskOf(node->Data->Kind);
    // The marker is -1, which as a mask would switch everything on, so it must not reach
    // UpdateActions.
    if (mask != kActionsUnchanged) UpdateActions(mask);
  }
  host_.RestartInactivityTimer();
}

void TViewerSession::DoubleClick() {
  if (TMSTreeNode* node = tree_.Caret(); node != nullptr && node->Data != nullptr) {
    const TViewerItem& item = *node->Data;
    if (item.Kind == vkFile)
      ShellOpen(item.FullPath);
    else if (IsEntryKind(item.Kind))
      OpenEntry(*node);
    else if (item.Kind == vkFTPFolder && node->Children().empty() && OnOpenFTPFolder)
      OnOpenFTPFolder(*node);
  }
  host_.RestartInactivityTimer();
}

// Unpacks what the viewer has to extract and opens each file that came out. For a signature the
// signed file is looked up first, so when it is missing the person is told before anything is
// extracted.
void TViewerSession::OpenEntry(TMSTreeNode& node) {
  const TMSTreeNode* archive = node.Parent();
  if (archive == nullptr || archive->Data == nullptr) return;
  std::vector<TExtractJob> first;
  if (LowerExtension(node.Text) == ".twx") {
    // A signature is checked beside its file: that file comes out first.
    const std::string signed_name = node.Text.substr(0, node.Text.find_last_of('.'));
    const TMSTreeNode* signed_node = FindBelow(*archive, signed_name);
    if (signed_node == nullptr || signed_node->Data == nullptr) {
      host_.Messages().ShowError(kSignedFileMissing);
      return;
    }
    TExtractJob job = ArchiveJobOf(*archive->Data);
    job.Entries.push_back(signed_node->Data->FullPath);
    first.push_back(std::move(job));
  }
  std::vector<TExtractJob> jobs;
  CollectExtractJobs(jobs, false);
  // The folders match the jobs by index; an empty one marks a job whose folder could not be made,
  // and it is skipped.
  const std::vector<std::string> folders = ExtractForViewing(jobs);
  TPathSet opened;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (folders[i].empty()) continue;
    const TExtractJob& job = jobs[i];
    // The signed file goes beside the signature that is opened.
    if (!first.empty() &&
        std::find(job.Entries.begin(), job.Entries.end(), node.Data->FullPath) != job.Entries.end())
      ExtractInto(first, folders[i], false);
    for (const std::string& entry : job.Entries) {
      const std::string path = JoinPath(folders[i], ExtractFileName(entry));
      // Only the last component of an entry names the file, so "a/x.txt" and "b/x.txt" of one job
      // give one path, opened once. An entry that did not come out is passed over.
      if (!opened.insert(path).second || !std::filesystem::is_regular_file(path)) continue;
      // An editor may keep it open for hours: it goes with the program's close.
      holds_.Keep(path);
      ShellOpen(path);
    }
  }
}

void TViewerSession::ShellOpen(const std::string& file) {
  std::string target = file;
  // Drops one final slash but leaves "/" itself whole.
  if (target.size() > 1 && target.back() == '/') target.pop_back();
  DefaultCommandRunner().Open(target);
}

// --- extraction into the working folder ---

std::string TViewerSession::NewWorkSubFolder() const {
  std::string pattern = JoinPath(context_.WorkFolder, "view.XXXXXX");
  // mkdtemp writes the chosen name over the X's in place and creates the folder, so pattern then
  // holds its real path.
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

std::vector<std::string> TViewerSession::ExtractForViewing(const std::vector<TExtractJob>& jobs) {
  // A folder of its own for each job: entries of two archives with one name never meet.
  std::vector<std::string> folders;
  for (const TExtractJob& job : jobs) {
    // A failed folder is still added, as "", to keep the result in step with the jobs.
    folders.push_back(NewWorkSubFolder());
    if (!folders.back().empty()) ExtractInto({job}, folders.back(), false);
  }
  return folders;
}

void TViewerSession::ExtractInto(const std::vector<TExtractJob>& jobs, const std::string& folder,
                                 bool zip_folders) {
  // The folder is new: nothing in it is anyone's file to keep.
  const TFileExistsGuard replace(file_set_.Engine(),
                                 [](TTesserCrypto&, const std::string&, TDateTime, bool& accept) { accept = true; });
  for (const TExtractJob& job : jobs) {
    if (job.Entries.empty()) continue;
    // Folders are restored only for ".twf" and Zip archives, and only when the caller asks;
    // viewing passes False.
    const bool restore = zip_folders && (job.Kind == vkEncryptedArchive || job.Kind == vkZip);
    ExtractArchiveJob(file_set_, job, false, restore, folder);
  }
}

}  // namespace tesser

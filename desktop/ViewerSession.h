#pragma once
// TViewerSession: the file viewer without its window. It fills the multi-select tree with the paths the
// user adds (folders, archives with their entries, encrypted archives opened into their decrypted copies,
// files), decides what the buttons and the pop-up menu offer for the focused node, opens files and
// archive entries, removes nodes (shredding decrypted copies), and turns the selection, or every item,
// into the files and jobs that the dialogs encrypt, extract, shred, sign or drag.
//
// Every extraction into the working folder goes into a fresh private sub-folder of it, so entries of two
// archives with one name never overwrite each other; files opened or dragged are held from the working
// folder's sweep for its grace period. The collectors give each path once, the first time it is met.
//
// Failure contract: errors the user must see go through the host's message box ("Error decrypting file ",
// "Could not read file ", "The file associated with the signature cannot be found within the archive");
// extraction errors are silent; nothing raises except std::bad_alloc. The session owns the items; the
// tree (owned by its view) holds nodes that point at them, so the session goes before the tree.
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "desktop/DesktopFileSet.h"
#include "desktop/MultiSelectTree.h"
#include "desktop/Shredding.h"
#include "desktop/ViewerActions.h"
#include "desktop/ViewerHost.h"
#include "desktop/ViewerItem.h"

namespace tesser {

struct TViewerContext {
  std::string WorkFolder;  // the private working folder, ending in "/"
  bool ExpandLinks = true;
  int ShredTimes = 1;
};

inline constexpr char kBuildingList[] = "Building file and folder list ...";
inline constexpr char kErrorDecrypting[] = "Error decrypting file ";
inline constexpr char kCouldNotRead[] = "Could not read file ";
inline constexpr char kSignedFileMissing[] =
    "The file associated with the signature cannot be found within the archive";
// What the viewer says of the links it left out of a folder added (and the folders below it).
std::string LinksLeftOutText(const std::string& folder, std::size_t links);
// Attempts at opening an encrypted archive while its password is wrong.
inline constexpr int kDecryptAttempts = 3;

class TViewerSession {
 public:
  TViewerSession(TMSTree& tree, TDesktopFileSet& file_set, IViewerHost& host, TWorkFolderHolds& holds,
                 TViewerContext context);
  // Frees both item lists (decrypted copies shredded, FTP clients quit); the tree is left as it is.
  ~TViewerSession();
  TViewerSession(const TViewerSession&) = delete;
  TViewerSession& operator=(const TViewerSession&) = delete;

  TMSTree& Tree() { return tree_; }
  TViewerContext& Context() { return context_; }
  const TViewerItemLists& Lists() const { return lists_; }
  bool HasItems() const { return !tree_.Empty(); }

  // --- adding ---
  // Expands the window (stops when the logon fails), shows the busy panel, adds the paths at top level,
  // sorts the tree, hides the panel and restarts the inactivity timer.
  void AddToViewer(const std::vector<std::string>& paths);
  // Each path under parent (nullptr: top level): a folder already in the container list is skipped, an
  // empty folder is not added, the links inside a folder are left out (one message per folder added says
  // how many), a link is replaced by its target with ExpandLinks (else a file item),
  // archives come with their entries, anything else (also a missing path) is a file.
  void AddPathsToViewer(const std::vector<std::string>& paths, TMSTreeNode* parent);
  // A fresh item, owned by the list (TViewerList::None: the list of its kind).
  TViewerItem& NewViewerItem(TViewerList list, std::string full_path, std::string name, TViewerItemKind kind);
  // The item's node under parent; the item's parent becomes the parent node's item.
  TMSTreeNode& AddViewerNode(TViewerItem& item, TMSTreeNode* parent);
  // Kinds ascending (FTP sites, folders, archives, files); equal kinds by name without regard to case.
  static bool CompareNodeTypes(const TMSTreeNode& a, const TMSTreeNode& b);

  // --- actions ---
  // The mask of a kind (kActionsUnchanged for vkArchiveFolder and vkShortcut).
  static int ActionMaskOf(TViewerItemKind kind);
  const TViewerActions& Actions() const { return actions_; }
  // Updates the actions with the mask and has the host apply them.
  void UpdateActions(int mask);
  // A click on the viewer: the actions of the focused node's kind; restarts the inactivity timer.
  void Click();
  // A double click or "Open" on the focused node: a file is opened, an archive entry extracted first (a
  // signature's signed file before it), an FTP folder handed to OnOpenFTPFolder; restarts the inactivity
  // timer.
  void DoubleClick();
  std::function<void(TMSTreeNode& ftp_folder)> OnOpenFTPFolder;
  // Extracts every listed entry of each job into a fresh sub-folder of the working folder of its own,
  // without stored folders; gives each job's sub-folder ("" when none could be made).
  std::vector<std::string> ExtractForViewing(const std::vector<TExtractJob>& jobs);
  // Hands the file (one trailing "/" dropped) to the desktop's opener.
  void ShellOpen(const std::string& file);

  // --- removing ---
  // all: every node and both lists, status panel 1 cleared. Else the selected nodes from the last
  // selected to the first (a node gone with its parent is skipped), and both lists when the tree ends
  // empty. Then no selection and the actions of mask 0.
  void RemoveFromViewer(bool all);
  // "Close" on the focused FTP site: its node and its listing go, its client logs out. Anything else
  // focused: nothing happens.
  void CloseFTPSite();
  // Every item of the list (kind 3: decrypted copy shredded with ShredTimes passes; kind 0: client quit).
  void FreeViewerItems(TViewerList list);
  // The node's item and, for a folder or archive, its children's items (kind 3: decrypted copy shredded
  // with one pass); the node itself stays in the tree.
  void FreeViewerNode(TMSTreeNode& node);

  // --- collecting ---
  // all_files: the top-level nodes, else the selection in its order. A folder or file makes a job of its
  // own, based at its folder part; with extract_first an archive's entries (or a selected entry alone)
  // are extracted into a fresh sub-folder that is the job's base.
  void CollectEncryptJobs(std::vector<TEncryptJob>& jobs, std::vector<std::string>& folders, bool all_files,
                          bool extract_first);
  // all: every node in tree order (entries then only through their archive), else the selection. An
  // archive gets one job of all its entries; an entry joins its archive's job or starts one.
  void CollectExtractJobs(std::vector<TExtractJob>& jobs, bool all);
  void CollectSelectedPaths(std::vector<std::string>& files, bool all, std::vector<std::string>& folders);
  void CollectSelectedFiles(std::vector<std::string>& files, bool all);
  void CollectNodeFiles(const TMSTreeNode& node, std::vector<std::string>& files,
                        std::vector<std::string>& folders, bool with_entries);
  // The selection as paths to drag: entries extracted (progress not shown) into a fresh sub-folder and
  // listed there, every other node by its full path.
  void CollectDragFiles(std::vector<std::string>& paths);

 private:
  using TPathSet = std::unordered_set<std::string>;
  std::vector<TMSTreeNode*> NodesFor(bool all) const;
  void NodeFiles(const TMSTreeNode& node, std::vector<std::string>& files, std::vector<std::string>& folders,
                 bool with_entries, TPathSet& seen);
  // The extraction job of an archive node with all its entries.
  TExtractJob FullArchiveJob(const TMSTreeNode& archive);
  void AddPath(const std::string& path, TMSTreeNode* parent, int link_depth);
  void AddFolder(const std::string& path, TMSTreeNode* parent);
  void AddEncryptedArchive(const std::string& path, TMSTreeNode* parent);
  void AddArchive(const std::string& path, TViewerItemKind kind, TMSTreeNode* parent);
  bool ContainerHasPath(const std::string& path) const;
  // Every listed entry of each job into folder; restore_folders for Zip-based kinds when asked.
  void ExtractInto(const std::vector<TExtractJob>& jobs, const std::string& folder, bool zip_folders);
  // A new private sub-folder of the working folder, without its final "/"; "" when none could be made.
  std::string NewWorkSubFolder() const;
  void OpenEntry(TMSTreeNode& node);
  void DeleteItem(const TViewerItem& item);
  // The nodes from the last to the first, each with its items (a node gone with its parent is skipped),
  // both lists when the tree ends empty; then no selection and the actions of mask 0.
  void RemoveNodes(const std::vector<TMSTreeNode*>& nodes);

  TMSTree& tree_;
  TDesktopFileSet& file_set_;
  IViewerHost& host_;
  TWorkFolderHolds& holds_;
  TViewerContext context_;
  TViewerItemLists lists_;
  TViewerActions actions_;
  std::size_t* links_left_out_ = nullptr;  // while a folder is added: the links its listings left out
};

// The job of an archive node: kind, paths (a ".twf"'s source is its decrypted copy), no entries yet.
TExtractJob ArchiveJobOf(const TViewerItem& archive);

}  // namespace tesser

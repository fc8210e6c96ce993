// Turning the viewer's selection, or every item, into files and jobs. "All" walks every node in tree
// order, so a folder's files are met again as its children: each path is kept the first time only.
#include <algorithm>

#include "desktop/ViewerKinds.h"
#include "desktop/ViewerSession.h"
#include "platform/PathNames.h"

namespace tesser {

namespace {

// The callers share one set between several lists, so a path put in one list is also kept out of
// the others.
void AddOnce(std::vector<std::string>& list, const std::string& path, std::unordered_set<std::string>& seen) {
  if (seen.insert(path).second) list.push_back(path);
}

}  // namespace

// The result is a separate list, but its pointers are the tree's own nodes and hold only until
// those are deleted.
std::vector<TMSTreeNode*> TViewerSession::NodesFor(bool all) const {
  std::vector<TMSTreeNode*> nodes;
  if (all) {
    tree_.GetAllNodes(nodes);
  } else {
    for (int i = 0; i < tree_.SelectionCount(); ++i) nodes.push_back(tree_.Selections(i));
  }
  return nodes;
}

void TViewerSession::CollectNodeFiles(const TMSTreeNode& node, std::vector<std::string>& files,
                                      std::vector<std::string>& folders, bool with_entries) {
  // Seeding the set with what the lists already hold lets a caller gather several nodes into the
  // same lists without repeats.
  TPathSet seen(files.begin(), files.end());
  seen.insert(folders.begin(), folders.end());
  NodeFiles(node, files, folders, with_entries, seen);
}

// Walks down from the node. For a folder with "/d/a.txt" and "/d/b.zip" containing "x.txt",
// with_entries false gives "/d/a.txt" and "/d/b.zip", while true gives "/d/a.txt" and "x.txt".
// Paths on disk and names inside archives can thus share one list, and the caller must know which
// it asked for.
void TViewerSession::NodeFiles(const TMSTreeNode& node, std::vector<std::string>& files,
                               std::vector<std::string>& folders, bool with_entries, TPathSet& seen) {
  if (node.Data == nullptr) return;
  const TViewerItem& item = *node.Data;
  const TViewerItemKind kind = item.Kind;
  // The folder's own path is not recorded here; CollectSelectedPaths does that itself before the
  // walk.
  if (kind == vkFolder) {
    for (const auto& child : node.Children()) NodeFiles(*child, files, folders, with_entries, seen);
  } else if (kind == vkArchiveFolder) {
    AddOnce(folders, item.FullPath, seen);
    for (const auto& child : node.Children()) NodeFiles(*child, files, folders, true, seen);
  } else if (IsArchiveKind(kind)) {
    if (!with_entries) {
      AddOnce(files, item.FullPath, seen);
      return;
    }
    for (const auto& child : node.Children()) {
      if (child->Data == nullptr) continue;
      if (child->Data->Kind == vkArchiveFolder)
        NodeFiles(*child, files, folders, true, seen);
      else
        AddOnce(files, child->Data->FullPath, seen);
    }
  } else if (kind == vkFile || (IsEntryKind(kind) && with_entries)) {
    // An entry met with with_entries false is dropped, so CollectSelectedPaths gives nothing for a
    // selected entry.
    AddOnce(files, item.FullPath, seen);
  }
}

void TViewerSession::CollectSelectedPaths(std::vector<std::string>& files, bool all,
                                          std::vector<std::string>& folders) {
  files.clear();
  folders.clear();
  TPathSet seen;
  for (const TMSTreeNode* node : NodesFor(all)) {
    if (node->Data == nullptr) continue;
    // Only folders among the walked nodes are listed: a sub-folder of a selected folder adds its
    // files but not its own path, unless it is selected too or all is set.
    if (node->Data->Kind == vkFolder) AddOnce(folders, node->Data->FullPath, seen);
    NodeFiles(*node, files, folders, false, seen);
  }
}

void TViewerSession::CollectSelectedFiles(std::vector<std::string>& files, bool all) {
  std::vector<std::string> folders;
  CollectSelectedPaths(files, all, folders);
}

// The node must have an item; both callers check first. The set is fresh for each archive, so two
// archives that each hold "a.txt" both keep it.
TExtractJob TViewerSession::FullArchiveJob(const TMSTreeNode& archive) {
  TExtractJob job = ArchiveJobOf(*archive.Data);
  TPathSet seen;
  NodeFiles(archive, job.Entries, job.Folders, true, seen);
  return job;
}

void TViewerSession::CollectExtractJobs(std::vector<TExtractJob>& jobs, bool all) {
  jobs.clear();
  for (const TMSTreeNode* node : NodesFor(all)) {
    if (node->Data == nullptr) continue;
    const TViewerItem& item = *node->Data;
    if (IsArchiveKind(item.Kind)) {
      // An archive selected after some of its entries replaces their partial job with the full
      // one, which moves to the end of the list. In the other order the entry is found in the full
      // job and nothing is added.
      std::erase_if(jobs, [&item](const TExtractJob& job) { return job.SourcePath == item.FullPath; });
      jobs.push_back(FullArchiveJob(*node));
    } else if (IsEntryKind(item.Kind) && !all && item.Parent != nullptr) {
      const TViewerItem& archive = *item.Parent;
      // An encrypted archive's job has its decrypted copy as source, so its entries never join one.
      const auto found = std::find_if(jobs.begin(), jobs.end(), [&archive](const TExtractJob& job) {
        return job.SourcePath == archive.FullPath;
      });
      if (found == jobs.end()) {
        TExtractJob job = ArchiveJobOf(archive);
        job.Entries.push_back(item.FullPath);
        jobs.push_back(std::move(job));
      } else if (std::find(found->Entries.begin(), found->Entries.end(), item.FullPath) ==
                 found->Entries.end()) {
        found->Entries.push_back(item.FullPath);
      }
    }
  }
}

void TViewerSession::CollectEncryptJobs(std::vector<TEncryptJob>& jobs, std::vector<std::string>& folders,
                                        bool all_files, bool extract_first) {
  jobs.clear();
  folders.clear();
  std::vector<TMSTreeNode*> nodes;
  if (all_files)
    tree_.GetTopNodes(nodes);
  else
    nodes = NodesFor(false);
  // Shared by all jobs, so a file lands in the first job that meets it: with "/d" selected and
  // then "/d/a.txt", the second job stays empty and is dropped.
  TPathSet seen;
  std::vector<TExtractJob> extractions;
  const auto file_job = [&](const TMSTreeNode& node) {
    TEncryptJob job;
    job.BaseFolder = ExtractFolderPart(node.Data->FullPath);
    // A folder's archives go in whole: their entries' names are no paths on this disk.
    NodeFiles(node, job.Files, folders, false, seen);
    if (!job.Files.empty()) jobs.push_back(std::move(job));
  };
  // Extraction applies only to archives that are themselves in this list; one inside a folder goes
  // in as a file even with extract_first.
  for (const TMSTreeNode* node : nodes) {
    if (node->Data == nullptr) continue;
    const TViewerItem& item = *node->Data;
    if (item.Kind == vkFolder || item.Kind == vkFile) {
      file_job(*node);
    } else if (IsArchiveKind(item.Kind)) {
      if (extract_first)
        extractions.push_back(FullArchiveJob(*node));
      else
        file_job(*node);
    } else if (IsEntryKind(item.Kind) && extract_first && !all_files && item.Parent != nullptr) {
      // Entries are not joined by archive as in CollectExtractJobs: each selected one gets its own
      // job and later its own sub-folder.
      TExtractJob job = ArchiveJobOf(*item.Parent);
      job.Entries.push_back(item.FullPath);
      extractions.push_back(std::move(job));
    }
  }
  // Each extraction goes into a sub-folder of its own, which is its encryption job's base.
  for (const TExtractJob& extraction : extractions) {
    const std::string folder = NewWorkSubFolder();
    // Without a sub-folder the extraction is skipped and yields no job.
    if (folder.empty()) continue;
    ExtractInto({extraction}, folder, true);
    // The file paths below are worked out from the entry names, not read back from disk, so this
    // choice must agree with how ExtractInto lays files out. Entry "docs/a.txt" becomes
    // "docs/a.txt" under the sub-folder for these two kinds and plain "a.txt" for the others.
    const bool restored = extraction.Kind == vkEncryptedArchive || extraction.Kind == vkZip;
    TEncryptJob job;
    job.BaseFolder = folder;
    for (const std::string& entry : extraction.Entries)
      AddOnce(job.Files, JoinPath(folder, restored ? entry : ExtractFileName(entry)), seen);
    if (!job.Files.empty()) jobs.push_back(std::move(job));
  }
}

void TViewerSession::CollectDragFiles(std::vector<std::string>& paths) {
  paths.clear();
  TPathSet seen;
  std::vector<TExtractJob> jobs;
  std::vector<std::size_t> slots;  // where each job's file stands in paths
  for (const TMSTreeNode* node : NodesFor(false)) {
    if (node->Data == nullptr) continue;
    const TViewerItem& item = *node->Data;
    if (IsEntryKind(item.Kind) && item.Parent != nullptr) {
      TExtractJob job = ArchiveJobOf(*item.Parent);
      job.Entries.push_back(item.FullPath);
      jobs.push_back(std::move(job));
      slots.push_back(paths.size());
      // An empty placeholder keeps the entry's place in the selection order until it is extracted.
      // File, entry, file gives three elements with slot 1 open; an index stays valid while paths
      // grows.
      paths.emplace_back();
    } else {
      AddOnce(paths, item.FullPath, seen);
    }
  }
  if (jobs.empty()) return;
  // A drag shows no progress; the engine's own setting (HIDEPROG) comes back after.
  TTesserCrypto& engine = file_set_.Engine();
  const bool show_progress = engine.ShowProgress;
  engine.ShowProgress = false;
  const std::vector<std::string> folders = ExtractForViewing(jobs);
  engine.ShowProgress = show_progress;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!folders[i].empty()) {
      // Each job here has exactly one entry and ExtractForViewing restores no stored folders, so
      // the file lies directly in the folder of the same index.
      paths[slots[i]] = JoinPath(folders[i], ExtractFileName(jobs[i].Entries.front()));
      holds_.Hold(paths[slots[i]]);
    }
  }
  // Drops the slots of failed extractions. This has to come after the loop, because erasing
  // earlier would shift the remaining slots.
  std::erase(paths, std::string());
}

}  // namespace tesser

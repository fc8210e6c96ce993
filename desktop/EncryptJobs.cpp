/*
 * Carries out the encrypt and Zip dialogs' work on files. ZipJobs feeds every job into one
 * temporary archive and renames it over the target at the end. ShredJobSources and
 * SweepExtractedJob are separate steps that destroy the sources or their extracted copies, so they
 * belong after the archive is known to be good.
 */
#include "desktop/EncryptJobs.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include "desktop/Shredding.h"
#include "desktop/Wiper.h"

namespace tesser {
namespace {

// Different spellings and links to one file also match. When equivalent fails, for instance
// because the target does not exist yet, the error is swallowed and the files count as different.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return a == b || std::filesystem::equivalent(a, b, error);
}

// Whether path lies strictly below folder, by whole components.
bool Below(const std::string& path, std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The "/" after the prefix keeps "/ab/c" from counting as below "/a". The folder itself is not
  // below itself.
  return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
}

}  // namespace

TEncryptJob CommandLineJob(const std::vector<std::string>& paths) {
  TFileList list = ExpandFileList(paths);
  return {std::move(list.BaseFolder), std::move(list.Files), {}};
}

bool ZipJobs(TDesktopFileSet& file_set, const std::string& target, const std::vector<TEncryptJob>& jobs) {
  TTesserMGR& engine = file_set.Engine();
  const auto fail = [&engine](std::string text) {
    engine.ErrorCode = EngineError::Other;
    engine.LastError = std::move(text);
    return false;
  };
  if (jobs.empty() || target.empty()) return fail("No files or no archive name");
  for (const TEncryptJob& job : jobs)
    for (const std::string& file : job.Files)
      if (SameFile(file, target)) return fail("The archive " + target + " is one of the files to store");

  // The temporary archive of the file set, made in the target's folder: the rename is then one step.
  const std::string work_folder = file_set.WorkFolder;
  const std::string folder = ExtractFolderPart(target);
  // An empty WorkFolder would select the private folder, perhaps on another file system, where
  // rename fails; hence "/".
  file_set.WorkFolder = folder.empty() ? "/" : folder;
  TSelectionZip zip;
  bool ok = true;
  // The last job passes False for more_jobs_follow, which closes and checks the archive. The first
  // failure ends the loop.
  for (std::size_t i = 0; ok && i < jobs.size(); ++i)
    ok = file_set.PrepareSelectionZip(zip, jobs[i].Files, i + 1 < jobs.size(), jobs[i].BaseFolder);
  file_set.WorkFolder = work_folder;
  // The writer works on the file's stream, so it goes first. Both must be gone before the archive
  // is renamed or shredded.
  zip.Writer.reset();
  zip.File.reset();
  if (ok && std::rename(zip.Path.c_str(), target.c_str()) != 0) {
    ok = fail("The archive " + target + " cannot be written");
  }
  // The unfinished archive already holds contents of the selected files, so it is overwritten and
  // not merely deleted.
  if (!ok && !zip.Path.empty()) ShredFiles({zip.Path}, 1);
  engine.Progress.State = 0;
  engine.Progress.CloseRequest = 1;
  engine.FireProgress();
  return ok;
}

bool ShredJobSources(const TEncryptJob& job, int passes) {
  const bool shredded = ShredFiles(job.Files, passes);
  // The first folder below the base on each file's way: a selected folder, now empty unless it kept
  // something the archive does not hold.
  std::set<std::string> folders;
  for (const std::string& file : job.Files) {
    if (!Below(file, job.BaseFolder)) continue;
    // With base "/home/u", the file "/home/u/docs/a.txt" has its next slash at 12 and gives
    // "/home/u/docs". A file directly in the base has no further slash and adds no folder.
    const std::size_t start = job.BaseFolder.size() + 1;
    const std::size_t slash = file.find('/', start);
    if (slash != std::string::npos) folders.insert(file.substr(0, slash));
  }
  RemoveFolders({folders.begin(), folders.end()});
  return shredded;
}

void SweepExtractedJob(const TEncryptJob& job, const std::string& work_folder, int passes) {
  // The base must lie strictly below the working folder, so the working folder itself is never
  // removed here.
  if (job.BaseFolder.empty() || !Below(job.BaseFolder, work_folder)) return;
  ShredWorkFolder(job.BaseFolder, true, passes);
  RemoveFolderTree(job.BaseFolder);
}

}  // namespace tesser

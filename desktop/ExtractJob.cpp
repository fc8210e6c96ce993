/*
 * Passes an extraction job to the file set's reader for its kind and returns that reader's result
 * unchanged.
 */
#include "desktop/ExtractJob.h"

namespace tesser {

bool ExtractArchiveJob(TDesktopFileSet& file_set, const TExtractJob& job, bool all_entries, bool restore,
                       const std::string& folder) {
  switch (job.Kind) {
    // Only this kind also needs ArchivePath, besides the SourcePath that all the readers get.
    case vkEncryptedArchive:
      return file_set.ExtractEncryptedArchive(job.Entries, job.SourcePath, all_entries, restore, folder,
                                              job.ArchivePath);
    case vkZip:
      return file_set.ExtractZip(job.Entries, job.SourcePath, all_entries, restore, folder);
    case vkArj:
      return file_set.ExtractArj(job.Entries, job.SourcePath, all_entries, restore, folder);
    case vkArc:
      return file_set.ExtractArc(job.Entries, job.SourcePath, all_entries, restore, folder);
    case vkCab:
      return file_set.ExtractCab(job.Entries, job.SourcePath, all_entries, restore, folder);
    case vkUue:
      return file_set.ExtractUue(job.Entries, job.SourcePath, all_entries, restore, folder);
    // Callers can pass any viewer item: a kind without a reader counts as done, not as a failure.
    default:
      return true;
  }
}

}  // namespace tesser

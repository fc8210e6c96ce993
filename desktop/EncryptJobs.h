#pragma once
// The steps of the encrypt and Zip dialogs that need no window: the command line's one job, every job in
// one standard Zip archive, and what happens to the sources once an archive holds them. Nothing here
// raises; failures come back as False (with the engine's LastError for ZipJobs).
#include <string>
#include <vector>

#include "desktop/DesktopFileSet.h"

namespace tesser {

// One job of the paths: every file (folders expanded) below their common base folder.
TEncryptJob CommandLineJob(const std::vector<std::string>& paths);

// Every job's files under their paths below the job's base folder, in one Zip archive written into one
// temporary file beside target and renamed over it only when whole: an archive that was there is
// replaced, never added to. False (engine LastError, target as it was) for no jobs, a target among the
// files, an entry name two jobs share, or any read or write fault.
bool ZipJobs(TDesktopFileSet& file_set, const std::string& target, const std::vector<TEncryptJob>& jobs);

// Shreds exactly the job's files with passes overwrites, then removes the folders below the job's base
// that they leave empty. True when every file was shredded.
bool ShredJobSources(const TEncryptJob& job, int passes);

// A job based inside the working folder holds the copies extracted for it: they are shredded and their
// folder removed. Any other job is left alone.
void SweepExtractedJob(const TEncryptJob& job, const std::string& work_folder, int passes);

}  // namespace tesser

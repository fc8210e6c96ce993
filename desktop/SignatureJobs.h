#pragma once
// Signing while encrypting: each job's files are signed into a folder of the job's own below the working
// folder, so that the ".twx" files enter the archive beside their files (entry name + ".twx") and the
// signature files beside the sources stay as they are (an existing one is copied and the copy gets the
// new block, so earlier signatures, other signers' included, travel along). Afterwards only those copies
// are shredded.
//
// Failure contract: nothing raises. SignEncryptJobs returns False when a job could not be signed whole;
// the jobs it gives back are whole all the same (a file signed lacks only its signature).
#include <string>
#include <string_view>
#include <vector>

#include "desktop/DesktopFileSet.h"

namespace tesser {

struct TSignedJobs {
  // The jobs to encrypt: the given ones (without a ".twx" whose signed copy replaces it), then one job of
  // signature files for each.
  std::vector<TEncryptJob> Jobs;
  std::vector<std::string> Copies;   // every signature file made below the working folder
  std::vector<std::string> Folders;  // the jobs' signature folders
};

bool SignEncryptJobs(TDesktopFileSet& files, const std::vector<TEncryptJob>& jobs,
                     std::string_view display_line, const std::string& work_folder, TSignedJobs& out);

// Shreds the copies and removes their folders. False when a copy could not be shredded.
bool ShredSignatureCopies(const TSignedJobs& signed_jobs, int passes);

}  // namespace tesser

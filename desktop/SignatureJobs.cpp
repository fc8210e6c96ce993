/*
 * Signs the files of encrypt jobs into fresh folders and later disposes of the copies.
 * SignEncryptJobs records each folder and copy in its result, and ShredSignatureCopies works from
 * that record, so the result must be kept until the encryption is done.
 */
#include "desktop/SignatureJobs.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "desktop/SignatureFormat.h"
#include "desktop/Wiper.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

// A new folder of its own below the working folder; "" when none can be made.
std::string NewSignatureFolder(const std::string& work_folder) {
  std::string pattern = (fs::path(work_folder) / "TWS-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

}  // namespace

bool SignEncryptJobs(TDesktopFileSet& files, const std::vector<TEncryptJob>& jobs,
                     std::string_view display_line, const std::string& work_folder, TSignedJobs& out) {
  out = TSignedJobs{};
  bool ok = true;
  std::vector<TEncryptJob> signature_jobs;
  for (const TEncryptJob& given : jobs) {
    TEncryptJob job = given;
    // A selected ".twx" of a selected file is replaced by its signed copy: both could not share a name.
    const std::set<std::string> selected(job.Files.begin(), job.Files.end());
    // With "a.txt" and "a.txt.twx" both selected, the second is dropped; a ".twx" selected without
    // its file stays. The set is taken before the erasing, so the outcome does not depend on the
    // order of the files.
    std::erase_if(job.Files, [&](const std::string& file) {
      return file.ends_with(kSignatureExtension) &&
             selected.count(file.substr(0, file.size() - std::string_view(kSignatureExtension).size())) > 0;
    });
    const std::string folder = NewSignatureFolder(work_folder);
    TEncryptJob signatures;
    if (folder.empty()) {
      ok = false;
    } else {
      out.Folders.push_back(folder);
      // The call stands before "&& ok" so that an earlier failure does not stop the later jobs
      // from being signed.
      ok = files.SignJobFiles(job, display_line, folder, signatures) && ok;
      // Recorded whether or not the signing succeeded, so copies from a partly signed job are
      // shredded too.
      out.Copies.insert(out.Copies.end(), signatures.Files.begin(), signatures.Files.end());
      job.SignatureFiles = signatures.Files;
    }
    out.Jobs.push_back(std::move(job));
    if (!signatures.Files.empty()) signature_jobs.push_back(std::move(signatures));
  }
  out.Jobs.insert(out.Jobs.end(), signature_jobs.begin(), signature_jobs.end());
  return ok;
}

bool ShredSignatureCopies(const TSignedJobs& signed_jobs, int passes) {
  const bool shredded = signed_jobs.Copies.empty() || ShredFiles(signed_jobs.Copies, passes);
  // The folders go after the shred; removed first, they would take the copies with them without
  // any overwriting.
  for (const std::string& folder : signed_jobs.Folders) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  return shredded;
}

}  // namespace tesser

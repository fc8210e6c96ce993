#pragma once
// Files that exist only while an archive is made or opened: temporary Zip archives named
// folder + "TWF" + N + ".zip", and a new archive written beside its target and renamed over it only
// when whole. Every name is taken by an exclusive create (mode 0600), never checked first.
#include <memory>
#include <string>

#include "platform/Stream.h"

namespace tesser {

struct TTemporaryFile {
  std::string Path;
  std::unique_ptr<FileStream> File;
};

// folder (ending in "/") + "TWF" + N + ".zip" for the first N from first that the creation gets. Raises
// EFOpenError when the folder takes no new file.
TTemporaryFile CreateTemporaryArchive(const std::string& folder, int first = 1000);

// Until Commit, the data goes to a hidden file beside the target; the target stays as it was. A
// replacement that is not committed is shredded when it goes.
class TReplacingFile {
 public:
  // Raises EFOpenError when the target's folder takes no new file.
  explicit TReplacingFile(std::string target);
  ~TReplacingFile();
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  FileStream& File() { return *file_; }
  const std::string& TemporaryPath() const { return temporary_; }
  // Flushes the data to disk and renames it over the target; raises EStreamError when it cannot.
  void Commit();

 private:
  std::string target_;
  std::string temporary_;
  std::unique_ptr<FileStream> file_;
  bool committed_ = false;
};

}  // namespace tesser

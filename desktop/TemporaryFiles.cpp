/*
 * Claims names for short-lived archive files by counting upward until an exclusive create
 * succeeds, so two programs cannot get the same one. A replacing file is filled through File() and
 * then either committed once or shredded by its destructor. Commit sets the flag that tells the
 * destructor which of the two happened.
 */
#include "desktop/TemporaryFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "desktop/ViewerPaths.h"
#include "desktop/Wiper.h"
#include "platform/FileSync.h"

namespace tesser {
namespace {

// Enough for any folder a person keeps; a folder this full is refused rather than searched for ever.
constexpr int kMaxTries = 100000;

}  // namespace

TTemporaryFile CreateTemporaryArchive(const std::string& folder, int first) {
  // Only a taken name moves on to the next number; other errors leave at once. From 1000 the last
  // try is TWF100999.zip.
  for (int n = first; n < first + kMaxTries; ++n) {
    std::string path = folder + "TWF" + std::to_string(n) + ".zip";
    try {
      auto file = std::make_unique<FileStream>(path, FileMode::CreateExclusive);
      return {std::move(path), std::move(file)};
    } catch (const EFileExists&) {
    }
  }
  throw EFOpenError("No free temporary archive name in " + folder);
}

TReplacingFile::TReplacingFile(std::string target) : target_(std::move(target)) {
  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  for (int n = 1; n < kMaxTries; ++n) {
    std::string path = folder + "." + name + "." + std::to_string(n) + ".part";
    try {
      file_ = std::make_unique<FileStream>(path, FileMode::CreateExclusive);
      temporary_ = std::move(path);
      return;
    } catch (const EFileExists&) {
    }
  }
  throw EFOpenError("Cannot create file \"" + target_ + "\".");
}

TReplacingFile::~TReplacingFile() {
  if (committed_) return;
  file_.reset();
  ShredFiles({temporary_}, 1);
}

void TReplacingFile::Commit() {
  // The data reaches the disk before the rename, so the target's name never stands for a
  // half-written file.
  file_->Flush();
  file_.reset();
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
    throw EStreamError("Cannot write file \"" + target_ + "\". " + std::strerror(errno));
  // Set before the folder is synced: by now the temporary name is gone and there is nothing to
  // shred.
  committed_ = true;
  const std::string folder = ExtractFolderPart(target_);
  SyncFolder(folder.empty() ? (target_.starts_with('/') ? "/" : ".") : folder);
}

}  // namespace tesser

#include "platform/IniDocumentCache.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>

#include "platform/IniFile.h"

namespace tesser {
namespace {

// Time stamps of files move in clock ticks (a few milliseconds); a read this long after the last change
// is sure to see any later change as a new time.
constexpr std::int64_t kSettledNanoseconds = 100'000'000;
// Settings files of a process are few; past this many the cache starts afresh.
constexpr std::size_t kMaxFiles = 256;

std::int64_t Nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct CachedDocument {
  FileIdentity identity;
  std::shared_ptr<const IniDocument> document;
};

class DocumentCache {
 public:
  std::shared_ptr<const IniDocument> Find(const std::string& path, const FileIdentity& identity) {
    std::lock_guard lock(mutex_);
    const auto found = documents_.find(path);
    if (found == documents_.end() || !(found->second.identity == identity)) return nullptr;
    return found->second.document;
  }
  void Keep(const std::string& path, const FileIdentity& identity,
            std::shared_ptr<const IniDocument> document) {
    std::lock_guard lock(mutex_);
    if (documents_.size() >= kMaxFiles) documents_.clear();
    documents_[path] = {identity, std::move(document)};
  }
  void Forget(const std::string& path) {
    std::lock_guard lock(mutex_);
    documents_.erase(path);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, CachedDocument> documents_;
};

DocumentCache& Cache() {
  static DocumentCache cache;
  return cache;
}

std::shared_ptr<const IniDocument> ReadAndParse(const std::string& path) {
  try {
    const auto text = ReadSettingsFile(path);
    return std::make_shared<const IniDocument>(IniDocument::Parse(text ? *text : std::string(), path));
  } catch (const EIniFileException&) {
    throw;
  } catch (const ESettingsFileError& e) {
    throw EIniFileException(e.Message());
  }
}

}  // namespace

std::shared_ptr<const IniDocument> LoadIniDocument(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    // Missing, unreadable or no file at all: the read says which, and nothing is kept.
    Cache().Forget(path);
    return ReadAndParse(path);
  }
  const FileIdentity identity{st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim),
                              Nanoseconds(st.st_ctim)};
  if (auto cached = Cache().Find(path, identity)) return cached;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Read after the look: what is read is at least as new as the identity it is kept under.
  std::shared_ptr<const IniDocument> document = ReadAndParse(path);
  const std::int64_t newest_change = std::max(identity.modified, identity.changed);
  if (Nanoseconds(now) - newest_change >= kSettledNanoseconds)
    Cache().Keep(path, identity, document);
  else
    Cache().Forget(path);
  return document;
}

}  // namespace tesser

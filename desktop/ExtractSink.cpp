/*
 * Writes archive entries below one target folder, with limits on names, sizes, entry count and
 * expansion. For each entry the caller uses Begin, then Write for its data, then End; a False from
 * Begin means there is no data to write. Data goes to a temporary file that End renames to the
 * final name, so a partial file never appears under that name. Refuse drops the current entry and
 * lets later ones go on, while Stop also turns away all that follow.
 */
#include "desktop/ExtractSink.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tesser {
namespace {

constexpr int kTempNameAttempts = 100;

bool HasDrivePrefix(std::string_view part) {
  return part.size() >= 2 && std::isalpha(static_cast<unsigned char>(part[0])) && part[1] == ':';
}

std::string Errno() { return std::strerror(errno); }

void CloseFd(int& fd) {
  // Setting -1 makes a second call do nothing, which Discard relies on.
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string TempName() {
  std::uint8_t bytes[6] = {};
  // Without random bytes a counter supplies the name. Names may then repeat those of an earlier
  // run, which Begin handles by trying again.
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned counter = 0;
    std::memcpy(bytes, &++counter, sizeof counter);
  }
  char text[32];
  std::snprintf(text, sizeof text, ".tm-extract-%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5]);
  return text;
}

// More than the ratio allows; -1 packed: not known, never too much.
bool Expands(std::int64_t bytes, std::int64_t packed) {
  // The division comes first so that the product is formed only when it cannot exceed bytes, and
  // so cannot overflow. Were the ratio 100, 10 packed bytes could give 1000 but not 1001. With 0
  // packed bytes, any output is too much.
  return packed >= 0 && bytes / kMaxExpansionRatio >= packed && bytes > packed * kMaxExpansionRatio;
}

}  // namespace

std::uint64_t DefaultExtractCap(std::uint64_t free_bytes) {
  // Leaves a tenth of the free space: 1000 free bytes give 900. The result is at least 1, because
  // the constructor reads a cap of 0 as "not set".
  const std::uint64_t usable = free_bytes - free_bytes / 10;
  return std::max<std::uint64_t>(1, std::min(usable, kDefaultExtractCap));
}

// Splits an entry name into the components to create below the target folder, or says in why it is
// refused. Backslashes count as separators, so names written on Windows go through the same
// checks. Any ".." is refused, even in "a/../b", while empty and "." parts are dropped: "a//./b"
// becomes a and b.
bool CheckEntryName(std::string_view name, bool restore_folders, TSafeName& safe, std::string& why) {
  safe = {};
  if (name.find('\0') != std::string_view::npos) {
    why = "the name holds a NUL";
    return false;
  }
  std::string text(name);
  for (char& c : text)
    if (c == '\\') c = '/';
  if (!text.empty() && text[0] == '/') {
    why = "the name is absolute";
    return false;
  }
  if (HasDrivePrefix(text)) {
    why = "the name has a drive prefix";
    return false;
  }
  // Must be noted before the split, which loses the final slash.
  safe.Folder = !text.empty() && text.back() == '/';
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    if (part == "..") {
      why = "the name leaves its folder";
      return false;
    }
    if (!part.empty() && part != ".") safe.Components.push_back(part);
    start = end + 1;
  }
  if (safe.Components.empty()) {
    why = "the name is empty";
    return false;
  }
  // Without folders "a/b/c.txt" keeps only "c.txt", and a folder entry keeps nothing, so that
  // Begin makes no folder for it.
  if (!restore_folders) {
    if (safe.Folder)
      safe.Components.clear();
    else
      safe.Components.erase(safe.Components.begin(), safe.Components.end() - 1);
  }
  // And on what is kept, so that "./C:x" or, without folders, "a/C:x" is no way round it.
  if (!safe.Components.empty() && HasDrivePrefix(safe.Components.front())) {
    why = "the name has a drive prefix";
    return false;
  }
  return true;
}

TExtractSink::TExtractSink(const std::string& folder, bool restore_folders, std::uint64_t byte_cap)
    : folder_name_(folder), restore_folders_(restore_folders), byte_cap_(byte_cap) {
  // Every later open, rename and delete works relative to this descriptor, so the target stays the
  // same folder even if its path is renamed meanwhile.
  root_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_ < 0) throw EArchiveError("Cannot open the folder " + folder + ": " + Errno());
  if (byte_cap_ == 0) {
    struct statvfs fs {};
    const std::uint64_t free_bytes =
        ::fstatvfs(root_, &fs) == 0 ? static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize : 0;
    // If the free space cannot be read it counts as 0, which leaves a cap of 1 byte.
    byte_cap_ = DefaultExtractCap(free_bytes);
  }
}

// An entry begun but not ended loses its temporary file here.
TExtractSink::~TExtractSink() {
  Discard();
  CloseFd(root_);
}

// Only the first error text is kept, so the report names the original cause. The False result lets
// callers return it directly.
bool TExtractSink::Refuse(const std::string& text) {
  if (first_error_.empty()) first_error_ = text;
  Discard();
  return false;
}

bool TExtractSink::Stop(const std::string& text) {
  stopped_ = true;
  return Refuse(text);
}

bool TExtractSink::RefuseExpansion() {
  return Refuse("Not extracted, " + name_ + " expands to more than " + std::to_string(kMaxExpansionRatio) +
                " times its packed size");
}

void TExtractSink::Fail(const std::string& text) { Refuse(text); }

// Can be called at any time, also with no entry open. The temporary file must be deleted before
// folder_ is closed, since its name is relative to that descriptor.
void TExtractSink::Discard() {
  if (file_ >= 0) {
    CloseFd(file_);
    ::unlinkat(folder_, temp_name_.c_str(), 0);
  }
  CloseFd(folder_);
  temp_name_.clear();
}

// Walks down from the root one component at a time, making what is missing, and returns a
// descriptor that the caller must close. A count of 0 gives a copy of the root's own descriptor,
// so closing the result leaves root_ open.
int TExtractSink::OpenFolder(const std::vector<std::string>& components, std::size_t count) {
  int current = ::dup(root_);
  for (std::size_t i = 0; i < count && current >= 0; ++i) {
    const char* part = components[i].c_str();
    // EEXIST is no error here: the open below decides whether what exists is a real folder.
    if (::mkdirat(current, part, 0777) != 0 && errno != EEXIST) {
      Refuse("Cannot make the folder of " + name_ + ": " + Errno());
      CloseFd(current);
      return -1;
    }
    // A link in place of a folder is not followed: the entry fails.
    const int next = ::openat(current, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) Refuse("Cannot open the folder of " + name_ + ": " + Errno());
    ::close(current);
    current = next;
  }
  return current;
}

// True only when a temporary file is open and waiting for data. False also covers results that are
// no error, such as a folder that was made or an existing file that is kept.
bool TExtractSink::Begin(const TArchiveEntry& entry) {
  Discard();
  name_ = entry.Name;
  if (stopped_) return false;
  // Refused and skipped entries count as well, so an archive of nothing but bad entries also
  // reaches the limit.
  if (++entries_ > kMaxExtractEntries) return Stop("The archive holds too many entries");
  if (entry.Type == TEntryType::Link || entry.Type == TEntryType::Device)
    return Refuse("Not extracted, " + name_ + " is not a file or folder");
  TSafeName safe;
  std::string why;
  if (!CheckEntryName(entry.Name, restore_folders_, safe, why))
    return Refuse("Not extracted, " + name_ + ": " + why);
  const bool folder = entry.Type == TEntryType::Folder || safe.Folder;
  if (folder) {
    const int made = OpenFolder(safe.Components, safe.Components.size());
    if (made < 0) return false;
    ::close(made);
    return false;
  }
  // Stops before anything is written when the declared size cannot fit: with a cap of 1000 and 900
  // bytes used, an entry of 200 ends the extraction. A negative size means unknown, and then only
  // Write can check.
  if (declared_ = entry.Size;
      declared_ >= 0 && total_bytes_ + static_cast<std::uint64_t>(declared_) > byte_cap_)
    return Stop("Extracting " + name_ + " would pass the space allowed");
  if (packed_ = entry.Packed; declared_ >= 0 && Expands(declared_, packed_)) return RefuseExpansion();
  // The last component is the file's own name, so only those before it are opened as folders.
  folder_ = OpenFolder(safe.Components, safe.Components.size() - 1);
  if (folder_ < 0) return false;
  final_name_ = safe.Components.back();

  struct stat existing {};
  // The link itself is examined, not its target, so a link with this name counts as an existing
  // file.
  if (::fstatat(folder_, final_name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(existing.st_mode)) return Refuse("Not extracted, " + name_ + ": a folder has its name");
    std::string target = folder_name_;
    for (const std::string& part : safe.Components)
      target += (target.empty() || target.back() == '/' ? "" : "/") + part;
    // With no OnFileExists set, an existing file is kept and counted as skipped.
    const bool replace = OnFileExists && OnFileExists(target, existing.st_mtim.tv_sec);
    if (!replace) {
      ++skipped_;
      CloseFd(folder_);
      return false;
    }
  }
  for (int attempt = 0; attempt < kTempNameAttempts && file_ < 0; ++attempt) {
    temp_name_ = TempName();
    // O_EXCL guarantees a new file, so nothing already there is overwritten. A name in use leads
    // to another try; any other error ends the loop with errno kept for the message.
    file_ = ::openat(folder_, temp_name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file_ < 0 && errno != EEXIST) break;
  }
  if (file_ < 0) return Refuse("Cannot write " + name_ + ": " + Errno());
  entry_bytes_ = 0;
  modified_ = entry.Modified;
  if (OnProgress) OnProgress(name_, 0);
  return true;
}

bool TExtractSink::Write(const void* data, std::size_t size) {
  if (file_ < 0) return false;
  // The declared size cannot be relied on, so every limit is tested again with the real byte
  // count, before the block reaches the disk.
  if (declared_ >= 0 &&
      static_cast<std::uint64_t>(entry_bytes_) + size > static_cast<std::uint64_t>(declared_))
    return Refuse("Not extracted, " + name_ + " holds more than its declared size");
  if (total_bytes_ + size > byte_cap_) return Stop("Extracting " + name_ + " would pass the space allowed");
  if (Expands(entry_bytes_ + static_cast<std::int64_t>(size), packed_)) return RefuseExpansion();
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    // write may take only part of the block, so the loop goes on from where it stopped; an
    // interrupted call is repeated.
    const ssize_t put = ::write(file_, bytes + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return Refuse("Cannot write " + name_ + ": " + Errno());
    done += static_cast<std::size_t>(put);
  }
  const int before = declared_ > 0 ? static_cast<int>(entry_bytes_ * 100 / declared_) : 0;
  entry_bytes_ += static_cast<std::int64_t>(size);
  // Bytes of an entry refused later stay in this total and keep counting towards the cap.
  total_bytes_ += size;
  const int after = declared_ > 0 ? static_cast<int>(entry_bytes_ * 100 / declared_) : 0;
  // Reports only when the whole percentage changes: of 1000 declared bytes, going from 100 to 105
  // stays at 10 and is silent, while 110 reports 11. With an unknown size both values are 0, so
  // only Begin reports.
  if (OnProgress && after != before) OnProgress(name_, after);
  return true;
}

bool TExtractSink::End() {
  if (file_ < 0) return false;
  if (declared_ >= 0 && entry_bytes_ != declared_)
    return Refuse("Not extracted, " + name_ + " is shorter than its declared size");
  // Set through the open descriptor, after the last write, which would otherwise change the time
  // again. The access time is left alone, and a time of 0 or less leaves the file with its time of
  // writing.
  if (modified_ > 0) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {modified_, 0}};
    ::futimens(file_, times);
  }
  // close can still report a failed write, so it comes before the rename. Its descriptor is given
  // up even on failure; with file_ at -1 Discard no longer deletes the temporary file, so that is
  // done here.
  if (::close(file_) != 0) {
    file_ = -1;
    ::unlinkat(folder_, temp_name_.c_str(), 0);
    return Refuse("Cannot write " + name_ + ": " + Errno());
  }
  file_ = -1;
  // The rename replaces an existing file in one step, so until then the old contents remain under
  // the final name.
  if (::renameat(folder_, temp_name_.c_str(), folder_, final_name_.c_str()) != 0) {
    ::unlinkat(folder_, temp_name_.c_str(), 0);
    return Refuse("Cannot write " + name_ + ": " + Errno());
  }
  CloseFd(folder_);
  ++written_;
  return true;
}

}  // namespace tesser

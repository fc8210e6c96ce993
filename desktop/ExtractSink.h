#pragma once
// TExtractSink: where every archive reader writes its entries. Archives come from anyone, so the sink
// alone decides what reaches the disk: an entry name is checked and made relative to the destination
// folder, which is opened once and walked with openat/mkdirat without following links; each file is
// written under a temporary name and renamed into place, so a refused or failed entry leaves nothing.
// Only folders and regular files are written, with the user's default modes. Archives can be bombs: an
// entry that expands to more than kMaxExpansionRatio times its packed size is refused, and a run writes
// no more than its byte cap.
//
// Failure contract: the constructor raises EArchiveError when the destination cannot be opened as a
// folder. Nothing else raises: a refused or failed entry is recorded (Failed, FirstError) and the next
// entry may follow; a cap that is passed (bytes, entry count) also sets Stopped, after which every
// entry is refused and the reader should end its run.
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EArchiveError, Exception);

enum class TEntryType { File, Folder, Link, Device };

// One entry as a reader lists it. Size -1: not declared. Packed: the bytes its data takes in the archive,
// -1 when the kind does not say (CAB folders are shared by their files, uuencoding never shrinks).
struct TArchiveEntry {
  std::string Name;
  std::int64_t Size = -1;
  TEntryType Type = TEntryType::File;
  std::time_t Modified = 0;
  std::int64_t Packed = -1;
};

// A checked entry name: its components, none empty, ".", ".." or holding "/" or NUL.
struct TSafeName {
  std::vector<std::string> Components;
  bool Folder = false;  // the stored name ended in "/"
};

// "\" reads as "/"; "." and empty components are dropped. Refused (False, why set): an absolute name, a
// drive prefix ("C:") on the first component kept, a ".." component, a NUL, or nothing left. Without
// restore_folders only the last component is kept (a folder entry then has nothing to write: it gives an
// empty Components).
bool CheckEntryName(std::string_view name, bool restore_folders, TSafeName& safe, std::string& why);

// More entries than this in one run stop the run.
inline constexpr std::size_t kMaxExtractEntries = 100000;
// With no byte cap given, a run may write the smaller of this and the destination's free space less a
// tenth of it.
inline constexpr std::uint64_t kDefaultExtractCap = 4ull << 30;
// No entry expands to more than this many times its packed size; deflate at its best gives about 1032.
inline constexpr std::int64_t kMaxExpansionRatio = 1000;

// The byte cap of a run into a folder whose file system has free_bytes available, when none is given.
std::uint64_t DefaultExtractCap(std::uint64_t free_bytes);

class TExtractSink {
 public:
  // An existing file at full_path (the destination's path, its modification time): True replaces it. Without
  // a handler the file is kept.
  using TFileExists = std::function<bool(const std::string& full_path, std::time_t modified)>;
  // Told when an entry starts (percent 0) and when its bytes grow.
  using TProgress = std::function<void(const std::string& name, int percent)>;

  // byte_cap 0: DefaultExtractCap of the destination's free space.
  TExtractSink(const std::string& folder, bool restore_folders, std::uint64_t byte_cap = 0);
  ~TExtractSink();
  TExtractSink(const TExtractSink&) = delete;
  TExtractSink& operator=(const TExtractSink&) = delete;

  TFileExists OnFileExists;
  TProgress OnProgress;

  // Starts an entry. False: refused, skipped or failed (nothing to write; Write need not be called).
  bool Begin(const TArchiveEntry& entry);
  // More bytes of the entry begun. False: the entry was refused (its partial file is gone).
  bool Write(const void* data, std::size_t size);
  // Renames the entry's file into place. False: it failed and nothing was left.
  bool End();
  // The reader could not read the entry begun (or the archive): recorded, the partial file removed.
  void Fail(const std::string& text);

  bool Failed() const { return !first_error_.empty(); }
  bool Stopped() const { return stopped_; }
  const std::string& FirstError() const { return first_error_; }
  std::size_t Written() const { return written_; }
  std::size_t Skipped() const { return skipped_; }

 private:
  bool Refuse(const std::string& text);
  bool Stop(const std::string& text);
  bool RefuseExpansion();
  void Discard();
  // The descriptor of the entry's folder, made as needed; -1 with the error recorded.
  int OpenFolder(const std::vector<std::string>& components, std::size_t count);

  std::string folder_name_;
  int root_ = -1;
  bool restore_folders_;
  std::uint64_t byte_cap_;
  std::uint64_t total_bytes_ = 0;
  std::size_t entries_ = 0;
  std::size_t written_ = 0;
  std::size_t skipped_ = 0;
  bool stopped_ = false;
  std::string first_error_;

  // The entry begun.
  int folder_ = -1;
  int file_ = -1;
  std::string name_;        // as stored, for messages
  std::string final_name_;  // in folder_
  std::string temp_name_;   // in folder_
  std::int64_t declared_ = -1;
  std::int64_t packed_ = -1;
  std::int64_t entry_bytes_ = 0;
  std::time_t modified_ = 0;
};

}  // namespace tesser

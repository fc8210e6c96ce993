#pragma once
// TWiper: overwrites files with a pattern byte and its complement, then deletes them. It acts on exactly
// the paths it holds and never through a link: a link is deleted, never written; a folder or special file
// (FIFO, socket, device) is neither opened nor deleted and is a failure. WipeFile and Execute raise
// EWiperError naming the file on any failure.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EWiperError, Exception);

class TWiper {
 public:
  // Asked before each file; setting wipe to false spares it (neither written nor deleted).
  using TBeforeWipeFileEvent = std::function<void(TWiper& sender, const std::string& file_name, bool& wipe)>;

  static constexpr std::size_t kBlockSize = 4096;

  TWiper() = default;
  virtual ~TWiper() = default;
  TWiper(const TWiper&) = delete;
  TWiper& operator=(const TWiper&) = delete;

  int Count = 1;  // passes per file
  std::uint8_t WipeByte = 0xAA;
  bool DeleteAfterWrite = true;
  TBeforeWipeFileEvent OnBeforeWipeFile;

  // A path, made absolute, whose name part may hold "*" and "?": the regular files of its folder that
  // match, in byte order, become the list. Empty clears the list.
  void SetFileSpec(const std::string& path_pattern);
  const std::string& FileSpec() const { return file_spec_; }
  // Exactly these paths, no pattern.
  void SetFiles(std::vector<std::string> files);
  const std::vector<std::string>& Files() const { return files_; }

  // Each pass writes the complement of the byte, then the byte, over the whole file from position 0 in
  // blocks of at most kBlockSize, flushing to disk after each overwrite; the size never changes. A link
  // is left alone; an empty file or passes of 0 or less write nothing. A file without its owner's write
  // bit gets it for the writing.
  virtual void WipeFile(const std::string& file_name, int passes, std::uint8_t pattern);
  // For each listed file: ask OnBeforeWipeFile, WipeFile (Count, WipeByte), with DeleteAfterWrite delete.
  virtual void Execute();

 protected:
  // The two steps of an overwrite, for a test to watch.
  virtual void WriteBlock(int fd, std::span<const std::uint8_t> block, off_t offset);
  virtual void Flush(int fd);

 private:
  std::string file_spec_;
  std::vector<std::string> files_;
};

// Shreds exactly these paths, each with passes overwrites (at least one) and deleted; a failing file
// does not stop the next. True when every file was shredded.
bool ShredFiles(const std::vector<std::string>& files, int passes);

}  // namespace tesser

#pragma once
// Zip archives on libarchive: TZipWriter packs files under the entry names it is given into a stream,
// ListZipEntries reads an archive's central directory back. With TZipMethod::Deflate a file whose start
// does not shrink is stored. Entry names use "/" and are stored as UTF-8 with each file's modification
// time. Both raise EZipError with a text naming the file or the fault; after an error the written stream
// is not a usable archive.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Stream.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EZipError, Exception);

enum class TZipMethod { Deflate, Store };

class TZipWriter {
 public:
  // Told before each file is read, with its entry name.
  using TFileEvent = std::function<void(const std::string& entry_name)>;

  // Starts an archive at the stream's position; the stream must outlive the writer.
  TZipWriter(Stream& out, TZipMethod method);
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  TFileEvent OnFile;

  // Adds the regular file at path (a link is not followed) as entry_name. A file that is not regular,
  // cannot be read, or changes size while it is read raises EZipError.
  void Add(const std::string& path, const std::string& entry_name);
  // Writes the central directory; the archive is complete only after this returned.
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The entry names of the Zip archive in the stream, read from its central directory, in archive order.
// Raises EZipError when the stream does not hold a readable Zip archive or holds more than max_entries.
std::vector<std::string> ListZipEntries(Stream& in, std::size_t max_entries = 1'000'000);

}  // namespace tesser

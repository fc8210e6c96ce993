/*
 * Writes and lists Zip archives by connecting libarchive's callbacks to a Stream. The writer's
 * constructor sets the format and opens the output, each Add sends one header and its data, and
 * Close ends the archive; Add is refused after that. Reading goes through ReadSource, which holds
 * the stream and the buffer that libarchive reads from. Stream exceptions are turned into error
 * returns inside the callbacks, and the calling method turns a failed libarchive call into
 * EZipError.
 */
#include "desktop/ZipArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "desktop/Utf8Locale.h"
#include "platform/UniqueFd.h"

namespace tesser {
namespace {

constexpr std::size_t kChunk = 1 << 20;
// How much of a file's start is deflated to see whether the file shrinks.
constexpr std::size_t kTrialSize = 64 * 1024;
// Level 1: on text several times faster than the default level for a few percent of size.
constexpr int kDeflateLevel = 1;

// True when the bytes deflate, at the level the writer uses, to fewer bytes.
bool DeflateShrinks(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return false;
  // Goes in as the room in out and comes back as the length written. compressBound covers the
  // worst case, so bytes that do not shrink still fit and are told by the comparison; equal size
  // counts as not shrinking.
  uLongf coded = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<Bytef> out(coded);
  return compress2(out.data(), &coded, bytes.data(), static_cast<uLong>(bytes.size()), kDeflateLevel) ==
             Z_OK &&
         coded < bytes.size();
}

// The reason can be null, for instance when a callback failed without setting a text; the message
// is then just what.
std::string ArchiveError(archive* a, const std::string& what) {
  const char* why = archive_error_string(a);
  return what + (why ? std::string(": ") + why : std::string());
}

// An exception must not unwind through libarchive's C frames, so it ends here and becomes -1,
// which makes the running archive call fail.
la_ssize_t WriteToStream(archive*, void* client, const void* buffer, size_t length) {
  try {
    static_cast<Stream*>(client)->WriteBuffer(buffer, length);
    return static_cast<la_ssize_t>(length);
  } catch (const std::exception&) {
    return -1;
  }
}

struct EntryHandle {
  archive_entry* entry = archive_entry_new();
  ~EntryHandle() { archive_entry_free(entry); }
};

// The buffer lives here and not in the callback because libarchive goes on using the returned
// pointer after ReadFromStream has returned.
struct ReadSource {
  Stream* stream;
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(64 * 1024);
};

la_ssize_t ReadFromStream(archive*, void* client, const void** buffer) {
  auto* source = static_cast<ReadSource*>(client);
  try {
    *buffer = source->buffer.data();
    // A count of 0 tells libarchive that the data has ended.
    return static_cast<la_ssize_t>(source->stream->Read(source->buffer.data(), source->buffer.size()));
  } catch (const std::exception&) {
    return -1;
  }
}

// Returns the new position from the start, as libarchive expects. The Zip reader needs seeking
// because the central directory lies at the archive's end.
la_int64_t SeekInStream(archive*, void* client, la_int64_t offset, int whence) {
  auto* source = static_cast<ReadSource*>(client);
  try {
    const SeekOrigin origin = whence == SEEK_SET   ? SeekOrigin::Beginning
                              : whence == SEEK_CUR ? SeekOrigin::Current
                                                   : SeekOrigin::End;
    return source->stream->Seek(offset, origin);
  } catch (const std::exception&) {
    return ARCHIVE_FATAL;
  }
}

}  // namespace

struct TZipWriter::Impl {
  archive* a = archive_write_new();
  TZipMethod method = TZipMethod::Deflate;
  bool closed = false;
  std::vector<std::uint8_t> chunk;
  // Freeing an archive that is still open makes libarchive try to finish it, which can write to
  // the stream once more. The result is lost here, so only Close reports a failure.
  ~Impl() { archive_write_free(a); }
};

TZipWriter::TZipWriter(Stream& out, TZipMethod method) : impl_(std::make_unique<Impl>()) {
  impl_->method = method;
  archive* a = impl_->a;
  if (!a) throw EZipError("Cannot start a Zip archive");
  const TUtf8Locale utf8;
  const char* compression =
      method == TZipMethod::Deflate ? "zip:compression=deflate" : "zip:compression=store";
  // The options must be set before the open. A last block of 1 byte turns off padding; otherwise
  // libarchive would fill the final block with zeros after the archive's end.
  if (archive_write_set_format_zip(a) != ARCHIVE_OK ||
      archive_write_set_options(a, compression) != ARCHIVE_OK ||
      archive_write_set_options(a, "zip:hdrcharset=UTF-8") != ARCHIVE_OK ||
      (method == TZipMethod::Deflate &&
       archive_write_set_options(a, ("zip:compression-level=" + std::to_string(kDeflateLevel)).c_str()) !=
           ARCHIVE_OK) ||
      archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK ||
      archive_write_open(a, &out, nullptr, WriteToStream, nullptr) != ARCHIVE_OK)
    throw EZipError(ArchiveError(a, "Cannot start a Zip archive"));
}

TZipWriter::~TZipWriter() = default;

void TZipWriter::Add(const std::string& path, const std::string& entry_name) {
  if (impl_->closed) throw EZipError("The Zip archive is already closed");
  // Non-blocking, so that a FIFO among the files cannot hang the open.
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.Get() < 0) throw EZipError("Cannot read file " + path + ": " + std::strerror(errno));
  struct stat st {};
  // Asks the open descriptor, not the path, so the type, size and times belong to the very file
  // that is read below.
  if (::fstat(file.Get(), &st) != 0)
    throw EZipError("Cannot read file " + path + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw EZipError("Not a regular file: " + path);
  if (OnFile) OnFile(entry_name);

  // The first piece is read before the entry's header, which names the method: a file whose first piece
  // does not shrink (already compressed, or encrypted) is stored rather than deflated for nothing.
  impl_->chunk.resize(kChunk);
  std::int64_t total = 0;
  // Fills the shared chunk from its start, so each piece must be written out before the next call.
  // Returns 0 at the end of the file and retries a read that a signal interrupted.
  auto read_piece = [&]() -> std::size_t {
    for (;;) {
      const ssize_t got = ::read(file.Get(), impl_->chunk.data(), impl_->chunk.size());
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw EZipError("Cannot read file " + path + ": " + std::strerror(errno));
    }
  };
  std::size_t got = read_piece();
  archive* a = impl_->a;
  // Set for each entry in both directions, since the choice made for the previous file would
  // otherwise stay in force. With Store the constructor's option covers all entries and no trial
  // is made. An empty file has nothing to shrink and is stored.
  if (impl_->method == TZipMethod::Deflate) {
    const bool shrinks = DeflateShrinks(std::span(impl_->chunk.data(), std::min(got, kTrialSize)));
    if ((shrinks ? archive_write_zip_set_compression_deflate(a)
                 : archive_write_zip_set_compression_store(a)) != ARCHIVE_OK)
      throw EZipError(ArchiveError(a, "Cannot add " + entry_name));
  }

  const TUtf8Locale utf8;
  EntryHandle entry;
  archive_entry_set_pathname_utf8(entry.entry, entry_name.c_str());
  archive_entry_set_filetype(entry.entry, AE_IFREG);
  archive_entry_set_perm(entry.entry, st.st_mode & 0777);
  // The header promises this size before the data is read; the loop and the checks after it hold
  // the file to it.
  archive_entry_set_size(entry.entry, st.st_size);
  archive_entry_set_mtime(entry.entry, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  if (archive_write_header(a, entry.entry) != ARCHIVE_OK)
    throw EZipError(ArchiveError(a, "Cannot add " + entry_name));

  for (; got > 0; got = read_piece()) {
    total += static_cast<std::int64_t>(got);
    // A piece that would pass the promised size is not written, but it stays counted. With a size
    // of 10 and 15 bytes read, total is 15 and the check below raises.
    if (total > st.st_size) break;
    if (archive_write_data(a, impl_->chunk.data(), got) != static_cast<la_ssize_t>(got))
      throw EZipError(ArchiveError(a, "Cannot add " + entry_name));
  }
  struct stat after {};
  // A wrong total shows a file that grew or shrank during the reading; the second fstat also
  // catches a size change after the last byte was read.
  if (total != st.st_size || ::fstat(file.Get(), &after) != 0 || after.st_size != st.st_size)
    throw EZipError("File changed while it was read: " + path);
  if (archive_write_finish_entry(a) != ARCHIVE_OK)
    throw EZipError(ArchiveError(a, "Cannot add " + entry_name));
}

void TZipWriter::Close() {
  if (impl_->closed) return;
  // Set before the attempt, so a close that failed is not tried again: a second Close returns
  // quietly and Add raises.
  impl_->closed = true;
  const TUtf8Locale utf8;
  if (archive_write_close(impl_->a) != ARCHIVE_OK)
    throw EZipError(ArchiveError(impl_->a, "Cannot finish the Zip archive"));
}

std::vector<std::string> ListZipEntries(Stream& in, std::size_t max_entries) {
  // Frees the archive on each way out, including the throws below.
  struct Reader {
    archive* a = archive_read_new();
    ~Reader() { archive_read_free(a); }
  } reader;
  archive* a = reader.a;
  if (!a) throw EZipError("Cannot read the Zip archive");
  const TUtf8Locale utf8;
  ReadSource source{&in};
  in.SetPosition(0);
  // The seekable reader takes the names from the central directory: an archive cut short has none.
  if (archive_read_support_format_zip_seekable(a) != ARCHIVE_OK ||
      archive_read_set_read_callback(a, ReadFromStream) != ARCHIVE_OK ||
      archive_read_set_seek_callback(a, SeekInStream) != ARCHIVE_OK ||
      archive_read_set_callback_data(a, &source) != ARCHIVE_OK || archive_read_open1(a) != ARCHIVE_OK)
    throw EZipError(ArchiveError(a, "Not a Zip archive"));
  std::vector<std::string> names;
  archive_entry* entry = nullptr;
  for (;;) {
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) break;
    // A warning still delivers a usable entry, so it is listed; other results end the listing.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) throw EZipError(ArchiveError(a, "Damaged Zip archive"));
    // Tested before the name is added: with a limit of 2, two entries pass and the third raises.
    if (names.size() >= max_entries) throw EZipError("Too many entries in the Zip archive");
    const char* name = archive_entry_pathname_utf8(entry);
    // Falls back to the name as stored when it cannot be had as UTF-8, and then to an empty
    // string, so the list keeps one item per entry.
    if (!name) name = archive_entry_pathname(entry);
    names.emplace_back(name ? name : "");
    if (archive_read_data_skip(a) != ARCHIVE_OK) throw EZipError(ArchiveError(a, "Damaged Zip archive"));
  }
  return names;
}

}  // namespace tesser

/*
 * Lists or extracts a Zip or CAB archive, each in one forward pass of libarchive over the file.
 * Both passes turn every header they accept into a TArchiveEntry and then correct it from the Zip
 * central directory. Extraction passes the data on to the sink as Begin, Write and End. Listing
 * throws on failure, while extraction reports to the sink. The password members carry state
 * between Extract and the callback that libarchive calls while it reads.
 */
#include "desktop/LibArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <vector>

#include "desktop/Utf8Locale.h"
#include "desktop/ZipDirectory.h"
#include "platform/SecureWipe.h"

namespace tesser {
namespace {

// Sizes both libarchive's file reads and Extract's buffer: a 150 KiB entry reaches the sink as 64,
// 64 and 22 KiB.
constexpr std::size_t kBlock = 64 * 1024;

std::string ArchiveText(archive* a, const std::string& what) {
  // Null when libarchive recorded no error; a std::string must not be built from that.
  const char* why = archive_error_string(a);
  return what + (why ? std::string(": ") + why : std::string());
}

TArchiveEntry EntryOf(archive_entry* e) {
  TArchiveEntry entry;
  const char* name = archive_entry_pathname_utf8(e);
  // The raw name stands in when the stored one has no UTF-8 form.
  if (!name) name = archive_entry_pathname(e);
  entry.Name = name ? name : "";
  if (archive_entry_size_is_set(e)) entry.Size = archive_entry_size(e);
  entry.Modified = archive_entry_mtime_is_set(e) ? archive_entry_mtime(e) : 0;
  const auto type = archive_entry_filetype(e);
  // Hard links are tested first because such an entry can also carry a regular file type.
  if (archive_entry_hardlink(e) != nullptr || type == AE_IFLNK)
    entry.Type = TEntryType::Link;
  else if (type == AE_IFDIR)
    entry.Type = TEntryType::Folder;
  else if (type == AE_IFREG || type == 0)
    entry.Type = TEntryType::File;
  else
    entry.Type = TEntryType::Device;
  return entry;
}

// What the Zip directory adds to the entry whose header was just read: its packed size, and a FIFO is
// no file (libarchive reads it as one).
void AddDirectoryFacts(const TZipDirectory& directory, archive* a, TArchiveEntry& entry) {
  // The byte count equals the data offset only until data is read, so this has to run right after
  // the header. CAB has an empty directory and finds nothing.
  const auto found = directory.find(archive_filter_bytes(a, 0));
  if (found == directory.end()) return;
  entry.Packed = found->second.Packed;
  if (found->second.Fifo) entry.Type = TEntryType::Device;
}

}  // namespace

// One pass over the archive.
struct TLibArchiveReader::Run {
  archive* a = archive_read_new();
  TUtf8Locale utf8;
  // Runs before utf8 is destroyed; a null archive is accepted.
  ~Run() { archive_read_free(a); }
};

TLibArchiveReader::~TLibArchiveReader() { WipeString(password_); }

const char* TLibArchiveReader::PassphraseCallback(archive*, void* client) {
  auto* self = static_cast<TLibArchiveReader*>(client);
  WipeString(self->password_);
  // A repeated call means the last password failed. Calls 1 to 5 ask, the sixth gives up.
  if (self->cancelled_ || !self->OnPassword || ++self->tries_ > kPasswordTries) return nullptr;
  if (!self->OnPassword(self->entry_name_, self->password_)) {
    // Extract resets tries_ but not this flag, so one cancel also covers later entries.
    self->cancelled_ = true;
    WipeString(self->password_);
    return nullptr;
  }
  return self->password_.c_str();
}

TZipDirectory TLibArchiveReader::Directory() const {
  return format_ == TLibArchiveFormat::Zip ? ReadZipDirectory(path_) : TZipDirectory{};
}

std::vector<TArchiveEntry> TLibArchiveReader::List() {
  Run run;
  archive* a = run.a;
  if (!a) throw EArchiveError("Cannot read " + path_);
  const int format = format_ == TLibArchiveFormat::Zip ? archive_read_support_format_zip_seekable(a)
                                                       : archive_read_support_format_cab(a);
  if (format != ARCHIVE_OK || archive_read_open_filename(a, path_.c_str(), kBlock) != ARCHIVE_OK)
    throw EArchiveError(ArchiveText(a, "Cannot read " + path_));
  const TZipDirectory directory = Directory();
  std::vector<TArchiveEntry> entries;
  archive_entry* e = nullptr;
  for (;;) {
    const int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) throw EArchiveError(ArchiveText(a, "Damaged archive " + path_));
    if (entries.size() >= kMaxExtractEntries) throw EArchiveError("Too many entries in " + path_);
    entries.push_back(EntryOf(e));
    AddDirectoryFacts(directory, a, entries.back());
  }
  return entries;
}

void TLibArchiveReader::Extract(const std::string* only, TExtractSink& sink) {
  Run run;
  archive* a = run.a;
  if (!a) return sink.Fail("Cannot read " + path_);
  const bool zip = format_ == TLibArchiveFormat::Zip;
  const int format = zip ? archive_read_support_format_zip_seekable(a) : archive_read_support_format_cab(a);
  if (format != ARCHIVE_OK ||
      (zip && archive_read_set_passphrase_callback(a, this, PassphraseCallback) != ARCHIVE_OK) ||
      archive_read_open_filename(a, path_.c_str(), kBlock) != ARCHIVE_OK)
    return sink.Fail(ArchiveText(a, "Cannot read " + path_));
  const TZipDirectory directory = Directory();
  std::vector<std::uint8_t> block(kBlock);
  archive_entry* e = nullptr;
  while (!sink.Stopped()) {
    const int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) break;
    // A bad header ends the whole run; bad data further down ends only its entry.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return sink.Fail(ArchiveText(a, "Damaged archive " + path_));
    TArchiveEntry entry = EntryOf(e);
    AddDirectoryFacts(directory, a, entry);
    // The loop goes on after a match, so each entry of that name is extracted.
    if (only && entry.Name != *only) continue;
    entry_name_ = entry.Name;
    tries_ = 0;
    // The first block is read before the sink makes anything, so an entry that cannot be opened (no
    // password, damaged data) leaves not even its folders.
    bool begun = false;
    for (;;) {
      const la_ssize_t got = archive_read_data(a, block.data(), block.size());
      if (got < 0) {
        // After a cancel, a damaged entry that is not encrypted still reports libarchive's own
        // error.
        const bool no_password = cancelled_ && archive_entry_is_encrypted(e);
        sink.Fail(no_password ? "No password for " + entry.Name
                              : ArchiveText(a, "Cannot extract " + entry.Name));
        break;
      }
      // An empty file gives 0 at the first read and still gets Begin, then End.
      if (!begun && !(begun = sink.Begin(entry))) break;
      if (got == 0) {
        sink.End();
        break;
      }
      if (!sink.Write(block.data(), static_cast<std::size_t>(got))) break;
    }
    WipeString(password_);
  }
}

}  // namespace tesser

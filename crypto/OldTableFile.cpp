/*
 * Moves power tables between memory and disk. Reading takes a bounded piece of the file into
 * memory and lets the table parse it there. Writing serializes the table first, then fills a
 * temporary file beside the target and renames it into place. An exception during serialization
 * thus leaves no temporary file behind, and later failures unlink theirs.
 */
#include "crypto/OldTableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <vector>

#include "crypto/DataBits.h"
#include "crypto/QORHeadr.h"
#include "platform/UniqueFd.h"

namespace tesser::oldgen {
namespace {

std::string Reason(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

// "<folder>/.<name>." and six letters or digits; created exclusively with the umask's mode.
int CreateTemporary(const std::filesystem::path& target, std::string& temp) {
  constexpr std::string_view chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string folder = target.parent_path().string();
  if (folder.empty()) folder = ".";
  std::random_device entropy;
  std::uniform_int_distribution<std::size_t> pick(0, chars.size() - 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = folder + "/." + target.filename().string() + ".";
    for (int i = 0; i < 6; ++i) temp += chars[pick(entropy)];
    // O_EXCL refuses a name already taken with EEXIST, the one error for which another name is
    // tried.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

void ReadTableFile(const std::string& path, TPowerTable& table) {
  FileStream file(path, FileMode::OpenRead);
  // Read at once, and no more than the table's form with room for a longer header: a word-sized read at
  // a time costs more than the table's arithmetic.
  constexpr std::int64_t header_room = 4096;
  // An entry of 19 words, enough for 607 bits, counts as 4 + 4 * 19 = 80 bytes.
  const std::int64_t form =
      TQORPowerTableHeader::OwnLength +
      std::int64_t{table.EntryCount()} * (4 + 4 * std::int64_t{DataWords(table.FieldSize())});
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(file.Size(), form + header_room)));
  file.ReadBuffer(bytes.data(), bytes.size());
  MemoryStream stream(std::move(bytes));
  table.LoadFromStream(stream);
}

void WriteTableFile(const std::string& path, TPowerTable& table) {
  MemoryStream bytes;
  table.SaveToStream(bytes);

  std::string temp;
  UniqueFd out(CreateTemporary(path, temp));
  if (out.Get() < 0) throw EFOpenError(Reason("Cannot create file", path, errno));
  // The error comes in as an argument, so errno is read before unlink can overwrite it.
  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    throw EWriteError(Reason("Cannot write file", path, err));
  };
  const std::vector<std::uint8_t>& data = bytes.Bytes();
  std::size_t done = 0;
  // One write may take only part of the data; a return of zero becomes EIO so that the loop cannot
  // spin.
  while (done < data.size()) {
    const ssize_t wrote = ::write(out.Get(), data.data() + done, data.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) fail(wrote < 0 ? errno : EIO);
    done += static_cast<std::size_t>(wrote);
  }
  // Synced before the rename, or a crash could leave the final name on incomplete data.
  if (::fsync(out.Get()) != 0) fail(errno);
  // Closed by hand, so an error reported only at close still stops the rename.
  if (out.Close() != 0) fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) fail(errno);
}

}  // namespace tesser::oldgen

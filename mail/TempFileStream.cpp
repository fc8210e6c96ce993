/*
 * Makes the folder and the file first, then lets the base class open that file by its path. The
 * destructor undoes both, and finds the folder again as the parent of the file's path.
 */
#include "mail/TempFileStream.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/PathNames.h"

namespace tesser {
namespace {

std::string CreatePrivateFolder() {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  std::string folder = JoinPath(ec ? "/tmp" : temp.string(), "tesser-send-XXXXXX");
  // mkdtemp writes the unique letters into the string itself and makes the folder with mode 0700.
  if (!::mkdtemp(folder.data()))
    throw EFOpenError("Cannot create folder \"" + folder + "\". " + std::strerror(errno));
  return folder;
}

// The file's name is fixed, or the prefix and what mkstemp makes unique.
std::string CreatePrivateFile(std::optional<std::string_view> prefix) {
  // A slash would move the file out of the private folder.
  if (prefix && prefix->find('/') != std::string_view::npos)
    throw EFOpenError("Bad temporary file prefix \"" + std::string(*prefix) + "\".");
  const std::string folder = CreatePrivateFolder();
  std::string path = JoinPath(folder, prefix ? std::string(*prefix) + "XXXXXX" : TTempFileStream::kFileName);
  const int fd = prefix ? ::mkostemp(path.data(), O_CLOEXEC)
                        : ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    // rmdir may change errno, so the cause is saved before the folder is removed.
    const int err = errno;
    ::rmdir(folder.c_str());
    throw EFOpenError("Cannot create file \"" + path + "\". " + std::strerror(err));
  }
  ::close(fd);
  return path;
}

}  // namespace

TTempFileStream::TTempFileStream() : FileStream(CreatePrivateFile(std::nullopt), FileMode::OpenReadWrite) {}

TTempFileStream::TTempFileStream(std::string_view prefix)
    : FileStream(CreatePrivateFile(prefix), FileMode::OpenReadWrite) {}

TTempFileStream::~TTempFileStream() {
  // The file goes first, because rmdir removes only an empty folder.
  EraseFileQuietly(Path());
  ::rmdir(std::filesystem::path(Path()).parent_path().c_str());
}

void EraseFileQuietly(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace tesser

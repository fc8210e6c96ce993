/*
 * Encrypts the jobs into a temporary file, uploads it and compares the sizes. StoreAtFTPSite holds
 * the temporary file and shows the one error message; EncryptAndStore takes the steps in order and
 * leaves at the first failure with its reason. The new default key and the shredding of the
 * sources come after the size check, so a failed upload touches neither.
 */
#include "desktop/FtpStore.h"

#include <sys/stat.h>

#include <utility>

#include "desktop/DesktopStrings.h"
#include "desktop/ViewerPaths.h"
#include "desktop/Wiper.h"
#include "platform/Stream.h"

namespace tesser {
namespace {

// A new file of the working folder for the archive: the name is taken by its exclusive creation.
std::string NewTemporaryArchive(const std::string& work_folder) {
  // The claimed file stays on disk to hold the name, so a later call moves on to the next number;
  // an error other than EFileExists ends the search.
  for (int n = 1; n < 10000; ++n) {
    const std::string path = work_folder + "FTP" + std::to_string(n) + TExtStrings{}.Encrypted;
    try {
      FileStream claim(path, FileMode::CreateExclusive);
      return path;
    } catch (const EFileExists&) {
    }
  }
  throw EFOpenError("The working folder takes no new file: " + work_folder);
}

bool SafeFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::int64_t LocalSize(const std::string& path) {
  struct stat info {};
  // -1, which no file's size can be, marks a failed stat.
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

// Encrypts and stores; the reason of a failure in reason. The temporary archive is the caller's.
bool EncryptAndStore(TFTPAccounts& accounts, TDesktopFileSet& files, IFtpClient& client,
                     std::string_view account_key_id, const std::vector<TEncryptJob>& jobs,
                     const TFTPStoreRequest& request, const std::string& temporary, std::string& reason) {
  const std::string file_name = EnsureExtension(request.FileName, TExtStrings{}.Encrypted);
  // The name is checked as given: with the extension added, an empty name would no longer look
  // empty.
  if (!SafeFileName(request.FileName)) {
    reason = "Not a file name: " + request.FileName;
    return false;
  }
  // OutputFile belongs to the shared file set; it is put back before the result is looked at, so a
  // refused encryption restores it too.
  std::string previous = std::exchange(files.OutputFile, temporary);
  const bool encrypted = files.EncryptFiles(jobs, request.KeyLine, false);
  files.OutputFile = std::move(previous);
  if (!encrypted) {
    reason = files.Engine().LastError;
    return false;
  }
  // Connecting waits until the archive is written, so a failed encryption opens no connection
  // here.
  if (!accounts.ConnectFTPAccount(account_key_id, client)) {
    reason = accounts.LastError();
    return false;
  }
  const std::string remote =
      JoinRemotePath(client.StartFolder, JoinRemotePath(request.TargetFolder, file_name));
  if (!client.Upload(temporary, remote)) {
    reason = client.LastError();
    return false;
  }
  // An upload reported as done must also match in size: 700 bytes there against 1000 here fails,
  // and the sources stay.
  const std::int64_t stored = client.RemoteSize(remote);
  const std::int64_t size = LocalSize(temporary);
  if (stored != size) {
    reason = "The site holds " + std::to_string(stored) + " bytes of the archive's " + std::to_string(size);
    return false;
  }
  if (request.SetAsDefaultKey &&
      !accounts.SetFTPDefaultKey(account_key_id, TTesserMGR::KeyReferenceOf(request.KeyLine))) {
    reason = accounts.LastError();
    return false;
  }
  return true;
}

}  // namespace

bool StoreAtFTPSite(TFTPAccounts& accounts, TDesktopFileSet& files, IFtpClient& client,
                    std::string_view account_key_id, const std::vector<TEncryptJob>& jobs,
                    const TFTPStoreRequest& request, IDesktopMessages& messages) {
  std::string reason;
  bool stored = false;
  try {
    const std::string temporary = NewTemporaryArchive(accounts.Settings().WorkFolder);
    stored = EncryptAndStore(accounts, files, client, account_key_id, jobs, request, temporary, reason);
    // Done whether or not the store succeeded, as the archive has no further use.
    ShredFiles({temporary}, request.ShredTimes);
  } catch (const std::exception& e) {
    reason = e.what();
  }
  if (!stored) {
    messages.ShowError(reason.empty() ? kFTPEncryptError : std::string(kFTPEncryptError) + "\n" + reason);
    return false;
  }
  if (request.ShredSources)
    for (const TEncryptJob& job : jobs) ShredFiles(job.Files, request.ShredTimes);
  return true;
}

}  // namespace tesser

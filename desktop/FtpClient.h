#pragma once
// IFtpClient: the desktop's FTP client, one per site. Settings first (host, port, user name, password,
// time-out, binary mode), then Connect logs in; the later calls reuse that connection. Every remote path
// is taken from the login folder ("pub/docs") or from the server's root ("/srv/pub"), never from a
// current folder, so no call depends on what ran before it.
//
// Failure contract: the calls return False (RemoteSize -1) and leave LastError() saying why, in words
// that never hold the password; nothing raises but std::bad_alloc. A failed Connect leaves the client
// not connected.
#include <cstdint>
#include <string>
#include <string_view>

namespace tesser {

class IFtpClient {
 public:
  virtual ~IFtpClient() = default;

  std::string Host;
  std::string Port = "21";
  std::string UserName;
  std::string Password;  // wiped by Quit and by the client's end
  int TimeoutSeconds = 10;
  bool Binary = true;
  // The account's starting folder, which the listings are taken from (see ConnectFTPAccount).
  std::string StartFolder;

  virtual bool Connected() const = 0;
  // Connects and logs in with the settings; True at once when already connected.
  virtual bool Connect() = 0;
  // The folder exists and may be entered.
  virtual bool ChangeFolder(std::string_view folder) = 0;
  // The folder's long listing, as the server sends it, into local_file (replaced).
  virtual bool List(std::string_view folder, const std::string& local_file) = 0;
  // local_file stored as remote_path (replacing a file there).
  virtual bool Upload(const std::string& local_file, std::string_view remote_path) = 0;
  // The size of a remote file; -1 when it cannot be had.
  virtual std::int64_t RemoteSize(std::string_view remote_path) = 0;
  // Logs out and closes the connection; forgets the password.
  virtual void Quit() = 0;
  virtual const std::string& LastError() const = 0;
};

// base + "/" + path, either of them empty leaving the other; base's final "/" is dropped.
std::string JoinRemotePath(std::string_view base, std::string_view path);

}  // namespace tesser

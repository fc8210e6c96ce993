/*
 * Runs FTP requests through one libcurl handle, made on first use and kept until Quit so that
 * requests can share a live connection. A request first builds its URL, then has Prepare reset the
 * handle to the common options, adds its own, and ends in Perform, which turns the result into a
 * Boolean and an error text. The order matters, since Prepare clears the options set before it.
 * The connected flag is set by Connect and cleared by Quit or by errors that point to a lost
 * session; the other requests do not test it.
 */
#include "desktop/FtpCurlClient.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <new>

#include "desktop/FtpListing.h"
#include "platform/SecureWipe.h"
#include "platform/Stream.h"

namespace tesser {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The host goes into the URL unescaped, so characters that would end or split it, such as / @ or
// #, are refused; the colon is let through for IPv6 addresses.
bool ValidHost(std::string_view host) {
  if (host.empty() || host.size() > 255) return false;
  for (const char c : host) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '.' || c == '-' || c == '_' || c == ':';
    if (!allowed) return false;
  }
  return true;
}

bool ValidPort(std::string_view port) {
  // Five digits at most keep the value below 100000, so it cannot overflow; 00021 passes as 21,
  // while 0 and 65536 fail.
  if (port.empty() || port.size() > 5) return false;
  unsigned value = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

// Writes what the server sends into a file, refusing more than a cap.
struct CappedSink {
  FileStream* file;
  std::size_t cap;
  std::size_t written = 0;
  bool over = false;
};

std::size_t WriteToSink(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<CappedSink*>(user);
  const std::size_t bytes = size * count;
  // With a cap of 100 and 90 written, a block of 20 is refused whole, and the flag lets List tell
  // this from a failed disk write.
  if (sink.written + bytes > sink.cap) {
    sink.over = true;
    return 0;  // ends the transfer
  }
  try {
    sink.file->WriteBuffer(data, bytes);
  } catch (const std::exception&) {
    // An exception must not pass through libcurl's C code; a short count makes it end the transfer
    // with an error instead.
    return 0;
  }
  sink.written += bytes;
  return bytes;
}

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

std::size_t ReadFromStream(char* data, std::size_t size, std::size_t count, void* user) {
  try {
    return static_cast<Stream*>(user)->Read(data, size * count);
  } catch (const std::exception&) {
    return CURL_READFUNC_ABORT;
  }
}

}  // namespace

struct TCurlFtpClient::Handle {
  // libcurl makes no handle only when memory runs out.
  Handle() : easy(curl_easy_init()) {
    if (!easy) throw std::bad_alloc();
  }
  ~Handle() {
    curl_easy_cleanup(easy);  // sends QUIT on a live connection
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  CURL* easy;
  char error[CURL_ERROR_SIZE] = {};
};

TCurlFtpClient::TCurlFtpClient() { GlobalInit(); }

TCurlFtpClient::~TCurlFtpClient() { Quit(); }

TCurlFtpClient::Handle& TCurlFtpClient::Prepare() {
  if (!handle_) handle_ = std::make_unique<Handle>();
  CURL* easy = handle_->easy;
  // A reset forgets the options of the last request but keeps the live connection.
  curl_easy_reset(easy);
  handle_->error[0] = '\0';
  const long timeout = TimeoutSeconds > 0 ? TimeoutSeconds : 10;
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, handle_->error);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(easy, CURLOPT_PROXY, "");  // no ftp_proxy from the environment
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
  // Given apart from the URL, so the proxy form login@server needs no escaping.
  curl_easy_setopt(easy, CURLOPT_USERNAME, UserName.c_str());
  curl_easy_setopt(easy, CURLOPT_PASSWORD, Password.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, timeout);
  curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
  // A transfer is dropped when it stays under 1 byte a second for the time-out; a slow but moving
  // one may run on, as no total limit is set.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, timeout);
  curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, Binary ? 0L : 1L);
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  // What the requests without a body give (a size, a date) goes nowhere.
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, Discard);
  return *handle_;
}

bool TCurlFtpClient::MakeUrl(std::string_view path, bool folder, std::string& url) {
  if (!ValidHost(Host)) {
    last_error_ = "Not an FTP server name: " + Host;
    return false;
  }
  if (!ValidPort(Port)) {
    last_error_ = "Not a port number: " + Port;
    return false;
  }
  url = "ftp://" + (Host.find(':') != std::string::npos ? "[" + Host + "]" : Host) + ":" + Port + "/";
  // A path from the server's root starts with an encoded "/"; each name is encoded on its own.
  if (!path.empty() && path.front() == '/') url += "%2F";
  bool first = true;
  std::size_t start = 0;
  // The folder "/srv/my docs" ends as "%2Fsrv/my%20docs/"; empty segments from double or final
  // slashes are skipped.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    // An escape length of 0 would make libcurl measure the text itself, past the end of this view.
    if (!segment.empty()) {
      char* escaped = curl_easy_escape(nullptr, segment.data(), static_cast<int>(segment.size()));
      if (!escaped) {
        last_error_ = "Out of memory";
        return false;
      }
      if (!first) url += "/";
      url += escaped;
      curl_free(escaped);
      first = false;
    }
    start = end + 1;
  }
  // The final slash makes libcurl treat the last name as a folder to enter, not a file.
  if (folder && !first) url += "/";
  return true;
}

bool TCurlFtpClient::Perform(Handle& handle, const char* what) {
  const CURLcode result = curl_easy_perform(handle.easy);
  if (result == CURLE_OK) return true;
  last_error_ = std::string(what) + ": " + (handle.error[0] ? handle.error : curl_easy_strerror(result));
  // After these results the session is taken as lost, so the next Connect logs in again; others,
  // such as a refused folder, keep the flag.
  if (result == CURLE_LOGIN_DENIED || result == CURLE_COULDNT_CONNECT ||
      result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_OPERATION_TIMEDOUT)
    connected_ = false;
  return false;
}

bool TCurlFtpClient::Connect() {
  if (connected_) return true;
  std::string url;
  if (!MakeUrl("", true, url)) return false;
  Handle& handle = Prepare();
  curl_easy_setopt(handle.easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle.easy, CURLOPT_NOBODY, 1L);
  connected_ = Perform(handle, "Cannot log in");
  return connected_;
}

bool TCurlFtpClient::ChangeFolder(std::string_view folder) {
  std::string url;
  if (!MakeUrl(folder, true, url)) return false;
  Handle& handle = Prepare();
  curl_easy_setopt(handle.easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle.easy, CURLOPT_NOBODY, 1L);
  return Perform(handle, "Cannot change to the folder");
}

bool TCurlFtpClient::List(std::string_view folder, const std::string& local_file) {
  std::string url;
  if (!MakeUrl(folder, true, url)) return false;
  bool listed = false;
  try {
    ::unlink(local_file.c_str());  // a new file, never one that was planted
    FileStream file(local_file, FileMode::CreateExclusive);
    CappedSink sink{&file, kMaxFTPListingBytes};
    Handle& handle = Prepare();
    curl_easy_setopt(handle.easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle.easy, CURLOPT_WRITEFUNCTION, WriteToSink);
    // The handle keeps this pointer to a local after List returns; the reset in Prepare drops it
    // before the next transfer.
    curl_easy_setopt(handle.easy, CURLOPT_WRITEDATA, &sink);
    listed = Perform(handle, "Cannot list the folder");
    if (sink.over) last_error_ = "The folder's listing is too long";
  } catch (const std::exception& e) {
    last_error_ = e.what();
  }
  // The stream is closed by now, and a partial listing is removed so that it cannot be read as a
  // whole one.
  if (!listed) ::unlink(local_file.c_str());
  return listed;
}

bool TCurlFtpClient::Upload(const std::string& local_file, std::string_view remote_path) {
  std::string url;
  if (!MakeUrl(remote_path, false, url)) return false;
  try {
    FileStream file(local_file, FileMode::OpenRead);
    Handle& handle = Prepare();
    curl_easy_setopt(handle.easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle.easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle.easy, CURLOPT_READFUNCTION, ReadFromStream);
    // ReadFromStream casts the void pointer back to Stream, so it must be made from a Stream
    // pointer; a FileStream address could differ.
    curl_easy_setopt(handle.easy, CURLOPT_READDATA, static_cast<Stream*>(&file));
    curl_easy_setopt(handle.easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.Size()));
    return Perform(handle, "Cannot store the file");
  } catch (const std::exception& e) {
    last_error_ = e.what();
    return false;
  }
}

std::int64_t TCurlFtpClient::RemoteSize(std::string_view remote_path) {
  std::string url;
  if (!MakeUrl(remote_path, false, url)) return -1;
  Handle& handle = Prepare();
  curl_easy_setopt(handle.easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle.easy, CURLOPT_NOBODY, 1L);
  if (!Perform(handle, "Cannot read the file's size")) return -1;
  curl_off_t size = -1;
  // libcurl reports an unknown length as -1, which must not pass for a size.
  if (curl_easy_getinfo(handle.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK || size < 0) {
    last_error_ = "The server gives no size for the file";
    return -1;
  }
  return static_cast<std::int64_t>(size);
}

void TCurlFtpClient::Quit() {
  // The handle goes first, ending the session; the wiped password must be set again before another
  // Connect, as ConnectFTPAccount does.
  handle_.reset();
  connected_ = false;
  WipeString(Password);
}

}  // namespace tesser

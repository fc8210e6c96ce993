#pragma once
// TCurlFtpClient: IFtpClient on libcurl. One easy handle per client (per site), kept between calls so
// that libcurl reuses the logged-in connection. Passive mode; no proxy from the environment; libcurl's
// verbose output stays off. Listings are capped at kMaxFTPListingBytes. The time-out bounds the connect,
// each server reply, and a transfer that stalls.
#include <memory>

#include "desktop/FtpClient.h"

namespace tesser {

class TCurlFtpClient : public IFtpClient {
 public:
  TCurlFtpClient();
  ~TCurlFtpClient() override;
  TCurlFtpClient(const TCurlFtpClient&) = delete;
  TCurlFtpClient& operator=(const TCurlFtpClient&) = delete;

  bool Connected() const override { return connected_; }
  bool Connect() override;
  bool ChangeFolder(std::string_view folder) override;
  bool List(std::string_view folder, const std::string& local_file) override;
  bool Upload(const std::string& local_file, std::string_view remote_path) override;
  std::int64_t RemoteSize(std::string_view remote_path) override;
  void Quit() override;
  const std::string& LastError() const override { return last_error_; }

 private:
  struct Handle;
  // The handle with the settings applied, made on first use.
  Handle& Prepare();
  // The URL of a folder (ending in "/") or of a file; False, with LastError, for a host or port that
  // cannot be one.
  bool MakeUrl(std::string_view path, bool folder, std::string& url);
  bool Perform(Handle& handle, const char* what);

  std::unique_ptr<Handle> handle_;
  bool connected_ = false;
  std::string last_error_;
};

}  // namespace tesser

#pragma once
// FakeFtpClient: an IFtpClient for tests without a server. It accepts the logins it is given, holds a
// site of folders (listing texts) and files (their bytes) by path from the login folder, and records
// every call in order ("connect host:port user", "cd folder", "list folder", "upload path", "size path",
// "quit").
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "desktop/FtpClient.h"

namespace tesser::testing {

class FakeFtpClient : public IFtpClient {
 public:
  struct Login {
    std::string host, port, user, password;
    auto operator<=>(const Login&) const = default;
  };

  std::set<Login> logins;                      // the logins that succeed
  std::map<std::string, std::string> folders;  // path -> its long listing
  std::map<std::string, std::string> files;    // path -> its bytes, uploads too
  std::vector<std::string> calls;
  bool fail_uploads = false;

  bool Connected() const override { return connected_; }
  bool Connect() override {
    calls.push_back("connect " + Host + ":" + Port + " " + UserName);
    if (connected_) return true;
    connected_ = logins.count({Host, Port, UserName, Password}) > 0;
    if (!connected_) error_ = "Cannot log in";
    return connected_;
  }
  bool ChangeFolder(std::string_view folder) override {
    calls.push_back("cd " + std::string(folder));
    return Known(folder);
  }
  bool List(std::string_view folder, const std::string& local_file) override {
    calls.push_back("list " + std::string(folder));
    if (!Known(folder)) return false;
    std::ofstream(local_file, std::ios::binary) << folders[std::string(folder)];
    return true;
  }
  bool Upload(const std::string& local_file, std::string_view remote_path) override {
    calls.push_back("upload " + std::string(remote_path));
    if (!connected_ || fail_uploads) return Error("Cannot store the file");
    std::ifstream in(local_file, std::ios::binary);
    if (!in) return Error("Cannot read " + local_file);
    files[std::string(remote_path)] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return true;
  }
  std::int64_t RemoteSize(std::string_view remote_path) override {
    calls.push_back("size " + std::string(remote_path));
    const auto found = files.find(std::string(remote_path));
    return connected_ && found != files.end() ? static_cast<std::int64_t>(found->second.size()) : -1;
  }
  void Quit() override {
    calls.push_back("quit");
    connected_ = false;
    Password.clear();
  }
  const std::string& LastError() const override { return error_; }

 private:
  bool Known(std::string_view folder) {
    if (!connected_) return Error("Not connected");
    if (!folders.count(std::string(folder))) return Error("No such folder");
    return true;
  }
  bool Error(std::string text) {
    error_ = std::move(text);
    return false;
  }

  bool connected_ = false;
  std::string error_;
};

}  // namespace tesser::testing

#pragma once
// The proxy's two logs. A router's debug log: program folder/LOGS/<protocol><yyyymmdd>.LOG, one line
// "<id>:<hhmmss>:<text>" CR LF per call whose level is at most the DEBUG setting. The error log
// TesError.Log in the program folder: a header when the file is new, then one framed entry per call,
// each written whole even when several threads and processes write at once.
//
// A RouterLog may be shared between threads (the main thread's pulse logs keep-alives too).
//
// Failure contract: neither log raises. A line or entry whose file cannot be opened or written is dropped
// and the call returns false. Callers never hand a secret to either log (see LogRedactor).
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace tesser {

class RouterLog {
 public:
  // protocol is "SMTP", "POP3", "IMAP", or "B" for the base router. The file's folder and date are fixed
  // here: an existing LOGS folder in another case ("logs") is used, a missing one is not created.
  RouterLog(std::uint32_t router_id, std::string_view protocol, int level = 0);

  void SetLevel(int level) { level_.store(level); }
  int Level() const { return level_.load(); }
  const std::string& Path() const { return path_; }

  // Appends the line when level is at most Level(); true when it was written.
  bool WriteRouterLog(int level, std::string_view text) const;

 private:
  std::string id_;
  std::string path_;
  std::atomic<int> level_;
};

// TesError.Log in the program folder, in whatever case it has on disk.
std::string ErrorLogPath();

// Appends an entry "ERROR" error, "REMEDY" remedy; true when it was written. With open_afterwards the log
// is then opened in the desktop's viewer, when there is a display to show it on.
bool WriteErrorLog(std::string_view error, std::string_view remedy, bool open_afterwards);
// The same into the log at path (ErrorLogPath() found once), for a caller that must not look for it again.
bool WriteErrorLog(const std::string& path, std::string_view error, std::string_view remedy,
                   bool open_afterwards);

}  // namespace tesser

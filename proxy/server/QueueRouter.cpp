// The queue's run through its files: reading a spool file, choosing MAPI or SMTP, and what becomes of
// the file afterwards (deleted, retried later, or ".ERR").
#include "proxy/server/QueueRouter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "mail/SMTPFile.h"
#include "platform/FileSync.h"
#include "platform/IniFile.h"
#include "platform/PathNames.h"
#include "platform/ProgramFolder.h"
#include "platform/Stream.h"
#include "proxy/EnvelopeHelpers.h"
#include "proxy/SuiteSettings.h"
#include "proxy/server/PausePoint.h"

namespace tesser {
namespace {

constexpr char kCrLf[] = "\r\n";
// Starts with its own CRLF, so a dot matches only when it stands alone on a line, not at the end
// of a sentence.
constexpr char kEndMarker[] = "\r\n.\r\n";
// How long a retry waits, as a part of a day.
constexpr double kRetryDelay = 3.0 / (24 * 60);

// Puts CRLF between lines but none after the last: {"a", "", "b"} gives "a\r\n\r\nb", and an empty
// list gives "". DataText relies on this, since the marker it appends brings the CRLF that ends
// the last line.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) text += kCrLf;
    text += lines[i];
  }
  return text;
}


}  // namespace

TQUERouter::TQUERouter(std::string settings_path, std::string message_folder, std::vector<std::string> files,
                       std::function<void()> terminated, TQueueOptions options)
    : settings_path_(std::move(settings_path)),
      message_folder_(std::move(message_folder)),
      files_(std::move(files)),
      terminated_(std::move(terminated)),
      options_(std::move(options)) {
  // The debug level is read here as well as in ReadSettings, because Log is already needed for a
  // file that fails before its settings are read. The log name is also fixed here, so a run that
  // passes midnight keeps writing to the same log.
  debug_ = TSuiteSettings(IniFile(settings_path_)).DebugLevel(0);
  log_path_ = JoinPath(ResolveExisting(ProgramFolder(), "LOGS"),
                       "QUE" + FormatDateTime("yyyymmdd", Clock()) + ".LOG");
}

TQUERouter::~TQUERouter() {
  // Set before the signal, so that Execute finds the flag once the woken wait has returned and its
  // file is finished.
  stopping_ = true;
  stop_.Signal();
  if (!thread_.joinable()) return;
  // A thread cannot join itself. This case arises when the terminated callback destroys the router
  // on the queue's own thread.
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

void TQUERouter::Start() {
  thread_ = std::thread([this] {
    Execute();
    // Nothing may touch a member after this call, as the callback may have destroyed the object.
    if (terminated_) terminated_();
  });
}

TDateTime TQUERouter::Clock() const { return options_.Clock ? options_.Clock() : Now(); }

void TQUERouter::Log(int level, const std::string& text) const {
  if (level > debug_) return;
  AppendPrivateText(log_path_, text + kCrLf);
}

void TQUERouter::ReadSettings() {
  const TSuiteSettings settings{IniFile(settings_path_)};
  debug_ = settings.DebugLevel(0);
  use_mapi_ = settings.UseMapi(false);
  encrypt_mapi_ = settings.EncryptMapi(false);
  dns_server1_ = settings.DnsServer1();
  dns_server2_ = settings.DnsServer2();
}

void TQUERouter::Execute() {
  try {
    while (!files_.empty()) {
      current_ = files_.front();
      const int found = ReadQueueFile();
      if (found == 1) {
        // Read again for each file that is due, so a settings change made during a run applies
        // from the next file on.
        ReadSettings();
        if (use_mapi_ && encrypt_mapi_)
          SendByMAPI();
        else
          SendQueueFiles();
      } else if (found == -1) {
        // Assumes an extension of three letters: the last four characters are cut, so "M1.TXT"
        // becomes "M1.ERR".
        std::error_code error;
        std::filesystem::rename(current_, current_.substr(0, current_.size() - 4) + ".ERR", error);
        if (error) Log(0, "*Exception in Que Router " + current_ + ": " + error.message());
      }
      // Dropped from the list whatever the outcome, so a run tries each file at most once; a file
      // still on disk is left to a later run.
      files_.erase(files_.begin());
      // The program is ending: the rest waits for the next start.
      if (stopping_) break;
    }
  } catch (const std::exception& e) {
    Log(0, std::string("Exception in Queue Function ") + e.what());
  }
}

int TQUERouter::ReadQueueFile() {
  message_.clear();
  recipients_.clear();
  sender_.clear();
  subject_.clear();
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(current_, error);
  if (error) return 0;
  // Checked before the text is allocated, since the whole file is held in memory.
  if (size > kMaxQueueFile) {
    Log(0, "*Exception in Que Router " + current_ + " is larger than " + std::to_string(kMaxQueueFile) +
               " bytes");
    return 0;
  }
  std::string text;
  try {
    FileStream file(current_, FileMode::OpenRead);
    text.resize(static_cast<std::size_t>(file.Size()));
    file.ReadBuffer(text.data(), text.size());
  } catch (const std::exception&) {
    return 0;  // gone or unreadable meanwhile: the next run sees it again
  }

  std::vector<std::string> head;
  bool in_head = true;
  for (const std::string_view line : SplitLines(text)) {
    // Only the first empty line is the separator and is dropped; later ones belong to the message
    // and are kept.
    if (in_head && line.empty()) {
      in_head = false;
      continue;
    }
    (in_head ? head : message_).emplace_back(line);
  }
  if (!head.empty() && head.front().rfind("WAIT", 0) == 0) {
    // Comparing as text works because both stamps have a fixed width with the largest unit first:
    // a time ending in 090259 sorts before one ending in 090300. The format must stay the same as
    // in WriteRetryFile.
    if (FormatDateTime("yyyymmddhhnnss", Clock()) < head.front().substr(4)) return 0;
    head.erase(head.begin());
  }
  for (const std::string& line : head)
    if (line.find(':') == std::string::npos) recipients_.push_back(line);

  const std::string message = JoinLines(message_);
  subject_ = GetHeaderValue(message, "Subject:");
  sender_ = GetHeaderValue(message, "From:");
  if (sender_.empty()) sender_ = GetHeaderValue(message, "Reply-To:");
  if (recipients_.empty()) return -1;
  sender_ = ExtractEnvelopeAddress(sender_);
  return 1;
}

// The text must end with exactly one end marker, as the server would read anything after it as
// commands. {"Hi"} gives "Hi\r\n.\r\n"; {"Hi", ".", "x"} joins to "Hi\r\n.\r\nx" and is cut after
// 2 + 5 characters to the same text.
std::string TQUERouter::DataText() const {
  const std::string text = JoinLines(message_);
  const std::size_t end = text.find(kEndMarker);
  if (end == std::string::npos) return text + kEndMarker;
  return text.substr(0, end + std::char_traits<char>::length(kEndMarker));
}

void TQUERouter::SendQueueFiles() {
  try {
    const IniFile settings(settings_path_);
    const std::string server = settings.ReadString("ZEZUVOZUD", "SERVER", "");
    const std::string port = settings.ReadString("ZEZUVOZUD", "PORT", "");
    const std::string good_sender = settings.ReadString("ZEZUVOZUD", "SENDER", "");
    const std::string helo = settings.ReadString("ZEZUVOZUD", "HELO", "Localhost");
    const std::string text = DataText();
    std::vector<std::string> kept;
    // Counts from one, so next is also the index of the first recipient not yet tried, as
    // RecordServed expects.
    for (std::size_t next = 1; next <= recipients_.size(); ++next) {
      const std::string& recipient = recipients_[next - 1];
      bool served = true;
      try {
        SendToRecipient(recipient, text, good_sender, helo, port, server);
      } catch (const std::exception& e) {
        const std::string reason = e.what();
        Log(0, "*Exception in Que Router " + reason);
        // After "KILL" the recipient counts as served and is dropped for good; any other failure
        // keeps it for the retry file.
        if (reason.rfind("KILL", 0) != 0) {
          kept.push_back(recipient);
          served = false;
        }
      }
      // A kept recipient needs no rewrite, as the file still names it, and after the last one the
      // file is replaced or deleted anyway. With A, B, C and B failing, the file names B and C
      // after A, stays so after B, and ends as a retry file for B.
      if (served && next < recipients_.size()) RecordServed(kept, next);
    }
    if (!kept.empty()) {
      WriteRetryFile(kept);
    } else {
      std::error_code error;
      std::filesystem::remove(current_, error);
      if (error) Log(0, "*Exception in Que Router " + current_ + ": " + error.message());
    }
  } catch (const std::exception& e) {
    Log(0, std::string("*Exception in Que Router ") + e.what());
  }
}

// Needs next below the recipient count. The new head has no "WAIT" line, so after a crash the file
// is due at once. With A kept, B just served and C to come, it names A and C.
void TQUERouter::RecordServed(const std::vector<std::string>& kept, std::size_t next) {
  std::vector<std::string> head = kept;
  head.insert(head.end(), recipients_.begin() + static_cast<std::ptrdiff_t>(next), recipients_.end());
  try {
    ReplaceQueueFile(std::move(head), "queue-served-rename");
  } catch (const std::exception& e) {
    // Not fatal: the file still names the served recipient, who gets the message again only after a crash.
    Log(0, std::string("*Exception in Que Router ") + e.what());
  }
  TM_PAUSE_POINT("queue-recipient-served");
}

void TQUERouter::WriteRetryFile(const std::vector<std::string>& recipients) {
  std::vector<std::string> head;
  head.reserve(recipients.size() + 1);
  // A TDateTime counts in days, so adding 3 / 1440 moves the clock three minutes: 090000 becomes
  // 090300.
  head.push_back("WAIT" + FormatDateTime("yyyymmddhhnnss", Clock() + kRetryDelay));
  head.insert(head.end(), recipients.begin(), recipients.end());
  ReplaceQueueFile(std::move(head), "queue-retry-rename");
}

void TQUERouter::ReplaceQueueFile(std::vector<std::string> lines, [[maybe_unused]] const char* pause_point) {
  lines.reserve(lines.size() + message_.size() + 1);
  // ReadQueueFile dropped the separator, so it is put back here; without it the message lines
  // would be read as part of the head.
  lines.emplace_back();
  lines.insert(lines.end(), message_.begin(), message_.end());
  // Written whole beside the spool file under a name the queue never takes up, then renamed over it.
  const std::filesystem::path spool(current_);
  // Kept in the spool file's own folder because a rename is atomic only within one file system.
  const std::string staged = (spool.parent_path() / ("." + spool.filename().string() + ".retry")).string();
  WriteLinesToFile(lines, staged);
  TM_PAUSE_POINT(pause_point);
  if (::rename(staged.c_str(), current_.c_str()) != 0) {
    // Saved first, because unlink may overwrite errno.
    const int error = errno;
    ::unlink(staged.c_str());
    throw EQueueStep("Cannot replace " + current_ + ": " + std::strerror(error));
  }
  // Makes the rename itself durable: until the folder is synced, a power loss could bring the old
  // file back.
  SyncFolder(spool.parent_path().string());
}

}  // namespace tesser

#pragma once
// TQUERouter: the outgoing-mail queue. One thread runs once through the spool files it was given
// (recipient lines, an empty line, the message; an optional first line "WAIT" + yyyymmddhhnnss) and
// sends each file through Simple MAPI or by SMTP to every recipient, by the recipient's mail host (DNS
// MX, Local.dns) or else by the last good forward server ([ZEZUVOZUD]). A file is deleted only once
// every recipient was served; each recipient served while others follow is struck from the file at once,
// so a run cut short never sends to them again; recipients that failed for a while are written back as
// a retry file three minutes ahead (each rewrite whole and renamed over, so a crash leaves the old or the
// new file); a file without recipients becomes ".ERR". What happens goes to the queue log
// LOGS/QUEyyyymmdd.LOG.
//
// Failure contract: nothing here raises to the caller. Every failure is logged; the file it concerns
// stays for the next run (or becomes ".ERR"), and an unexpected one ends the run.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Socket.h"
#include "proxy/server/MXLookup.h"
#include "proxy/server/RootServer.h"

namespace tesser {

// How long the queue waits for a server.
struct TQueueTimeouts {
  std::chrono::milliseconds Lookup = std::chrono::seconds(90);
  std::chrono::milliseconds Reply = std::chrono::seconds(60);  // connect, greeting, commands, QUIT
  std::chrono::milliseconds EndOfData = std::chrono::seconds(600);
};

// What tests replace; the defaults are the real ones.
struct TQueueOptions {
  // The local time; empty: Now().
  std::function<TDateTime()> Clock;
  // How the mail host of a recipient's domain is found, and the SMTP port it is reached on.
  TMXLookupOptions Lookup;
  std::uint16_t MailHostPort = 25;
  TQueueTimeouts Timeouts;
};

class TQUERouter : public IQueueThread {
 public:
  // An SMTP step failed; a text beginning "KILL" drops the recipient instead of keeping it.
  class EQueueStep : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // files: full names, sent in this order. terminated is called on the queue's own thread as its last
  // act (a host posts it to its main thread, where the thread may then be joined).
  TQUERouter(std::string settings_path, std::string message_folder, std::vector<std::string> files,
             std::function<void()> terminated, TQueueOptions options = {});
  // Wakes a wait on a server and joins the thread.
  ~TQUERouter() override;
  TQUERouter(const TQUERouter&) = delete;
  TQUERouter& operator=(const TQUERouter&) = delete;

  // Runs Execute on a thread of its own.
  void Start();

  // The whole run on the calling thread.
  void Execute();
  // The current (first) file: 1 with recipients, 0 not due yet, missing or unreadable, -1 no recipients.
  int ReadQueueFile();
  // Sends the current file by SMTP to each recipient, then deletes it or writes the retry file.
  void SendQueueFiles();
  // One recipient's dialogue over a connection of its own. Raises EQueueStep (or the socket's error).
  void SendToRecipient(const std::string& recipient, const std::string& message, const std::string& sender,
                       const std::string& helo, const std::string& port, const std::string& server);
  // Sends the current file through Simple MAPI; the file goes when the provider took the message.
  void SendByMAPI();
  // Appends the text as a line of the queue log when level is at most the DEBUG setting.
  void Log(int level, const std::string& text) const;

  const std::string& LogPath() const { return log_path_; }
  // The folder below the message folder that MAPI attachments are saved in.
  static constexpr char kAttachmentFolder[] = "Attachments";
  // The longest spool file read; a longer one stays where it is.
  static constexpr std::uintmax_t kMaxQueueFile = std::uintmax_t{128} << 20;

 private:
  TDateTime Clock() const;
  void ReadSettings();
  // The message text as the server gets it: up to and including the first end marker.
  std::string DataText() const;
  // "WAIT" three minutes ahead and the recipients to try again, over the current file.
  void WriteRetryFile(const std::vector<std::string>& recipients);
  // Once a recipient was served (or dropped) and others follow: the file names only those still to
  // serve (kept, then from next on), so a run that dies here resumes with them.
  void RecordServed(const std::vector<std::string>& kept, std::size_t next);
  // The file as lines (its recipient block), an empty line and the message, replaced atomically; a
  // test build may stop at pause_point between the write and the rename.
  void ReplaceQueueFile(std::vector<std::string> lines, const char* pause_point);

  std::string settings_path_;
  std::string message_folder_;
  std::vector<std::string> files_;
  std::function<void()> terminated_;
  TQueueOptions options_;
  std::string log_path_;
  int debug_ = 0;

  // The current file.
  std::string current_;
  std::vector<std::string> message_;
  std::vector<std::string> recipients_;
  std::string sender_;
  std::string subject_;

  // Settings of the run.
  bool use_mapi_ = false;
  bool encrypt_mapi_ = false;
  std::string dns_server1_;
  std::string dns_server2_;

  std::atomic<bool> stopping_ = false;
  WakeEvent stop_;
  std::thread thread_;
};

}  // namespace tesser

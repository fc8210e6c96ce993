#include "proxy/server/POPRouter.h"

#include <cctype>
#include <exception>

#include "platform/AsciiText.h"
#include "proxy/Notification.h"
#include "proxy/ReceivedRewrite.h"
#include "proxy/server/RouterDestination.h"

namespace tesser {
namespace {

std::string Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// The integer after "+OK" and skip_words words; 0 when there is none.
std::int64_t SizeInReply(const std::string& reply, int skip_words) {
  if (reply.rfind("+OK", 0) != 0) return 0;
  std::size_t at = 3;
  for (int word = 0; word <= skip_words; ++word) {
    at = reply.find_first_not_of(' ', at);
    if (at == std::string::npos) return 0;
    if (word < skip_words) at = reply.find(' ', at);
    if (at == std::string::npos) return 0;
  }
  std::int64_t size = 0;
  for (; at < reply.size() && std::isdigit(static_cast<unsigned char>(reply[at])) && size < (std::int64_t{1} << 40);
       ++at)
    size = size * 10 + (reply[at] - '0');
  return size;
}

}  // namespace

TPOPRouter::TPOPRouter(Socket accepted, TRouterHost host) : TRouterThread(std::move(accepted), std::move(host), "POP3") {
  client_intercepts_ = {"RETR"};
  client_line_handler_ = [](TRouterThread& self, const std::string& upper, const std::string& line) {
    static_cast<TPOPRouter&>(self).ClientCommand(upper, line);
  };
}

TPOPRouter::~TPOPRouter() { JoinThread(); }

void TPOPRouter::ClientCommand(const std::string& upper, const std::string& line) {
  const std::string trimmed = Trim(upper);
  const std::string number = trimmed.rfind("RETR", 0) == 0 ? Trim(trimmed.substr(4)) : "";
  if (number.empty()) {
    // Only RETR is the router's: any other line that merely holds the word (a password, say) goes on.
    SendToServer(line);
    return;
  }
  Retrieve(line, number);
}

bool TPOPRouter::LogOnForMessage() {
  if (!logon_allowed_) return false;
  logon_allowed_ = SyncLogOn();
  return logon_allowed_;
}

void TPOPRouter::Retrieve(const std::string& line, const std::string& number) {
  envelope_ = false;
  already_processed_ = false;
  retr_line_ = line;
  // Each message starts from an unknown size.
  size_ = 0;
  WriteRouterLog(1, ">LIST " + number);
  SendToServer("LIST " + number);
  std::string reply;
  if (!ReadLine(reply)) {
    SendToClient("-ERR Time out in response to LIST");
    return;
  }
  if (reply.rfind("+OK", 0) == 0) size_ = SizeInReply(reply, 1);
  WriteRouterLog(1, ">TOP " + number + " 10");
  SendToServer("TOP " + number + " 10");
  for (int lines = 0;; ++lines) {
    std::string top;
    if (!ReadLine(top) || lines > MaxHeadLines) {
      SendToClient("-ERR Time out in response to TOP");
      return;
    }
    const std::string upper = UpperAscii(top);
    if (lines == 0 && top.rfind("-ERR", 0) == 0) {
      WriteRouterLog(2, "<" + top);
      SendToClient(top);
      return;
    }
    if (lines == 0 && top.rfind("+OK", 0) == 0) {
      if (size_ == 0) size_ = SizeInReply(top, 0);
      continue;
    }
    if (top == ".") break;
    if (upper.find("NOKELDPROCESS") != std::string::npos) {
      already_processed_ = true;
    } else if (upper.find("QOR-ENVELOPE") != std::string::npos || upper.find("QOR ENVELOPE") != std::string::npos) {
      if (LogOnForMessage()) envelope_ = Envelopes().DecryptionEnabled(size_ == 0 ? UnknownSize : size_);
    } else if (upper.find("KELD-QOR") != std::string::npos) {
      LogOnForMessage();
    }
  }
  if (already_processed_ || !envelope_)
    RelayPlain();
  else
    FetchEncrypted();
}

void TPOPRouter::RelayPlain() {
  key_lines_.clear();
  WriteRouterLog(1, "FORWARD MESSAGE>" + retr_line_);
  SendToServer(retr_line_);
  std::string relayed;
  std::string line;
  for (int lines = 0; lines <= MaxHeadLines; ++lines) {
    if (!ReadLine(line)) {
      SendRawToClient(relayed);
      return;
    }
    if (lines == 0) {
      relayed += line + "\r\n";
      if (line.rfind("-ERR", 0) == 0) break;
      continue;
    }
    if (line == ".") {
      relayed += ".\r\n";
      break;
    }
    if (UpperAscii(line).find("KELD-QOR-") != std::string::npos) {
      WriteRouterLog(2, "*" + line);
      key_lines_.push_back(line);
      continue;
    }
    relayed += line + "\r\n";
    if (line.empty()) break;  // the rest of the message flows as it comes
  }
  ImportKeyLines();
  SendRawToClient(relayed);
  FlushServerLine();
}

void TPOPRouter::ImportKeyLines() {
  if (key_lines_.empty()) return;
  Engine().NewKeyFlag = 0;
  Engine().ImportKeyBlock(key_lines_, false);
  const TPolicy& policy = Engine().Policy;
  if (Engine().NewKeyFlag == 0 || policy.NewRecipMessage.empty()) return;
  const std::string account = Engine().NewKeyTitle;
  const bool added = policy.NewRecipAction <= 2;
  const std::string body =
      added ? "The Mail Account " + account + " sent an TesserMail Key which has been added to the TesserMail Database "
            : "The Mail Account " + account + " sent an TesserMail Key, the key was not added to any database.' " +
                  "\r\n" + "Key Data" + "\r\n" + " " + "\r\n" + Engine().KeyReport;
  if (QueueNotification(Engine(), "TesserMail Key Manager", policy.NewRecipMessage, policy.NewRecipMessage,
                        added ? "New TesserMail Key Added to Database" : "New TesserMail Detected", body, false)
          .empty())
    WriteRouterLog(1, "NOTICE NOT QUEUED: " + Engine().LastError);
}

void TPOPRouter::FetchEncrypted() {
  if (size_ == 0) size_ = UnknownSize;
  server_capture_terminator_ = "\r\n.\r\n";
  server_capture_.Clear();
  server_capture_.Reserve(std::to_string(size_).size() + static_cast<std::size_t>(size_) + 13);
  FlushServerToCapture();
  captured_bytes_ = 0;
  const bool known = size_ != UnknownSize;
  server_capture_done_ = [](TRouterThread& self) { static_cast<TPOPRouter&>(self).MessageCaptured(); };
  server_capture_progress_ = [known, size = size_](TRouterThread& self, std::int64_t captured) {
    static_cast<TPOPRouter&>(self).SetCommunication(true, known ? static_cast<int>(captured * 100 / size) : -1);
  };
  if (Engine().ShowProgress) SetCommunication(true, known ? 0 : -1);
  SetServerMode(TDataMode::Capture);
  WriteRouterLog(1, "GET ENCRYPTED MESSAGE>" + retr_line_);
  SendToServer(retr_line_);
  WriteRouterLog(1, "CLIENT OKAY<+OK");
  SendRawToClient("+OK \r\n");
}

void TPOPRouter::MessageCaptured() {
  server_capture_progress_ = nullptr;
  SetServerMode(TDataMode::Raw);
  WriteRouterLog(2, ">NOOP (NORET)");
  StartHoldServer(25, "NOOP\r\n");
  WriteRouterLog(2, "<Received: Decryption Progress (NO RET)");
  SendRawToClient("Received: Decryption Progress");
  StartHoldClient(15, "x");
  TRouterDestination destination(*this, TSide::Client);
  TRewriteSettings settings;
  settings.AuthTextAttachment = auth_text_attachment_;
  const std::int64_t size = std::max<std::int64_t>(1, static_cast<std::int64_t>(server_capture_.View().size()));
  settings.Progress = [this, size](Stream& decoded) {
    if (Engine().ShowProgress) SetCommunication(true, static_cast<int>(decoded.Size() / 6 * 800 / size));
  };
  const TRewriteOutcome outcome = RewriteReceivedMessage(Envelopes(), destination, server_capture_.View(), settings);
  SetCommunication(false, 100);
  StopHoldServer();
  StopHoldClient();
  if (outcome == TRewriteOutcome::Stopped) return;
  // Every keep-alive NOOP drew an answer; the last one belongs to the NOOP sent now.
  WriteRouterLog(2, ">NOOP Last One");
  SendToServer("NOOP");
  const int answers = HoldServerSent() + 1;
  std::string reply;
  for (int i = 0; i < answers && ReadLine(reply); ++i) {
  }
  server_capture_.Clear();
  WriteRouterLog(1, "<RET end of message");
  SendToClient(".");
}

}  // namespace tesser

#include "proxy/server/POPRouter.h"

#include <cctype>
#include <exception>

#include "mail/MailText.h"
#include "platform/AsciiText.h"
#include "proxy/Notification.h"
#include "proxy/ReceivedRewrite.h"
#include "proxy/server/PausePoint.h"
#include "proxy/server/RouterDestination.h"

namespace tesser {
namespace {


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
  client_intercepts_ = {"RETR", "CAPA", "STLS"};
  client_line_handler_ = [](TRouterThread& self, const std::string& upper, const std::string& line) {
    static_cast<TPOPRouter&>(self).ClientCommand(upper, line);
  };
}

TPOPRouter::~TPOPRouter() { JoinThread(); }

void TPOPRouter::ClientCommand(const std::string& upper, const std::string& line) {
  const std::string trimmed = Trim(upper);
  // TLS would hide RETR from the router, and pipelining is not offered.
  if (trimmed == "STLS") {
    WriteRouterLog(1, "<-ERR TLS not available");
    SendToClient("-ERR TLS not available");
    return;
  }
  if (trimmed == "CAPA") {
    Capabilities(line);
    return;
  }
  const std::string number = trimmed.rfind("RETR ", 0) == 0 ? Trim(trimmed.substr(5)) : "";
  if (number.empty()) {
    // Only RETR is the router's: any other line that merely holds the word (a password, say) goes on.
    SendToServer(line);
    return;
  }
  Retrieve(line, number);
}

void TPOPRouter::Capabilities(const std::string& line) {
  SendToServer(line);
  std::string reply;
  if (!ReadLine(reply)) return;
  SendToClient(reply);
  if (reply.rfind("+OK", 0) != 0) return;
  for (int lines = 0; lines <= MaxHeadLines && ReadLine(reply); ++lines) {
    const std::string upper = UpperAscii(reply);
    const std::string word = upper.substr(0, upper.find(' '));
    if (word != "STLS" && word != "PIPELINING") SendToClient(reply);
    if (reply == ".") return;
  }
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
  retr_logged_ = LoggedClientLine();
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
  WriteRouterLog(1, "FORWARD MESSAGE>" + retr_logged_);
  SendToServer(retr_line_);
  std::string relayed;
  std::string line;
  bool ended = false;
  // A line longer than the line buffer comes in pieces, the last one with its line end; its first piece
  // decides whether it is withheld.
  bool continued = false;
  bool withheld = false;
  for (int lines = 0; lines <= MaxHeadLines; ++lines) {
    if (!ReadLine(line)) {
      SendRawToClient(relayed);
      return;
    }
    const bool whole = line.size() < LineBufferSize - 1;
    const std::string ending = whole ? "\r\n" : "";
    if (continued) {
      continued = !whole;
      if (withheld)
        key_lines_.back() += line;
      else
        relayed += line + ending;
      continue;
    }
    continued = !whole;
    withheld = false;
    if (lines == 0) {
      relayed += line + ending;
      ended = whole && line.rfind("-ERR", 0) == 0;
      if (ended) break;
      continue;
    }
    if (line == ".") {
      relayed += ".\r\n";
      ended = true;
      break;
    }
    if (UpperAscii(line).find("KELD-QOR-") != std::string::npos) {
      WriteRouterLog(2, "*" + line);
      key_lines_.push_back(line);
      withheld = true;
      continue;
    }
    relayed += line + ending;
    if (line.empty()) break;
  }
  ImportKeyLines();
  SendRawToClient(relayed);
  // The rest of the message as it comes, read here so that a command the client sent meanwhile waits
  // until this message has ended.
  RelayRestOfMessage(ended);
}

void TPOPRouter::RelayRestOfMessage(bool ended) {
  // Lines already received go out together; the batch is sent before a read would wait.
  std::string batch;
  for (std::string next; !ended && ReadLine(next);) {
    const bool whole = next.size() < LineBufferSize - 1;
    ended = whole && next == ".";
    batch += next;
    if (whole) batch += "\r\n";
    if (ended || batch.size() >= RelayBatchSize || !ServerLineBuffered()) {
      SendRawToClient(batch);
      batch.clear();
    }
  }
  if (!batch.empty()) SendRawToClient(batch);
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
  server_capture_.Clear();
  server_capture_.Reserve(std::to_string(size_).size() + static_cast<std::size_t>(size_) + 13);
  const bool known = size_ != UnknownSize;
  if (Engine().ShowProgress) SetCommunication(true, known ? 0 : -1);
  WriteRouterLog(1, "GET ENCRYPTED MESSAGE>" + retr_logged_);
  SendToServer(retr_line_);
  WriteRouterLog(1, "CLIENT OKAY<+OK");
  SendRawToClient("+OK \r\n");
  // The answer is read here, up to its "." line, so that commands the client sent meanwhile wait
  // until this message has ended.
  bool first = true;
  for (std::string line;;) {
    if (!ReadLine(line)) {
      SetCommunication(false, 100);
      return;
    }
    // A piece of a line longer than the line buffer comes without its line end.
    const bool whole = line.size() < LineBufferSize - 1;
    if (whole) line += "\r\n";
    if (first && line.rfind("-ERR", 0) == 0) {
      // Gone since its TOP: the client, told "+OK", gets an empty message.
      SetCommunication(false, 100);
      SendToClient(".");
      return;
    }
    if (server_capture_.Append(line.data(), line.size()) != 1) {
      RelayOversized(line);
      return;
    }
    first = false;
    if (known && Engine().ShowProgress)
      SetCommunication(true, static_cast<int>(server_capture_.Size() * 100 / size_));
    if (whole && line == ".\r\n") break;
  }
  MessageCaptured();
}

void TPOPRouter::RelayOversized(const std::string& line) {
  // More than the router can hold: the message reaches the client whole and undecrypted.
  SetCommunication(false, 100);
  WriteRouterLog(1,
                 "<EXE: Message larger than " + std::to_string(server_capture_.Cap() >> 20) + " MB, relayed");
  const std::string_view captured = server_capture_.View();
  const std::size_t status_end = captured.find("\r\n");
  SendRawToClient(status_end == std::string_view::npos ? std::string_view()
                                                       : captured.substr(status_end + 2));
  server_capture_.Clear();
  SendRawToClient(line);
  RelayRestOfMessage(line == ".\r\n");
}

void TPOPRouter::MessageCaptured() {
  WriteRouterLog(2, ">NOOP (NORET)");
  StartHoldServer(25, "NOOP\r\n");
  WriteRouterLog(2, "<Received: Decryption Progress (NO RET)");
  SendRawToClient("Received: Decryption Progress");
  TM_PAUSE_POINT("pop3-before-decrypt");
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

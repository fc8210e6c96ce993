#include "proxy/server/IMAPRouter.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <sstream>
#include <vector>

#include "platform/AsciiText.h"
#include "proxy/ReceivedRewrite.h"
#include "proxy/server/RouterDestination.h"

namespace tesser {
namespace {

constexpr std::int64_t kNoLiteral = -1;
// Bytes gathered before a send, of a rebuilt message.
constexpr std::size_t kSendBatch = std::size_t{64} << 10;

// The byte count of the literal a line announces at its end ("{L}"); kNoLiteral when it has none.
std::int64_t TrailingLiteral(std::string_view line, std::size_t* brace = nullptr) {
  if (line.size() < 3 || line.back() != '}') return kNoLiteral;
  const std::size_t open = line.rfind('{');
  // A client's non-synchronising literal ends "+}" (LITERAL+) or "-}" (LITERAL-).
  const std::size_t digits_end =
      line[line.size() - 2] == '+' || line[line.size() - 2] == '-' ? line.size() - 2 : line.size() - 1;
  if (open == std::string_view::npos || open + 1 >= digits_end) return kNoLiteral;
  std::int64_t count = 0;
  for (std::size_t at = open + 1; at < digits_end; ++at) {
    if (!std::isdigit(static_cast<unsigned char>(line[at])) || count > (std::int64_t{1} << 40))
      return kNoLiteral;
    count = count * 10 + (line[at] - '0');
  }
  if (brace != nullptr) *brace = open;
  return count;
}

// A whole-message item: BODY[] or BODY.PEEK[] not followed by a partial range.
bool FetchesWholeMessage(const std::string& upper) {
  for (const std::string_view item : {std::string_view("BODY[]"), std::string_view("BODY.PEEK[]")}) {
    for (std::size_t at = upper.find(item); at != std::string::npos; at = upper.find(item, at + 1)) {
      const std::size_t after = at + item.size();
      if (after >= upper.size() || upper[after] != '<') return true;
    }
  }
  return false;
}

std::string TagOf(std::string_view line) {
  const std::string_view trimmed = TrimBlanks(line);
  const std::size_t blank = trimmed.find(' ');
  return std::string(blank == std::string_view::npos ? trimmed.substr(0, 4) : trimmed.substr(0, blank));
}

// The capability list of a "* CAPABILITY" line or a "[CAPABILITY ...]" code without STARTTLS and
// COMPRESS=...: TLS or compression would hide the fetches from the router.
std::string WithoutHiddenCapabilities(const std::string& line) {
  const std::string upper = UpperAscii(line);
  std::size_t start = std::string::npos;
  std::size_t end = line.size();
  if (upper.rfind("* CAPABILITY ", 0) == 0) {
    start = 13;
  } else if (const std::size_t code = upper.find("[CAPABILITY "); code != std::string::npos) {
    start = code + 12;
    end = upper.find(']', start);
    if (end == std::string::npos) return line;
  } else {
    return line;
  }
  std::string kept;
  std::size_t at = start;
  while (at < end) {
    std::size_t next = line.find(' ', at);
    if (next == std::string::npos || next > end) next = end;
    const std::string word = upper.substr(at, next - at);
    if (!word.empty() && word != "STARTTLS" && word.rfind("COMPRESS=", 0) != 0) {
      if (!kept.empty()) kept += ' ';
      kept += line.substr(at, next - at);
    }
    at = next + 1;
  }
  return line.substr(0, start) + kept + line.substr(end);
}

// "RFC822.SIZE n" with the size the client gets.
std::string WithSize(const std::string& line, std::int64_t size) {
  if (size < 0) return line;
  const std::string upper = UpperAscii(line);
  const std::size_t item = upper.find("RFC822.SIZE ");
  if (item == std::string::npos) return line;
  const std::size_t digits = item + 12;
  std::size_t end = digits;
  while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
  if (end == digits) return line;
  return line.substr(0, digits) + std::to_string(size) + line.substr(end);
}

// The bytes of a message's start that make its header: up to and including the empty line; without
// one, up to the last line end read (all of it when the whole message was read).
std::size_t HeadSize(std::string_view start, bool whole_message) {
  const std::size_t empty_line = start.find("\r\n\r\n");
  if (empty_line != std::string_view::npos) return empty_line + 4;
  const std::size_t last_line_end = start.rfind("\r\n");
  if (whole_message || last_line_end == std::string_view::npos) return whole_message ? start.size() : 0;
  return last_line_end + 2;
}

// A message that is no envelope keeps its bytes, but for the key lines of its header (imported by the
// rewrite already).
std::string WithoutKeyLines(std::string_view message) {
  const std::size_t head_end = message.find("\r\n\r\n");
  const std::size_t head_size = head_end == std::string::npos ? message.size() : head_end + 2;
  std::string out;
  std::size_t start = 0;
  while (start < head_size) {
    std::size_t end = message.find("\r\n", start);
    end = end == std::string::npos || end >= head_size ? head_size : end + 2;
    if (UpperAscii(message.substr(start, end - start)).find("KELD-QOR-") == std::string_view::npos)
      out.append(message, start, end - start);
    start = end;
  }
  out.append(message, head_size, std::string::npos);
  return out;
}

}  // namespace

TIMAPRouter::TIMAPRouter(Socket accepted, TRouterHost host)
    : TRouterThread(std::move(accepted), std::move(host), "IMAP") {
  // Every client line is looked at: only a command's own first line may be a FETCH or STARTTLS, never a
  // line inside a literal or a login exchange.
  client_intercepts_ = {"*"};
  client_line_handler_ = [](TRouterThread& self, const std::string& upper, const std::string& line) {
    static_cast<TIMAPRouter&>(self).ClientCommand(upper, line);
  };
  // Every server line is looked at: literals pass by their byte count, capabilities lose TLS.
  server_intercepts_ = {"*"};
  server_line_handler_ = [](TRouterThread& self, const std::string&, const std::string& line) {
    // A piece of a line longer than the line buffer comes without its line end.
    static_cast<TIMAPRouter&>(self).ServerLine(line, line.size() < LineBufferSize - 1, false);
  };
  SetServerMode(TDataMode::Lines);
}

TIMAPRouter::~TIMAPRouter() { JoinThread(); }

void TIMAPRouter::ClientCommand(const std::string& upper, const std::string& line) {
  const bool continues = continues_command_;
  // A piece of a line longer than the line buffer came without its line end; the next goes on with it.
  if (line.size() >= LineBufferSize - 1) {
    continues_command_ = true;
    SendRawToServer(line);
    return;
  }
  if (!continues) command_tag_ = TagOf(line);
  const TCommand command = continues || ClientLineInExchange() ? TCommand::Other : CommandOf(upper);
  if (command == TCommand::StartTls) {
    WriteRouterLog(1, "<" + TagOf(line) + " NO TLS not available");
    SendToClient(TagOf(line) + " NO TLS not available");
    return;
  }
  if (command == TCommand::Other) {
    WriteRouterLog(1, "> FORWARD CMD:" + LoggedClientLine());
    SendToServer(line);
    return;
  }
  WriteRouterLog(0, "IMAP CMD: " + UpperAscii(LoggedClientLine()));
  // A fetch that sends a literal of its own is passed on: its answer cannot be waited for before it.
  if (command != TCommand::UidFetch || !FetchesWholeMessage(upper) || TrailingLiteral(line) != kNoLiteral) {
    SendToServer(line);
    return;
  }
  SendNextCommand(line);
}

TIMAPRouter::TCommand TIMAPRouter::CommandOf(const std::string& upper) {
  std::istringstream words(upper);
  std::string tag;
  std::string verb;
  std::string next;
  if (!(words >> tag >> verb)) return TCommand::Other;
  const bool more = static_cast<bool>(words >> next);
  if (verb == "FETCH") return TCommand::Fetch;
  if (verb == "UID" && next == "FETCH") return TCommand::UidFetch;
  if (verb == "STARTTLS" && !more) return TCommand::StartTls;
  return TCommand::Other;
}

std::uint64_t TIMAPRouter::ClientLiteralAfter(const std::string& line) {
  const std::int64_t literal = TrailingLiteral(line);
  // The line after a literal goes on with the same command.
  continues_command_ = literal != kNoLiteral;
  return literal == kNoLiteral ? 0 : static_cast<std::uint64_t>(literal);
}

void TIMAPRouter::SendNextCommand(const std::string& line) {
  const std::string tag = TagOf(line) + " ";
  SendToServer(line);
  std::string reply;
  bool whole = true;
  while (ReadLine(reply, whole)) {
    // The tagged completion ends the fetch, whatever it answered.
    if (whole && reply.rfind(tag, 0) == 0) {
      SendToClient(WithoutHiddenCapabilities(reply));
      return;
    }
    ServerLine(reply, whole, true);
  }
}

bool TIMAPRouter::ReadLine(std::string& line, bool& whole) {
  for (;;) {
    const std::size_t end = pending_.find("\r\n");
    whole = end != std::string::npos;
    if (whole || pending_.size() >= MaxLine) {
      const std::size_t length = end != std::string::npos ? end : pending_.size();
      line.assign(pending_, 0, length);
      pending_.erase(0, end != std::string::npos ? end + 2 : length);
      return true;
    }
    std::string chunk;
    if (!ReadServerLine(chunk, Timeouts().Reply)) return false;
    pending_ += chunk;
    // Pieces of a long line come without their line end.
    if (chunk.size() < LineBufferSize - 1) pending_ += "\r\n";
  }
}

bool TIMAPRouter::ReadSome(std::size_t count, std::string& bytes) {
  if (!pending_.empty()) {
    const std::size_t take = std::min(count, pending_.size());
    bytes.append(pending_, 0, take);
    pending_.erase(0, take);
    return true;
  }
  // Literal bytes are read as they are, never as lines: they are never logged, and a line end that
  // is not there is never made up.
  const std::size_t old = bytes.size();
  const std::size_t want = std::min(count, LineBufferSize);
  bytes.resize(old + want);
  const std::size_t got = ReadServerBytes(bytes.data() + old, want, Timeouts().Reply);
  bytes.resize(old + got);
  return got > 0;
}

bool TIMAPRouter::ReadBytes(std::size_t count, std::string& bytes) {
  bytes.reserve(count);
  while (bytes.size() < count)
    if (!ReadSome(count - bytes.size(), bytes)) return false;
  return true;
}

bool TIMAPRouter::RelayBytes(std::size_t count) {
  constexpr std::size_t kPiece = std::size_t{64} << 10;
  std::string bytes;
  bytes.reserve(kPiece);
  while (count > 0) {
    bytes.clear();
    if (!ReadSome(std::min(count, kPiece), bytes)) return false;
    count -= bytes.size();
    if (!SendRawToClient(bytes)) return false;
  }
  return true;
}

void TIMAPRouter::ServerLine(std::string line, bool whole, bool rewrite) {
  // The command that announced a synchronising literal was answered before the literal came: the
  // client sends none.
  if (ClientLiteralPending() && whole && line.rfind(command_tag_ + " ", 0) == 0) {
    DropClientLiteral();
    continues_command_ = false;
  }
  const std::string upper = UpperAscii(line);
  const bool fetch = rewrite && upper.rfind("* ", 0) == 0 && upper.find(" FETCH (") != std::string::npos;
  std::int64_t new_size = -1;
  for (;;) {
    if (!whole) {
      // The line goes on in the next piece; only its end can announce a literal.
      SendRawToClient(line);
      if (!ReadLine(line, whole)) return;
      continue;
    }
    std::size_t brace = 0;
    const std::int64_t literal = TrailingLiteral(line, &brace);
    if (literal == kNoLiteral) {
      SendToClient(fetch ? WithSize(line, new_size) : WithoutHiddenCapabilities(line));
      return;
    }
    if (fetch && new_size < 0 && UpperAscii(line.substr(0, brace)).ends_with("BODY[] ")) {
      new_size = PassMessage(line, brace, static_cast<std::uint64_t>(literal));
      if (new_size < 0) return;
    } else {
      SendToClient(fetch ? WithSize(line, new_size) : line);
      if (!RelayBytes(static_cast<std::size_t>(literal))) return;
    }
    // The response goes on after its literal.
    if (!ReadLine(line, whole)) return;
  }
}

std::int64_t TIMAPRouter::PassMessage(const std::string& line, std::size_t brace, std::uint64_t size) {
  const std::string prefix = line.substr(0, brace);
  const auto announce = [&](std::uint64_t new_size) {
    return WithSize(prefix, static_cast<std::int64_t>(new_size)) + "{" + std::to_string(new_size) + "}\r\n";
  };
  const auto broken = [&](const std::string& got) {
    SendToClient(line);
    SendRawToClient(got);
    return std::int64_t{-1};
  };
  // The first lines, up to the end of the header, tell an envelope from other mail.
  std::string message;
  while (message.size() < size && message.size() < MaxHeadBytes &&
         message.find("\r\n\r\n") == std::string::npos)
    if (!ReadSome(static_cast<std::size_t>(std::min<std::uint64_t>(size - message.size(), MaxHeadBytes)),
                  message))
      return broken(message);
  const std::size_t head_size = HeadSize(message, message.size() == size);
  const std::string_view head(message.data(), head_size);
  const std::string upper_head = UpperAscii(head);
  const bool envelope = upper_head.find("QOR-ENVELOPE") != std::string::npos ||
                        upper_head.find("QOR ENVELOPE") != std::string::npos;
  // Any other message, or an envelope too large to hold, is passed on as it arrives, only its header
  // rewritten.
  std::optional<std::string> new_head;
  if (envelope && size > server_capture_.Cap())
    new_head = std::string(head);
  else if (!envelope)
    new_head = PlainHead(head);
  if (new_head) {
    const std::uint64_t new_size = size - head_size + new_head->size();
    const std::uint64_t left = size - message.size();
    std::string first = announce(new_size) + *new_head;
    first.append(message, head_size);
    message = std::string();
    if (!SendRawToClient(first) || !RelayBytes(static_cast<std::size_t>(left))) return -1;
    return static_cast<std::int64_t>(new_size);
  }
  // An envelope is held once, whole, for the engine.
  if (!ReadBytes(static_cast<std::size_t>(size), message)) return broken(message);
  std::vector<std::string> list;
  const std::optional<TRewriteOutcome> outcome = Rewrite(message, list);
  if (!outcome || *outcome == TRewriteOutcome::Stopped || *outcome == TRewriteOutcome::NoEnvelope) {
    if (outcome == TRewriteOutcome::NoEnvelope) message = WithoutKeyLines(message);
    if (!SendRawToClient(announce(message.size())) || !SendRawToClient(message)) return -1;
    return static_cast<std::int64_t>(message.size());
  }
  // The rebuilt lines go out as they are, a batch at a time, each let go once sent.
  message = std::string();
  std::uint64_t new_size = 0;
  for (const std::string& entry : list) new_size += entry.size() + 2;
  std::string batch = announce(new_size);
  for (std::string& entry : list) {
    batch += entry;
    batch += "\r\n";
    entry = std::string();
    if (batch.size() >= kSendBatch) {
      if (!SendRawToClient(batch)) return -1;
      batch.clear();
    }
  }
  if (!SendRawToClient(batch)) return -1;
  return static_cast<std::int64_t>(new_size);
}

bool TIMAPRouter::LogOnForMessage() {
  if (LoggedOn()) return true;
  if (!logon_allowed_) return false;
  logon_allowed_ = SyncLogOn();
  return logon_allowed_;
}

std::optional<TRewriteOutcome> TIMAPRouter::Rewrite(std::string_view message,
                                                    std::vector<std::string>& list) {
  if (!LogOnForMessage()) return std::nullopt;
  if (Engine().ShowProgress) SetCommunication(true, -1);
  TRouterListDestination destination(*this, list);
  TRewriteSettings settings;
  settings.AuthTextAttachment = auth_text_attachment_;
  settings.Progress = [this](Stream& decoded) {
    if (Engine().ShowProgress)
      SetCommunication(true, static_cast<int>(decoded.Size() / 6 * 800 / UnknownSize));
  };
  const TRewriteOutcome outcome = RewriteReceivedMessage(Envelopes(), destination, message, settings);
  SetCommunication(false, 100);
  WriteRouterLog(1, "REWRITE " + std::string(RewriteStatusWord(outcome)));
  return outcome;
}

std::optional<std::string> TIMAPRouter::PlainHead(std::string_view head) {
  std::vector<std::string> list;
  const std::optional<TRewriteOutcome> outcome = Rewrite(head, list);
  if (!outcome || *outcome == TRewriteOutcome::Stopped) return std::string(head);
  if (*outcome == TRewriteOutcome::NoEnvelope) return WithoutKeyLines(head);
  // The rewrite wraps the message (its sender's key asks for it): it needs the whole message.
  return std::nullopt;
}

}  // namespace tesser

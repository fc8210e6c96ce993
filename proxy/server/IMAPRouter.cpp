#include "proxy/server/IMAPRouter.h"

#include <cctype>
#include <exception>
#include <vector>

#include "platform/AsciiText.h"
#include "proxy/ReceivedRewrite.h"
#include "proxy/server/RouterDestination.h"

namespace tesser {
namespace {

constexpr std::int64_t kNoLiteral = -1;

// The byte count of the literal a line announces at its end ("{L}"); kNoLiteral when it has none.
std::int64_t TrailingLiteral(std::string_view line, std::size_t* brace = nullptr) {
  if (line.size() < 3 || line.back() != '}') return kNoLiteral;
  const std::size_t open = line.rfind('{');
  if (open == std::string_view::npos || open + 2 > line.size() - 1) return kNoLiteral;
  std::int64_t count = 0;
  for (std::size_t at = open + 1; at + 1 < line.size(); ++at) {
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

// A message that is no envelope keeps its bytes, but for the key lines of its header (imported by the
// rewrite already).
std::string WithoutKeyLines(const std::string& message) {
  const std::size_t head_end = message.find("\r\n\r\n");
  const std::size_t head_size = head_end == std::string::npos ? message.size() : head_end + 2;
  std::string out;
  std::size_t start = 0;
  while (start < head_size) {
    std::size_t end = message.find("\r\n", start);
    end = end == std::string::npos || end >= head_size ? head_size : end + 2;
    if (UpperAscii(message.substr(start, end - start)).find("KELD-QOR-") == std::string::npos)
      out.append(message, start, end - start);
    start = end;
  }
  out.append(message, head_size, std::string::npos);
  return out;
}

}  // namespace

TIMAPRouter::TIMAPRouter(Socket accepted, TRouterHost host)
    : TRouterThread(std::move(accepted), std::move(host), "IMAP") {
  client_intercepts_ = {"FETCH", "STARTTLS"};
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
  // A piece of a line longer than the line buffer came without its line end.
  if (line.size() >= LineBufferSize - 1) {
    SendRawToServer(line);
    return;
  }
  const std::string_view trimmed = TrimBlanks(upper);
  const std::size_t blank = trimmed.find(' ');
  if (blank != std::string_view::npos && TrimBlanks(trimmed.substr(blank)) == "STARTTLS") {
    WriteRouterLog(1, "<" + TagOf(line) + " NO TLS not available");
    SendToClient(TagOf(line) + " NO TLS not available");
    return;
  }
  if (upper.find("FETCH") != std::string::npos) WriteRouterLog(0, "IMAP CMD: " + upper);
  if (upper.find("UID FETCH") == std::string::npos || !FetchesWholeMessage(upper)) {
    SendToServer(line);
    return;
  }
  SendNextCommand(line);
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

bool TIMAPRouter::ReadBytes(std::size_t count, std::string& bytes) {
  while (pending_.size() < count) {
    std::string chunk;
    if (!ReadServerLine(chunk, Timeouts().Reply)) return false;
    pending_ += chunk;
    if (chunk.size() < LineBufferSize - 1) pending_ += "\r\n";
  }
  bytes.assign(pending_, 0, count);
  pending_.erase(0, count);
  return true;
}

bool TIMAPRouter::RelayBytes(std::size_t count) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  while (count > 0) {
    std::string bytes;
    const std::size_t piece = std::min(count, kPiece);
    if (!ReadBytes(piece, bytes)) return false;
    SendRawToClient(bytes);
    count -= piece;
  }
  return true;
}

void TIMAPRouter::ServerLine(std::string line, bool whole, bool rewrite) {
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
    const bool message = fetch && new_size < 0 && UpperAscii(line.substr(0, brace)).ends_with("BODY[] ") &&
                         static_cast<std::uint64_t>(literal) <= server_capture_.Cap();
    if (message) {
      std::string bytes;
      if (!ReadBytes(static_cast<std::size_t>(literal), bytes)) {
        SendToClient(line);
        SendRawToClient(bytes);
        return;
      }
      const std::string text = MessageCaptured(bytes);
      new_size = static_cast<std::int64_t>(text.size());
      SendRawToClient(WithSize(line.substr(0, brace), new_size) + "{" + std::to_string(new_size) + "}\r\n" +
                      text);
    } else {
      SendToClient(fetch ? WithSize(line, new_size) : line);
      if (!RelayBytes(static_cast<std::size_t>(literal))) return;
    }
    // The response goes on after its literal.
    if (!ReadLine(line, whole)) return;
  }
}

bool TIMAPRouter::LogOnForMessage() {
  if (LoggedOn()) return true;
  if (!logon_allowed_) return false;
  logon_allowed_ = SyncLogOn();
  return logon_allowed_;
}

std::string TIMAPRouter::MessageCaptured(const std::string& literal) {
  if (!LogOnForMessage()) return literal;
  if (Engine().ShowProgress) SetCommunication(true, -1);
  std::vector<std::string> list;
  TRouterListDestination destination(*this, list);
  TRewriteSettings settings;
  settings.AuthTextAttachment = auth_text_attachment_;
  settings.Progress = [this](Stream& decoded) {
    if (Engine().ShowProgress)
      SetCommunication(true, static_cast<int>(decoded.Size() / 6 * 800 / UnknownSize));
  };
  const TRewriteOutcome outcome = RewriteReceivedMessage(Envelopes(), destination, literal, settings);
  SetCommunication(false, 100);
  WriteRouterLog(1, "REWRITE " + std::string(RewriteStatusWord(outcome)));
  if (outcome == TRewriteOutcome::Stopped) return literal;
  if (outcome == TRewriteOutcome::NoEnvelope) return WithoutKeyLines(literal);
  std::string text;
  for (const std::string& entry : list) text += entry + "\r\n";
  return text;
}

}  // namespace tesser

// The line engine: client and server bytes cut into lines at CR LF; a line the protocol router asked
// for goes to its handler, any other line is passed on.
#include <algorithm>
#include <exception>

#include "platform/AsciiText.h"
#include "proxy/server/RouterThread.h"

namespace tesser {

void TRouterThread::LineBuffer::Drop(std::size_t n) {
  start_ += std::min(n, Size());
  if (start_ == bytes_.size()) Clear();
}

void TRouterThread::LineBuffer::PutFront(std::string_view rest) {
  if (rest.size() <= start_) {
    start_ -= rest.size();
    std::copy(rest.begin(), rest.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(start_));
    return;
  }
  // rest may lie in another buffer only; copy it before this one moves.
  std::string front(rest);
  bytes_.erase(0, start_);
  start_ = 0;
  bytes_.insert(0, front);
}

void TRouterThread::LineBuffer::Clear() {
  bytes_.clear();
  start_ = 0;
}

char* TRouterThread::LineBuffer::Extend(std::size_t count) {
  if (start_ > 0) {
    bytes_.erase(0, start_);
    start_ = 0;
  }
  const std::size_t old = bytes_.size();
  bytes_.resize(old + count);
  return bytes_.data() + old;
}

void TRouterThread::LineBuffer::Trim(std::size_t unused) {
  bytes_.resize(bytes_.size() - std::min(unused, Size()));
}

bool TRouterThread::ReceiveIntoBuffer(TSide side) {
  LineBuffer& buffer = side == TSide::Client ? client_buffer_ : server_buffer_;
  if (buffer.Size() >= LineBufferSize - 1) return true;
  const std::size_t room = LineBufferSize - 1 - buffer.Size();
  char* into = buffer.Extend(room);
  const std::ptrdiff_t got = ReceiveFrom(side, into, room);
  buffer.Trim(room - static_cast<std::size_t>(got > 0 ? got : 0));
  return got != 0;
}

bool TRouterThread::Intercepted(const std::vector<std::string>& words, const std::string& upper) const {
  if (upper.empty() || upper == ".") return true;
  for (const std::string& word : words)
    if (word == "*" || upper.find(word) != std::string::npos) return true;
  return false;
}

void TRouterThread::ClientLineReceived() {
  if (!ReceiveIntoBuffer(TSide::Client)) return;
  if (!server_lines_busy_) ProcessClientLines();
}

void TRouterThread::ProcessClientLines() {
  // Lines passed on are sent together once this buffer is done with, or before a handler runs (unless the
  // handler only queues), so a burst of lines costs one send and the order of everything sent stays as it
  // came.
  const auto flush = [&] {
    if (!server_queue_.empty()) SendQueuedToServer({});
  };
  while (client_mode_ == TDataMode::Lines && !quit_.load()) {
    const std::string_view buffered = client_buffer_.View();
    if (client_literal_left_ > 0) {
      if (buffered.empty()) break;
      const std::size_t take =
          static_cast<std::size_t>(std::min<std::uint64_t>(client_literal_left_, buffered.size()));
      server_queue_.append(buffered.substr(0, take));
      client_buffer_.Drop(take);
      client_literal_left_ -= take;
      continue;
    }
    const std::size_t end = buffered.find("\r\n");
    // A buffer full of bytes without a line end must not stall the session: they count as one line.
    const bool whole = end != std::string_view::npos;
    if (!whole && buffered.size() < LineBufferSize - 1) break;
    std::string line(buffered.substr(0, whole ? end : buffered.size()));
    client_buffer_.Drop(whole ? end + 2 : line.size());
    const std::string upper = UpperAscii(line);
    client_line_in_exchange_ = redactor_.InExchange();
    logged_client_line_ = redactor_.ClientLine(line);
    if (unload_keyword_ != "NO" && upper == "NAFO-" + unload_keyword_) {
      WriteRouterLog(0, "EXE: remote unload");
      if (host_.RequestProgramEnd) host_.RequestProgramEnd();
      continue;
    }
    if (Intercepted(client_intercepts_, upper)) {
      if (!batch_client_lines_) flush();
      try {
        if (client_line_handler_) client_line_handler_(*this, upper, line);
      } catch (const std::exception& e) {
        WriteRouterLog(1, std::string("EXE: client line handler failed: ") + e.what());
      }
    } else if (forward_client_lines_) {
      WriteRouterLog(1, "> FORWARD CMD:" + logged_client_line_);
      server_queue_ += line;
      if (whole) server_queue_ += "\r\n";
    }
    if (whole && client_mode_ == TDataMode::Lines) client_literal_left_ = ClientLiteralAfter(line);
  }
  flush();
}

void TRouterThread::ServerLineReceived() {
  if (!ReceiveIntoBuffer(TSide::Server)) return;
  ProcessServerLines();
}

void TRouterThread::ProcessServerLines() {
  if (server_lines_busy_) return;
  server_lines_busy_ = true;
  std::string relay;
  const auto flush = [&] {
    if (!relay.empty()) SendRawToClient(relay);
    relay.clear();
  };
  while (server_mode_ == TDataMode::Lines && !quit_.load()) {
    const std::string_view buffered = server_buffer_.View();
    const std::size_t end = buffered.find("\r\n");
    const bool whole = end != std::string_view::npos;
    if (!whole && buffered.size() < LineBufferSize - 1) break;
    std::string line(buffered.substr(0, whole ? end : buffered.size()));
    server_buffer_.Drop(whole ? end + 2 : line.size());
    const std::string upper = UpperAscii(line);
    const std::string logged = redactor_.ServerLine(line);
    if (Intercepted(server_intercepts_, upper)) {
      flush();
      if (!server_line_handler_) continue;
      try {
        server_line_handler_(*this, upper, line);
      } catch (const std::exception& e) {
        WriteRouterLog(1, std::string("EXE: server line handler failed: ") + e.what());
      }
    } else if (relay_server_lines_) {
      WriteRouterLog(1, "< RESPONSE CMD:" + logged);
      relay += line;
      if (whole) relay += "\r\n";
    }
  }
  flush();
  server_lines_busy_ = false;
  // Client lines that arrived meanwhile were only buffered.
  if (client_mode_ == TDataMode::Lines) ProcessClientLines();
}

void TRouterThread::FlushClientLine() {
  if (client_buffer_.Empty()) return;
  SendRawToServer(client_buffer_.View());
  client_buffer_.Clear();
}

void TRouterThread::FlushServerLine() {
  if (server_buffer_.Empty()) return;
  SendRawToClient(server_buffer_.View());
  server_buffer_.Clear();
}

}  // namespace tesser
